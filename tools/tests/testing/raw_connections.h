// Clients of an HTTP server on 127.0.0.1 through raw sockets, for what no
// well-behaved client does: send nothing, send a header a byte at a time,
// state a body and never send it, never read the answer.
#pragma once

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace lumivex::tool::test {

// A connected socket, or -1.
int connectTo(int port);

// Sends all of it; false when the server has closed the connection.
bool sendText(int fd, const std::string& text);

struct Received {
    std::string bytes;
    bool closed = false;  // the server closed the connection
};

// What comes on the connection until the server closes it or `bound` passes.
Received receiveUntilClosed(int fd, std::chrono::milliseconds bound);

// Sockets that send nothing, and sockets that send a request's header a
// byte every 50 ms, never ending it; when the server closes one of the
// slow ones another takes its place. All close when it goes.
class Stallers {
public:
    Stallers(int port, int idle, int slow);
    ~Stallers();
    Stallers(const Stallers&) = delete;
    Stallers& operator=(const Stallers&) = delete;

private:
    int port_;
    std::vector<int> idle_, slow_;
    std::atomic<bool> done_{false};
    std::thread trickle_;
};

}  // namespace lumivex::tool::test
