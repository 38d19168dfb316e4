#include "reader_fuzzing.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <system_error>

#include "support/tool_error.h"

namespace lumivex::fuzz {
namespace {

const char* gTarget = "";

[[noreturn]] void failInput(const std::string& what) {
    std::fprintf(stderr, "lumivex fuzz: %s: %s\n", gTarget, what.c_str());
    std::abort();
}

// The first bytes of a text, control bytes shown as \xNN.
std::string quoted(const std::string& text) {
    std::string shown;
    for (size_t k = 0; k < text.size() && k < 200; ++k) {
        const auto c = static_cast<unsigned char>(text[k]);
        if (c < 0x20 || c == 0x7F) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\x%02X", c);
            shown += escape;
        } else {
            shown += static_cast<char>(c);
        }
    }
    return text.size() > 200 ? shown + "..." : shown;
}

void checkText(const char* kind, const std::string& text) {
    if (text.size() > kMaxMessageBytes)
        failInput(std::string(kind) + " of " + std::to_string(text.size()) + " bytes (at most " +
                  std::to_string(kMaxMessageBytes) + "): " + quoted(text));
    for (size_t k = 0; k < text.size(); ++k) {
        const auto c = static_cast<unsigned char>(text[k]);
        if (c < 0x20 || c == 0x7F)
            failInput(std::string(kind) + " holds the control byte " + std::to_string(c) + " at " +
                      std::to_string(k) + ": " + quoted(text));
    }
}

}  // namespace

void readInput(const char* target, const std::function<void()>& read) {
    gTarget = target;
    static const bool show = std::getenv("LUMIVEX_FUZZ_MESSAGES") != nullptr;
    // A sink of its own per input also forgets the warnings already given,
    // so that every input's warnings are seen.
    tool::setWarningSink([](const std::string& warning) {
        if (show) std::fprintf(stderr, "lumivex fuzz: %s: warning: %s\n", gTarget, quoted(warning).c_str());
        checkText("warning", warning);
    });
    try {
        read();
    } catch (const tool::ToolError& e) {
        if (show) std::fprintf(stderr, "lumivex fuzz: %s: message: %s\n", gTarget, quoted(e.what()).c_str());
        checkText("message", e.what());
    } catch (const std::exception& e) {
        failInput(std::string("an exception other than ToolError: ") + quoted(e.what()));
    } catch (...) {
        failInput("an exception other than ToolError, not even a std::exception");
    }
}

const std::filesystem::path& privateFolder() {
    // Never destroyed, so that the removal at exit still has the name.
    static const std::filesystem::path* const folder = [] {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/lumivex-fuzz-XXXXXX";
        if (mkdtemp(pattern.data()) == nullptr) {
            std::fprintf(stderr, "lumivex fuzz: cannot make a folder %s: %s\n", pattern.c_str(), std::strerror(errno));
            std::exit(2);
        }
        const auto* made = new std::filesystem::path(pattern);
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(privateFolder(), ignored);
        });
        return made;
    }();
    return *folder;
}

std::filesystem::path writeInputFile(const std::string& name, const uint8_t* data, size_t size) {
    const std::filesystem::path path = privateFolder() / name;
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    bool written = fd >= 0;
    for (size_t at = 0; written && at < size;) {
        const ssize_t n = ::write(fd, data + at, size - at);
        if (n > 0) at += static_cast<size_t>(n);
        else if (n < 0 && errno == EINTR) continue;
        else written = false;
    }
    if (fd < 0 || !written || ::close(fd) != 0) {
        std::fprintf(stderr, "lumivex fuzz: cannot write %s: %s\n", path.c_str(), std::strerror(errno));
        std::exit(2);
    }
    return path;
}

}  // namespace lumivex::fuzz
