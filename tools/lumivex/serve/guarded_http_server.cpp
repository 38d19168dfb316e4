#include "serve/guarded_http_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <list>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace lumivex::tool {
namespace {

using Clock = std::chrono::steady_clock;

std::chrono::microseconds duration(time_t seconds, time_t microseconds) {
    return std::chrono::seconds(seconds) + std::chrono::microseconds(microseconds);
}

// Milliseconds to wait in poll() until `deadline`, rounded up; -1 for never.
int pollTimeout(Clock::time_point deadline, Clock::time_point now) {
    if (deadline == Clock::time_point::max()) return -1;
    if (deadline <= now) return 0;
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(deadline - now).count();
    return static_cast<int>(std::min<decltype(ms)>(ms, 60000));
}

void closeSocket(int fd) {
    if (fd >= 0) ::close(fd);
}

bool startsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

// The address of a socket's end as text, and its port.
void endpoint(int fd, bool peer, std::string& ip, int& port) {
    sockaddr_storage address{};
    socklen_t size = sizeof address;
    const int got = peer ? ::getpeername(fd, reinterpret_cast<sockaddr*>(&address), &size)
                         : ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
    ip.clear();
    port = 0;
    if (got != 0) return;
    char text[INET6_ADDRSTRLEN] = {};
    if (address.ss_family == AF_INET) {
        const auto* in = reinterpret_cast<const sockaddr_in*>(&address);
        if (::inet_ntop(AF_INET, &in->sin_addr, text, sizeof text)) ip = text;
        port = ntohs(in->sin_port);
    } else if (address.ss_family == AF_INET6) {
        const auto* in = reinterpret_cast<const sockaddr_in6*>(&address);
        if (::inet_ntop(AF_INET6, &in->sin6_addr, text, sizeof text)) ip = text;
        port = ntohs(in->sin6_port);
    }
}

// One request's bytes as the library reads and writes them: first the
// header the gate has collected, then the socket, each wait bounded by the
// time the bytes moved so far allow at the minimum rate, and cut short by
// the server's stop.
class ConnectionStream : public httplib::Stream {
public:
    ConnectionStream(int fd, std::string buffered, int stopFd, std::chrono::microseconds readGrace,
                     std::chrono::microseconds writeGrace, size_t bytesPerSecond, std::atomic<size_t>& held,
                     size_t heldBudget)
        : fd_(fd), buffer_(std::move(buffered)), stopFd_(stopFd), readGrace_(readGrace), writeGrace_(writeGrace),
          rate_(std::max<size_t>(bytesPerSecond, 1)), start_(Clock::now()), held_(held), heldBudget_(heldBudget) {}
    ~ConnectionStream() override { held_ -= pending_.size(); }

    bool is_readable() const override { return offset_ < buffer_.size() || waitFor(POLLIN, readDeadline()); }
    bool is_writable() const override { return waitFor(POLLOUT, writeDeadline()); }

    ssize_t read(char* ptr, size_t size) override {
        if (offset_ < buffer_.size()) {
            const size_t n = std::min(size, buffer_.size() - offset_);
            std::memcpy(ptr, buffer_.data() + offset_, n);
            offset_ += n;
            return static_cast<ssize_t>(n);
        }
        for (;;) {
            if (!waitFor(POLLIN, readDeadline())) return fail();
            const ssize_t n = ::recv(fd_, ptr, size, MSG_DONTWAIT);
            if (n > 0) {
                bodyRead_ += static_cast<size_t>(n);
                return n;
            }
            if (n == 0) {
                peerClosed_ = true;
                return fail();
            }
            if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) return fail();
        }
    }

    // What the socket does not take at once is held for the gate to send,
    // so that a client that reads slowly or not at all holds no worker;
    // past the budget of held bytes the worker waits here instead.
    ssize_t write(const char* ptr, size_t size) override {
        if (!writeStart_) writeStart_ = Clock::now();
        noteHead(ptr, size);
        if (broken_) return -1;
        size_t done = 0;
        if (pending_.empty() && !sendNow(ptr, size, done)) return fail();
        if (done == size) return static_cast<ssize_t>(size);
        if (hold(size - done)) {
            pending_.append(ptr + done, size - done);
            return static_cast<ssize_t>(size);
        }
        if (!pending_.empty()) {
            if (!sendWaiting(pending_.data(), pending_.size())) return fail();
            held_ -= pending_.size();
            pending_.clear();
        }
        if (!sendWaiting(ptr + done, size - done)) return fail();
        return static_cast<ssize_t>(size);
    }

    void get_remote_ip_and_port(std::string& ip, int& port) const override { endpoint(fd_, true, ip, port); }
    void get_local_ip_and_port(std::string& ip, int& port) const override { endpoint(fd_, false, ip, port); }
    socket_t socket() const override { return fd_; }

    // The connection cannot carry another request: a read or write failed,
    // or the answer said it closes.
    bool spent() const { return broken_ || closes_; }
    bool peerClosed() const { return peerClosed_; }
    // Bytes that came after this request, for the next one.
    std::string leftover() const { return buffer_.substr(offset_); }
    // The answer's bytes still to send, with their share of the budget.
    std::string takePending() {
        std::string out;
        out.swap(pending_);
        return out;
    }
    size_t bytesWritten() const { return written_; }
    Clock::time_point writeStart() const { return writeStart_.value_or(Clock::now()); }

private:
    ssize_t fail() {
        broken_ = true;
        return -1;
    }
    // Sends what the socket takes without waiting; false on an error.
    bool sendNow(const char* ptr, size_t size, size_t& done) {
        while (done < size) {
            const ssize_t n = ::send(fd_, ptr + done, size - done, MSG_DONTWAIT | MSG_NOSIGNAL);
            if (n > 0) {
                done += static_cast<size_t>(n);
                written_ += static_cast<size_t>(n);
            } else if (n < 0 && errno == EINTR) {
                continue;
            } else {
                return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
            }
        }
        return true;
    }
    bool sendWaiting(const char* ptr, size_t size) {
        size_t done = 0;
        while (done < size) {
            if (!waitFor(POLLOUT, writeDeadline())) return false;
            if (!sendNow(ptr, size, done)) return false;
        }
        return true;
    }
    bool hold(size_t bytes) {
        size_t now = held_.load();
        do {
            if (bytes > heldBudget_ || now > heldBudget_ - bytes) return false;
        } while (!held_.compare_exchange_weak(now, now + bytes));
        return true;
    }
    Clock::time_point readDeadline() const {
        return start_ + readGrace_ + std::chrono::microseconds(bodyRead_ * 1000000 / rate_);
    }
    Clock::time_point writeDeadline() const {
        return writeStart_.value_or(Clock::now()) + writeGrace_ +
               std::chrono::microseconds(written_ * 1000000 / rate_);
    }
    // Waits for the socket; false at the deadline or on the server's stop.
    bool waitFor(short events, Clock::time_point deadline) const {
        for (;;) {
            pollfd fds[2] = {{fd_, events, 0}, {stopFd_, POLLIN, 0}};
            const Clock::time_point now = Clock::now();
            if (now >= deadline) return false;
            const int n = ::poll(fds, 2, pollTimeout(deadline, now));
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 || fds[1].revents != 0) return false;
            if (fds[0].revents != 0) return true;
        }
    }
    // Watches the answer's header for "Connection: close".
    void noteHead(const char* ptr, size_t size) {
        if (headDone_) return;
        head_.append(ptr, std::min<size_t>(size, 16384));
        const size_t end = head_.find("\r\n\r\n");
        if (end == std::string::npos && head_.size() < 16384) return;
        // "100 Continue" comes before the answer's own header.
        if (head_.rfind("HTTP/1.1 100 ", 0) == 0 && end != std::string::npos) {
            head_.erase(0, end + 4);
            return;
        }
        headDone_ = true;
        std::string head = head_.substr(0, end);
        for (char& c : head) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        closes_ = head.find("\r\nconnection: close\r\n") != std::string::npos ||
                  (head.size() >= 19 && head.compare(head.size() - 19, 19, "\r\nconnection: close") == 0);
    }

    int fd_;
    std::string buffer_;
    size_t offset_ = 0;
    int stopFd_;
    std::chrono::microseconds readGrace_, writeGrace_;
    size_t rate_;
    Clock::time_point start_;
    std::optional<Clock::time_point> writeStart_;
    size_t bodyRead_ = 0, written_ = 0;
    bool broken_ = false, peerClosed_ = false, closes_ = false;
    std::string head_;
    bool headDone_ = false;
    std::atomic<size_t>& held_;
    size_t heldBudget_;
    std::string pending_;
};

// A refusal by the header alone of a request whose body is not of a stated
// length up to `maxBytes`; nullptr when there is none. The header's lines
// end at `end`.
const char* bodyRefusal(const std::string& header, size_t end, size_t maxBytes, std::string& text) {
    for (size_t at = header.find("\r\n"); at != std::string::npos && at < end; at = header.find("\r\n", at + 2)) {
        const size_t lineEnd = std::min(header.find("\r\n", at + 2), end);
        const std::string line = header.substr(at + 2, lineEnd - at - 2);
        const size_t colon = line.find(':');
        if (colon == std::string::npos) continue;
        std::string name = line.substr(0, colon);
        for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (name == "transfer-encoding") {
            text = "a request's body must state its length (Content-Length)";
            return "411 Length Required";
        }
        if (name != "content-length") continue;
        const size_t first = line.find_first_not_of(" \t", colon + 1);
        const size_t last = line.find_last_not_of(" \t");
        const std::string value = first == std::string::npos ? "" : line.substr(first, last - first + 1);
        if (value.empty() || value.size() > 18 || value.find_first_not_of("0123456789") != std::string::npos) {
            text = "Content-Length is not one whole number";
            return "400 Bad Request";
        }
        if (std::stoull(value) > maxBytes) {
            text = "the body of the request is " + value + " bytes; at most " + std::to_string(maxBytes) + " are taken";
            return "413 Payload Too Large";
        }
    }
    return nullptr;
}

}  // namespace

// A connection that is not with a worker: waiting for a request's header,
// or lingering after the server's last answer so that a client still
// sending gets that answer rather than a reset.
struct GuardedHttpServer::Waiting {
    int fd = -1;
    std::string buffer;
    Clock::time_point since;
    Clock::time_point deadline;
    bool started = false;    // a byte of the request has come
    bool lingering = false;
    size_t served = 0;       // requests answered on it
    size_t lines = 0;        // line ends in the buffer so far
    std::string output;      // the rest of an answer, being sent
    size_t outputDone = 0;   // of `output`
    bool closeAfter = false; // the answer is the connection's last
};

struct GuardedHttpServer::Gate {
    int stopFd = -1;     // readable once stop() is called; never drained
    int handBackFd = -1; // counts connections handed back by workers
    std::mutex lock;
    std::vector<Waiting> handedBack;
    std::list<Waiting> waiting;
    std::unique_ptr<httplib::TaskQueue> workers, bodyWorkers;
    std::atomic<size_t> queued{0}, queuedBodies{0};
    std::atomic<size_t> held{0};  // bytes of answers waiting in `output`s
};

GuardedHttpServer::GuardedHttpServer(const ConnectionLimits& limits, const httplib::Headers& headers)
    : limits_(limits), gate_(std::make_unique<Gate>()) {
    set_default_headers(headers);
    for (const auto& [name, value] : headers) refusalHeaders_ += name + ": " + value + "\r\n";
    gate_->stopFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    gate_->handBackFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
}

GuardedHttpServer::~GuardedHttpServer() {
    stop();
    closeSocket(svr_sock_.exchange(INVALID_SOCKET));
    closeSocket(gate_->stopFd);
    closeSocket(gate_->handBackFd);
}

int GuardedHttpServer::bindTo(const std::string& host, int port) {
    errno = 0;
    const int bound = port == 0 ? bind_to_any_port(host) : (bind_to_port(host, port) ? port : -1);
    if (bound <= 0) return -1;
    // The library's queue of five would make a burst of clients wait for
    // their SYN to be sent again.
    ::listen(svr_sock_, SOMAXCONN);
    return bound;
}

void GuardedHttpServer::stop() {
    stopping_ = true;
    const uint64_t one = 1;
    if (gate_->stopFd >= 0) (void)!::write(gate_->stopFd, &one, sizeof one);
}

void GuardedHttpServer::handBack(Waiting connection) {
    {
        const std::lock_guard hold(gate_->lock);
        gate_->handedBack.push_back(std::move(connection));
    }
    const uint64_t one = 1;
    (void)!::write(gate_->handBackFd, &one, sizeof one);
}

void GuardedHttpServer::work(Waiting connection) {
    // Requests still queued at the stop are not begun.
    if (stopping_) {
        closeSocket(connection.fd);
        return;
    }
    ConnectionStream stream(connection.fd, std::move(connection.buffer), gate_->stopFd,
                            duration(read_timeout_sec_, read_timeout_usec_),
                            duration(write_timeout_sec_, write_timeout_usec_), limits_.minimumBytesPerSecond,
                            gate_->held, limits_.heldAnswerBytes);
    const bool last = connection.served + 1 >= keep_alive_max_count_;
    bool closed = false;
    const bool answered = process_request(stream, last, closed, nullptr);
    if (stopping_ || stream.peerClosed()) {
        closeSocket(connection.fd);
        return;
    }
    const Clock::time_point now = Clock::now();
    Waiting next;
    next.fd = connection.fd;
    next.since = now;
    next.served = connection.served + 1;
    next.closeAfter = !answered || closed || last || stream.spent();
    next.output = stream.takePending();
    if (!next.output.empty()) {
        // Sent by the gate within the time the whole answer had at the
        // minimum rate from its start.
        next.deadline = stream.writeStart() + duration(write_timeout_sec_, write_timeout_usec_) +
                        std::chrono::microseconds((stream.bytesWritten() + next.output.size()) * 1000000 /
                                                  std::max<size_t>(limits_.minimumBytesPerSecond, 1));
        if (!next.closeAfter) next.buffer = stream.leftover();
    } else if (next.closeAfter) {
        ::shutdown(next.fd, SHUT_WR);
        next.lingering = true;
        next.deadline = now + std::chrono::seconds(1);
    } else {
        next.buffer = stream.leftover();
        next.deadline = now + std::chrono::seconds(keep_alive_timeout_sec_);
    }
    handBack(std::move(next));
}

bool GuardedHttpServer::serve() {
    Gate& gate = *gate_;
    const int listening = svr_sock_;
    if (listening == INVALID_SOCKET || gate.stopFd < 0 || gate.handBackFd < 0) return false;
    ::fcntl(listening, F_SETFL, ::fcntl(listening, F_GETFL) | O_NONBLOCK);
    gate.workers.reset(new_task_queue());
    gate.bodyWorkers = std::make_unique<httplib::ThreadPool>(std::max<size_t>(limits_.bodyWorkers, 1));
    const auto headerTime = duration(read_timeout_sec_, read_timeout_usec_);
    const auto idleTime = std::chrono::seconds(keep_alive_timeout_sec_);
    bool failed = false;

    // Answers from the gate itself, for a request it will not pass on.
    const auto refuse = [&](Waiting& w, const char* status, const std::string& text) {
        const std::string body = text + "\n";
        const std::string answer = std::string("HTTP/1.1 ") + status +
                                   "\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: " +
                                   std::to_string(body.size()) + "\r\nConnection: close\r\n" + refusalHeaders_ +
                                   "\r\n" + body;
        (void)!::send(w.fd, answer.data(), answer.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
        ::shutdown(w.fd, SHUT_WR);
        w.lingering = true;
        w.buffer.clear();
        w.deadline = Clock::now() + std::chrono::seconds(1);
    };
    // Closes a connection, giving back the budget of the answer it held.
    const auto drop = [&](Waiting& w) {
        gate.held -= w.output.size() - w.outputDone;
        w.output.clear();
        w.outputDone = 0;
        closeSocket(w.fd);
    };
    // A request whose header is whole goes to a worker; false when it stays.
    const auto dispatch = [&](Waiting& w) {
        std::string text;
        const size_t end = w.buffer.find("\r\n\r\n");
        if (const char* status = bodyRefusal(w.buffer, end, payload_max_length_, text)) {
            refuse(w, status, text);
            return false;
        }
        const bool body = !startsWith(w.buffer, "GET ") && !startsWith(w.buffer, "HEAD ");
        std::atomic<size_t>& queued = body ? gate.queuedBodies : gate.queued;
        if (queued.load() >= limits_.queuedRequests) {
            refuse(w, "503 Service Unavailable", "the server is busy; try again");
            return false;
        }
        ++queued;
        (body ? gate.bodyWorkers : gate.workers)->enqueue([this, &queued, w]() {
            --queued;
            work(w);
        });
        return true;
    };
    // Takes in new bytes of a connection; false when it leaves the gate.
    // A few chunks a turn, so that no client keeps the gate to itself.
    const auto take = [&](Waiting& w) {
        char chunk[16384];
        for (int turn = 0; turn < 8; ++turn) {
            const ssize_t n = ::recv(w.fd, chunk, sizeof chunk, MSG_DONTWAIT);
            if (n == 0) return false;
            if (n < 0) return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
            if (w.lingering) continue;
            if (!w.started) {
                w.started = true;
                w.deadline = Clock::now() + headerTime;
            }
            const size_t from = w.buffer.size();
            w.buffer.append(chunk, static_cast<size_t>(n));
            w.lines += static_cast<size_t>(std::count(w.buffer.begin() + static_cast<std::ptrdiff_t>(from),
                                                      w.buffer.end(), '\n'));
            const size_t end = w.buffer.find("\r\n\r\n", from >= 3 ? from - 3 : 0);
            const size_t headSize = end == std::string::npos ? w.buffer.size() : end + 4;
            if (headSize > limits_.headerBytes || w.lines > limits_.headerLines + 1) {
                refuse(w, "431 Request Header Fields Too Large",
                       "the request's header is over " + std::to_string(limits_.headerBytes) + " bytes or " +
                           std::to_string(limits_.headerLines) + " lines");
                return true;
            }
            if (end != std::string::npos) {
                dispatch(w);
                return w.lingering;
            }
        }
        return true;
    };
    // Sends more of a held answer.
    enum class Flushed { Stays, Goes, WithAWorker };
    const auto flush = [&](Waiting& w) {
        while (w.outputDone < w.output.size()) {
            const ssize_t n = ::send(w.fd, w.output.data() + w.outputDone, w.output.size() - w.outputDone,
                                     MSG_DONTWAIT | MSG_NOSIGNAL);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return Flushed::Stays;
            if (n <= 0) return Flushed::Goes;
            w.outputDone += static_cast<size_t>(n);
            gate.held -= static_cast<size_t>(n);
        }
        w.output.clear();
        w.outputDone = 0;
        const Clock::time_point now = Clock::now();
        w.since = now;
        if (w.closeAfter) {
            ::shutdown(w.fd, SHUT_WR);
            w.lingering = true;
            w.deadline = now + std::chrono::seconds(1);
            return Flushed::Stays;
        }
        w.started = !w.buffer.empty();
        w.deadline = now + (w.started ? std::chrono::duration_cast<std::chrono::microseconds>(headerTime)
                                      : std::chrono::duration_cast<std::chrono::microseconds>(idleTime));
        // A next request already whole goes on at once.
        if (w.started && w.buffer.find("\r\n\r\n") != std::string::npos && dispatch(w)) return Flushed::WithAWorker;
        return Flushed::Stays;
    };
    // Makes room: the connection waiting longest goes, a lingering one first.
    const auto dropOldest = [&] {
        if (gate.waiting.empty()) return false;
        auto oldest = std::find_if(gate.waiting.begin(), gate.waiting.end(), [](const Waiting& x) { return x.lingering; });
        if (oldest == gate.waiting.end())
            oldest = std::min_element(gate.waiting.begin(), gate.waiting.end(),
                                      [](const Waiting& a, const Waiting& b) { return a.since < b.since; });
        drop(*oldest);
        gate.waiting.erase(oldest);
        return true;
    };
    const auto admit = [&](Waiting w) {
        if (gate.waiting.size() >= limits_.waitingConnections) dropOldest();
        gate.waiting.push_back(std::move(w));
    };

    std::vector<pollfd> fds;
    std::vector<std::list<Waiting>::iterator> polled;
    while (!stopping_) {
        const Clock::time_point now = Clock::now();
        // Deadlines first: an idle connection is closed, a started header refused.
        Clock::time_point next = Clock::time_point::max();
        for (auto it = gate.waiting.begin(); it != gate.waiting.end();) {
            if (it->deadline <= now) {
                if (it->lingering || !it->started || !it->output.empty()) {
                    drop(*it);
                    it = gate.waiting.erase(it);
                    continue;
                }
                refuse(*it, "408 Request Timeout", "the request's header did not come in time");
            }
            next = std::min(next, it->deadline);
            ++it;
        }
        fds.assign({{gate.stopFd, POLLIN, 0}, {gate.handBackFd, POLLIN, 0}, {listening, POLLIN, 0}});
        polled.clear();
        for (auto it = gate.waiting.begin(); it != gate.waiting.end(); ++it) {
            fds.push_back({it->fd, static_cast<short>(it->output.empty() ? POLLIN : POLLOUT), 0});
            polled.push_back(it);
        }
        const int ready = ::poll(fds.data(), fds.size(), pollTimeout(next, now));
        if (ready < 0) {
            if (errno == EINTR) continue;
            failed = true;
            break;
        }
        if (fds[0].revents != 0) break;
        for (size_t k = 0; k < polled.size(); ++k) {
            if (fds[k + 3].revents == 0) continue;
            if (!polled[k]->output.empty()) {
                const Flushed flushed = flush(*polled[k]);
                if (flushed == Flushed::Goes) drop(*polled[k]);
                if (flushed != Flushed::Stays) gate.waiting.erase(polled[k]);
                continue;
            }
            if (!take(*polled[k])) {
                if (polled[k]->lingering || polled[k]->buffer.find("\r\n\r\n") == std::string::npos)
                    closeSocket(polled[k]->fd);
                gate.waiting.erase(polled[k]);
            }
        }
        if (fds[1].revents != 0) {
            uint64_t count = 0;
            (void)!::read(gate.handBackFd, &count, sizeof count);
            std::vector<Waiting> back;
            {
                const std::lock_guard hold(gate.lock);
                back.swap(gate.handedBack);
            }
            for (Waiting& w : back) {
                w.lines = static_cast<size_t>(std::count(w.buffer.begin(), w.buffer.end(), '\n'));
                w.started = !w.buffer.empty();
                if (w.started && w.output.empty() && !w.lingering) w.deadline = Clock::now() + headerTime;
                if (w.output.empty() && !w.lingering && w.buffer.find("\r\n\r\n") != std::string::npos &&
                    dispatch(w))
                    continue;
                admit(std::move(w));
            }
        }
        if (fds[2].revents & (POLLERR | POLLNVAL)) {
            failed = true;
            break;
        }
        if (fds[2].revents != 0) {
            for (int k = 0; k < 64; ++k) {
                const int fd = ::accept4(listening, nullptr, nullptr, SOCK_CLOEXEC);
                if (fd < 0 && (errno == EMFILE || errno == ENFILE)) {
                    // Out of descriptors: a waiting connection makes room, or the next turn waits.
                    if (!dropOldest()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
                    break;
                }
                if (fd < 0) break;
                Waiting w;
                w.fd = fd;
                w.since = Clock::now();
                w.deadline = w.since + idleTime;
                admit(std::move(w));
            }
        }
    }
    stop();
    for (Waiting& w : gate.waiting) drop(w);
    gate.waiting.clear();
    // The workers see the stop in their waits and finish at once.
    gate.workers->shutdown();
    gate.bodyWorkers->shutdown();
    {
        const std::lock_guard hold(gate.lock);
        for (Waiting& w : gate.handedBack) drop(w);
        gate.handedBack.clear();
    }
    closeSocket(svr_sock_.exchange(INVALID_SOCKET));
    return !failed;
}

}  // namespace lumivex::tool
