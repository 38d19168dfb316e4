// A progress bar on standard error for long jobs (pictures by rows,
// replays by bytes of input). It shows only when standard output and
// standard error are both terminals, and only once the job has run for
// about a second; it clears its line when done.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

namespace lumivex::tool {

class Progress {
public:
    // On standard error, when both standard streams are terminals.
    Progress(std::string label, uint64_t total);
    // On `stream` (nullptr: never), with `clock` giving seconds.
    Progress(std::string label, uint64_t total, std::FILE* stream, std::function<double()> clock);
    ~Progress();
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;

    void advance(uint64_t units = 1) { set(done_ + units); }
    // Clears the bar's line, if drawn, and draws no more: call it before
    // the job writes its report, which would otherwise land on the bar's
    // line. The destructor does it too.
    void finish();
    void set(uint64_t done);
    // Also show "DONE/TOTAL UNIT, R UNIT-rate, S s left" (rate per second
    // named `rateName`, e.g. "frames" and "fps").
    void showRate(std::string unit, std::string rateName) {
        unit_ = std::move(unit);
        rateName_ = std::move(rateName);
    }

    // The bar as drawn for `done` of `total`: "LABEL [#####     ] 50%".
    static std::string bar(const std::string& label, uint64_t done, uint64_t total);
    // " 120/300 frames, 40.0 fps, 5 s left" after `seconds` of work.
    static std::string rate(uint64_t done, uint64_t total, double seconds, const std::string& unit,
                            const std::string& rateName);

    static constexpr double kDelaySeconds = 1.0;   // quiet before this
    static constexpr double kRedrawSeconds = 0.1;  // at most this often

private:
    std::string label_;
    std::string unit_, rateName_;
    uint64_t total_;
    uint64_t done_ = 0;
    std::FILE* stream_;
    std::function<double()> clock_;
    double start_ = 0;
    double lastDrawn_ = -1;
    bool shown_ = false;
    size_t width_ = 0;
};

}  // namespace lumivex::tool
