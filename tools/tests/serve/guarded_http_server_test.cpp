// The guarded HTTP server against clients that are idle, slow or too large,
// through raw sockets: none of them delays another client's answer or the
// stop. The library's header time is set short here so that each limit
// shows in a fraction of a second; the bounds the tests wait are many times
// that, and the keep-alive time is long enough that no connection a test
// keeps goes idle under a busy machine.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "serve/guarded_http_server.h"
#include "testing/raw_connections.h"

namespace lumivex::tool::test {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

ConnectionLimits testLimits() {
    ConnectionLimits limits;
    limits.headerBytes = 4096;
    limits.headerLines = 20;
    limits.waitingConnections = 64;
    limits.bodyWorkers = 1;
    return limits;
}

// A server of three routes on a thread of its own, with two workers, a
// header time of 300 ms, the same grace for answers and a keep-alive time of
// 10 s unless given.
class Served {
public:
    explicit Served(const ConnectionLimits& limits = testLimits(), std::chrono::milliseconds answerGrace = 300ms,
                    time_t keepAliveSeconds = 10)
        : server_(limits, {{"X-Test", "yes"}}) {
        server_.set_read_timeout(300ms);
        server_.set_write_timeout(answerGrace);
        server_.set_keep_alive_timeout(keepAliveSeconds);
        server_.new_task_queue = [] { return new httplib::ThreadPool(2); };
        server_.Get("/hello", [](const httplib::Request&, httplib::Response& res) { res.set_content("hello", "text/plain"); });
        server_.Get("/big", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(std::string(size_t{32} << 20, 'x'), "application/octet-stream");
        });
        server_.Post("/echo", [](const httplib::Request& req, httplib::Response& res) {
            res.set_content(std::to_string(req.body.size()), "text/plain");
        });
        port_ = server_.bindTo("127.0.0.1", 0);
        serving_ = std::async(std::launch::async, [this] { return server_.serve(); });
    }
    ~Served() { stopAndWait(); }
    Served(const Served&) = delete;
    Served& operator=(const Served&) = delete;

    int port() const { return port_; }
    // Stops the server; false when serve() did not return within the bound.
    bool stopAndWait(std::chrono::milliseconds bound = 10000ms) {
        if (!serving_.valid()) return true;
        server_.stop();
        const bool ended = serving_.wait_for(bound) == std::future_status::ready;
        if (ended) serving_.get();
        return ended;
    }

private:
    GuardedHttpServer server_;
    int port_ = -1;
    std::future<bool> serving_;
};

httplib::Client clientOf(int port) {
    httplib::Client c("127.0.0.1", port);
    c.set_connection_timeout(3);
    c.set_read_timeout(3);
    return c;
}

TEST(GuardedHttpServer, IdleAndSlowConnectionsDoNotDelayAnotherClientsAnswer) {
    Served served;
    // Far more than the two workers, each of which they would hold.
    const Stallers stallers(served.port(), 40, 20);
    std::this_thread::sleep_for(100ms);
    for (int k = 0; k < 5; ++k) {
        httplib::Client c = clientOf(served.port());
        const httplib::Result res = c.Get("/hello");
        ASSERT_TRUE(res) << "request " << k << ": " << httplib::to_string(res.error());
        EXPECT_EQ(res->status, 200);
        EXPECT_EQ(res->body, "hello");
        EXPECT_EQ(res->get_header_value("X-Test"), "yes");
    }
}

TEST(GuardedHttpServer, ConnectionsBeyondTheWaitingLimitCloseTheLongestWaiting) {
    ConnectionLimits limits = testLimits();
    limits.waitingConnections = 8;
    Served served(limits);
    std::vector<int> idle;
    for (int k = 0; k < 8; ++k) idle.push_back(connectTo(served.port()));
    std::this_thread::sleep_for(100ms);
    // A ninth: the first goes, the others stay.
    const int ninth = connectTo(served.port());
    EXPECT_TRUE(receiveUntilClosed(idle[0], 2000ms).closed);
    for (size_t k = 1; k < idle.size(); ++k) EXPECT_FALSE(receiveUntilClosed(idle[k], 20ms).closed) << k;
    ASSERT_TRUE(sendText(ninth, "GET /hello HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n"));
    const Received answer = receiveUntilClosed(ninth, 3000ms);
    EXPECT_EQ(answer.bytes.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << answer.bytes;
    for (const int fd : idle) close(fd);
    close(ninth);
}

TEST(GuardedHttpServer, AHeaderThatDoesNotComeInTimeOrIsTooLargeIsRefusedAndTheConnectionClosed) {
    // A connection that sends nothing is closed after the keep-alive time.
    Served served(testLimits(), 300ms, 1);
    const struct {
        const char* what;
        std::string sent;
        bool trickle;          // then a byte every 50 ms, never ending the header
        const char* answer;    // nullptr: closed without a word
    } cases[] = {
        {"nothing sent", "", false, nullptr},
        {"a header that never ends", "GET /hello HTTP/1.1\r\nHost: x\r\n", false, "HTTP/1.1 408 Request Timeout\r\n"},
        {"a byte at a time", "GET /hello HTTP/1.1\r\nHost: x\r\nX-A: ", true, "HTTP/1.1 408 Request Timeout\r\n"},
        {"21 header fields", [] {
             std::string h = "GET /hello HTTP/1.1\r\nHost: x\r\n";
             for (int k = 0; k < 20; ++k) h += "X-" + std::to_string(k) + ": a\r\n";
             return h + "\r\n";
         }(), false, "HTTP/1.1 431 Request Header Fields Too Large\r\n"},
        {"a header over the bytes taken", "GET /hello HTTP/1.1\r\nHost: x\r\nX-A: " + std::string(5000, 'a'), false,
         "HTTP/1.1 431 Request Header Fields Too Large\r\n"},
        {"a request line over the bytes taken", "GET /" + std::string(5000, 'a'), false,
         "HTTP/1.1 431 Request Header Fields Too Large\r\n"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        const int fd = connectTo(served.port());
        ASSERT_GE(fd, 0);
        ASSERT_TRUE(sendText(fd, k.sent));
        std::atomic<bool> done{false};
        std::thread trickle([&] {
            while (k.trickle && !done && sendText(fd, "a")) std::this_thread::sleep_for(50ms);
        });
        const Received got = receiveUntilClosed(fd, 5000ms);
        done = true;
        trickle.join();
        close(fd);
        EXPECT_TRUE(got.closed);
        if (k.answer == nullptr) {
            EXPECT_EQ(got.bytes, "");
        } else {
            EXPECT_EQ(got.bytes.rfind(k.answer, 0), 0u) << got.bytes;
            EXPECT_NE(got.bytes.find("\r\nX-Test: yes\r\n"), std::string::npos) << got.bytes;
            EXPECT_NE(got.bytes.find("\r\nConnection: close\r\n"), std::string::npos) << got.bytes;
        }
    }
}

TEST(GuardedHttpServer, KeepsAConnectionForTheNextRequestsPipelinedOrNot) {
    Served served;
    const int fd = connectTo(served.port());
    ASSERT_GE(fd, 0);
    const std::string hello = "GET /hello HTTP/1.1\r\nHost: x\r\n\r\n";
    const std::string echo = "POST /echo HTTP/1.1\r\nHost: x\r\nContent-Length: 5\r\n\r\nabcde";
    // Two requests in one send, a third split inside its header, a fourth after a pause.
    ASSERT_TRUE(sendText(fd, hello + echo + hello.substr(0, 10)));
    std::this_thread::sleep_for(50ms);
    ASSERT_TRUE(sendText(fd, hello.substr(10)));
    std::this_thread::sleep_for(200ms);
    ASSERT_TRUE(sendText(fd, "GET /hello HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n"));
    const Received got = receiveUntilClosed(fd, 5000ms);
    close(fd);
    EXPECT_TRUE(got.closed);
    std::vector<std::string> bodies;
    for (size_t at = got.bytes.find("HTTP/1.1 200 OK"); at != std::string::npos;
         at = got.bytes.find("HTTP/1.1 200 OK", at + 1)) {
        const size_t start = got.bytes.find("\r\n\r\n", at) + 4;
        const size_t next = got.bytes.find("HTTP/1.1 ", start);
        bodies.push_back(got.bytes.substr(start, (next == std::string::npos ? got.bytes.size() : next) - start));
    }
    EXPECT_EQ(bodies, (std::vector<std::string>{"hello", "5", "hello", "hello"})) << got.bytes;

    // An answer read late, sent on by the polling thread, and the request after it.
    const int late = connectTo(served.port());
    ASSERT_TRUE(sendText(late, "GET /big HTTP/1.1\r\nHost: x\r\n\r\n"
                               "GET /hello HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n"));
    std::this_thread::sleep_for(200ms);
    const Received both = receiveUntilClosed(late, 8000ms);
    close(late);
    EXPECT_TRUE(both.closed);
    const size_t second = both.bytes.find("HTTP/1.1 200 OK", 1);
    ASSERT_NE(second, std::string::npos);
    const size_t bigStart = both.bytes.find("\r\n\r\n") + 4;
    EXPECT_EQ(second - bigStart, size_t{32} << 20);
    EXPECT_EQ(both.bytes.substr(both.bytes.size() - 5), "hello");
}

TEST(GuardedHttpServer, ABodyOrAnAnswerSlowerThanTheMinimumRateIsCutOffAndHoldsNoWorker) {
    ConnectionLimits limits = testLimits();
    limits.minimumBytesPerSecond = size_t{64} << 20;
    // A worker that waited on a client that does not read would be held for
    // longer than the 3 s the client below waits for its answer.
    Served served(limits, 3000ms);
    // A body that comes ten bytes at a time.
    const int slowBody = connectTo(served.port());
    ASSERT_TRUE(sendText(slowBody, "POST /echo HTTP/1.1\r\nHost: x\r\nContent-Length: 100000\r\n\r\n"));
    std::atomic<bool> done{false};
    std::thread trickle([&] {
        while (!done && sendText(slowBody, std::string(10, 'b'))) std::this_thread::sleep_for(20ms);
    });
    // Answers of 32 MB that are never read, more of them than workers.
    std::vector<int> deaf;
    for (int k = 0; k < 4; ++k) {
        deaf.push_back(connectTo(served.port()));
        ASSERT_TRUE(sendText(deaf.back(), "GET /big HTTP/1.1\r\nHost: x\r\n\r\n"));
    }
    std::this_thread::sleep_for(100ms);
    httplib::Client c = clientOf(served.port());
    for (int k = 0; k < 3; ++k) {
        const httplib::Result res = c.Get("/hello");
        EXPECT_TRUE(res) << httplib::to_string(res.error());
        if (res) {
            EXPECT_EQ(res->body, "hello");
        }
    }
    const Received body = receiveUntilClosed(slowBody, 8000ms);
    done = true;
    trickle.join();
    EXPECT_TRUE(body.closed);
    EXPECT_EQ(body.bytes.find("HTTP/1.1 200"), std::string::npos) << body.bytes;
    // At 64 MiB/s after 3 s the answers were due within 3.5 s: by now each
    // has been cut off short of its end.
    std::this_thread::sleep_for(4500ms);
    for (const int fd : deaf) {
        const Received got = receiveUntilClosed(fd, 8000ms);
        EXPECT_TRUE(got.closed);
        EXPECT_EQ(got.bytes.rfind("HTTP/1.1 200 OK\r\n", 0), 0u);
        EXPECT_LT(got.bytes.size(), size_t{32} << 20);
        close(fd);
    }
    close(slowBody);
}

TEST(GuardedHttpServer, StopEndsItWhileClientsHangInEveryState) {
    Served served;
    const Stallers stallers(served.port(), 10, 10);
    const int slowBody = connectTo(served.port());
    ASSERT_TRUE(sendText(slowBody, "POST /echo HTTP/1.1\r\nHost: x\r\nContent-Length: 100000\r\n\r\nabc"));
    const int deaf = connectTo(served.port());
    ASSERT_TRUE(sendText(deaf, "GET /big HTTP/1.1\r\nHost: x\r\n\r\n"));
    std::this_thread::sleep_for(100ms);
    const Clock::time_point start = Clock::now();
    EXPECT_TRUE(served.stopAndWait());
    // A behavioural bound: the stop waits on no client's timeout.
    EXPECT_LT(Clock::now() - start, 2000ms);
    close(slowBody);
    close(deaf);
}

TEST(GuardedHttpServer, AStopBeforeServingBeginsEndsServingAtOnce) {
    GuardedHttpServer server(testLimits(), {});
    ASSERT_GT(server.bindTo("127.0.0.1", 0), 0);
    server.stop();
    std::future<bool> serving = std::async(std::launch::async, [&] { return server.serve(); });
    const bool ended = serving.wait_for(5s) == std::future_status::ready;
    if (!ended) server.stop();  // so that a failing test still ends
    EXPECT_TRUE(ended);
    EXPECT_TRUE(serving.get());
}

}  // namespace
}  // namespace lumivex::tool::test
