// An HTTP server that no client can stall: cpp-httplib parses, routes and
// answers each request, but a connection waits for its request's header on
// one polling thread, not on a worker. A worker takes a request only once
// its header has come whole, reads its body and writes the answer at no less
// than a minimum rate, and hands the connection back for the next request.
//
// From the library's settings: the keep-alive timeout is the wait for the
// first byte of a request (after the connection or the answer before), the
// read timeout the time from that byte to the header's end and the grace
// before a body must come at the minimum rate, the write timeout that grace
// for an answer; the keep-alive count the requests a connection may carry;
// the payload limit the largest body a request may state (a larger one,
// or one in chunks, is refused at once, unread); new_task_queue the
// workers of requests without a body. The part of an answer a client does
// not take at once is sent by the polling thread, so that a client that
// does not read holds no worker either.
#pragma once

#include <httplib.h>

#include <atomic>
#include <cstddef>
#include <memory>
#include <string>

namespace lumivex::tool {

struct ConnectionLimits {
    size_t headerBytes = size_t{32} << 10;     // a request's line and header together
    size_t headerLines = 100;                  // the request line and header fields
    size_t minimumBytesPerSecond = size_t{1} << 20;  // a body's and an answer's, after the grace
    size_t waitingConnections = 256;           // beyond this the one waiting longest is closed
    size_t bodyWorkers = 2;                    // requests with a body (uploads) at once
    size_t queuedRequests = 64;                // waiting for a worker, beyond this HTTP 503
    size_t heldAnswerBytes = size_t{256} << 20;  // of answers a client is slow to read, in all
};

class GuardedHttpServer : public httplib::Server {
public:
    // `headers` go with every answer, the server's own refusals too.
    GuardedHttpServer(const ConnectionLimits& limits, const httplib::Headers& headers);
    ~GuardedHttpServer() override;
    GuardedHttpServer(const GuardedHttpServer&) = delete;
    GuardedHttpServer& operator=(const GuardedHttpServer&) = delete;

    // Binds and listens; port 0 takes any free one. The port, or -1 with errno set.
    int bindTo(const std::string& host, int port);
    // Serves until stop(), which may come before it (then it returns at
    // once); false when the listening socket failed.
    bool serve();
    // From any thread at any time: ends serve(), and with it every
    // connection, without waiting on any client.
    void stop();

private:
    struct Gate;
    struct Waiting;
    void work(Waiting connection);
    void handBack(Waiting connection);

    ConnectionLimits limits_;
    std::string refusalHeaders_;
    std::atomic<bool> stopping_{false};
    std::unique_ptr<Gate> gate_;
};

}  // namespace lumivex::tool
