#include "support/progress.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <utility>

namespace lumivex::tool {
namespace {

double steadySeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

constexpr int kBarWidth = 30;

}  // namespace

Progress::Progress(std::string label, uint64_t total)
    : Progress(std::move(label), total, ::isatty(STDOUT_FILENO) && ::isatty(STDERR_FILENO) ? stderr : nullptr,
               steadySeconds) {}

Progress::Progress(std::string label, uint64_t total, std::FILE* stream, std::function<double()> clock)
    : label_(std::move(label)), total_(total), stream_(stream), clock_(std::move(clock)) {
    if (stream_ != nullptr) start_ = clock_();
}

Progress::~Progress() { finish(); }

void Progress::finish() {
    if (shown_) {
        std::fprintf(stream_, "\r%*s\r", static_cast<int>(width_), "");
        std::fflush(stream_);
        shown_ = false;
    }
    stream_ = nullptr;
}

void Progress::set(uint64_t done) {
    done_ = done;
    if (stream_ == nullptr) return;
    const double now = clock_();
    if (now - start_ < kDelaySeconds || now - lastDrawn_ < kRedrawSeconds) return;
    lastDrawn_ = now;
    shown_ = true;
    std::string text = bar(label_, done_, total_);
    if (!unit_.empty()) text += rate(done_, total_, now - start_, unit_, rateName_);
    // Pad to the longest line drawn so far so that nothing of it is left.
    width_ = std::max(width_, text.size());
    text.resize(width_, ' ');
    std::fprintf(stream_, "\r%s", text.c_str());
    std::fflush(stream_);
}

std::string Progress::rate(uint64_t done, uint64_t total, double seconds, const std::string& unit,
                           const std::string& rateName) {
    char text[128];
    const double perSecond = seconds > 0 ? static_cast<double>(done) / seconds : 0.0;
    const double left = perSecond > 0 && total > done ? static_cast<double>(total - done) / perSecond : 0.0;
    std::snprintf(text, sizeof text, " %llu/%llu %s, %.1f %s, %.0f s left", static_cast<unsigned long long>(done),
                  static_cast<unsigned long long>(total), unit.c_str(), perSecond, rateName.c_str(), left);
    return text;
}

std::string Progress::bar(const std::string& label, uint64_t done, uint64_t total) {
    const double fraction = total == 0 ? 0.0 : std::min(1.0, static_cast<double>(done) / static_cast<double>(total));
    const int filled = static_cast<int>(fraction * kBarWidth);
    std::string text = label + " [" + std::string(static_cast<size_t>(filled), '#') +
                       std::string(static_cast<size_t>(kBarWidth - filled), ' ') + "] ";
    text += std::to_string(static_cast<int>(fraction * 100)) + "%";
    return text;
}

}  // namespace lumivex::tool
