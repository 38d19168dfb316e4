#include "testing/raw_connections.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>

namespace lumivex::tool::test {

using Clock = std::chrono::steady_clock;

int connectTo(int port) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    if (fd < 0 || connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        if (fd >= 0) close(fd);
        return -1;
    }
    return fd;
}

bool sendText(int fd, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = send(fd, text.data() + done, text.size() - done, MSG_NOSIGNAL);
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

Received receiveUntilClosed(int fd, std::chrono::milliseconds bound) {
    Received got;
    const Clock::time_point end = Clock::now() + bound;
    char chunk[65536];
    while (Clock::now() < end) {
        pollfd p{fd, POLLIN, 0};
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
        if (poll(&p, 1, static_cast<int>(std::max<long long>(left, 1))) <= 0) continue;
        const ssize_t n = recv(fd, chunk, sizeof chunk, 0);
        if (n <= 0) {
            got.closed = true;
            break;
        }
        got.bytes.append(chunk, static_cast<size_t>(n));
    }
    return got;
}

Stallers::Stallers(int port, int idle, int slow) : port_(port) {
    for (int k = 0; k < idle; ++k) idle_.push_back(connectTo(port));
    for (int k = 0; k < slow; ++k) slow_.push_back(connectTo(port));
    trickle_ = std::thread([this] {
        const std::string header = "GET /api/sources HTTP/1.1\r\nHost: x\r\nX-Slow: ";
        std::vector<size_t> sent(slow_.size(), 0);
        while (!done_) {
            for (size_t k = 0; k < slow_.size(); ++k) {
                const char next = sent[k] < header.size() ? header[sent[k]] : 'a';
                if (slow_[k] < 0 || !sendText(slow_[k], std::string(1, next))) {
                    if (slow_[k] >= 0) close(slow_[k]);
                    slow_[k] = connectTo(port_);
                    sent[k] = 0;
                    continue;
                }
                ++sent[k];
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    });
}

Stallers::~Stallers() {
    done_ = true;
    trickle_.join();
    for (const int fd : idle_)
        if (fd >= 0) close(fd);
    for (const int fd : slow_)
        if (fd >= 0) close(fd);
}

}  // namespace lumivex::tool::test
