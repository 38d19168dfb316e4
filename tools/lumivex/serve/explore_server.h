// The explore server: the page's own files, the list of sources, renders,
// downloads and uploads over HTTP (cpp-httplib). Requests name sources by
// index; a path that is not one of the fixed routes is 404, a bad
// parameter 400 with one line of reason.
#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace lumivex::tool {

struct ExploreServerOptions {
    std::vector<std::filesystem::path> files;  // pictures and recordings (.jsonl) given
    bool samples = true;                       // also offer the built-in samples
    std::string address = "127.0.0.1";
    int port = 8080;                           // 0: any free port
    size_t maxUploadBytes = size_t{64} << 20;
    size_t maxUploads = 100;                         // kept at once
    size_t maxUploadTotalBytes = size_t{1} << 30;    // kept at once, in all
    std::vector<std::string> allowedHosts;           // more names it answers to
    // A request's header must come whole within this of its first byte, and
    // the first byte within it (rounded up to seconds) of the connection or
    // the answer before; a body and an answer get it before they must move
    // at 1 MiB/s.
    std::chrono::milliseconds patience{5000};
};

class ExploreServer {
public:
    // Reads nothing yet; throws ToolError for a given file that is missing.
    explicit ExploreServer(const ExploreServerOptions& options);
    ~ExploreServer();
    ExploreServer(const ExploreServer&) = delete;
    ExploreServer& operator=(const ExploreServer&) = delete;

    // Binds the address and port; throws ToolError "cannot listen on ADDRESS:PORT: REASON".
    void bind();
    int port() const;
    // "http://127.0.0.1:8080/"
    std::string url() const;
    // Serves until stop() (from another thread; one that came before makes
    // it return at once); false when it could not.
    bool serve();
    void stop();
    // The private folder of uploads (removed with the server).
    std::filesystem::path uploadFolder() const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace lumivex::tool
