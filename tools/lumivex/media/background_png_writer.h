// A PNG encoded on a thread of its own: the caller fills rows and hands them
// over through a small bounded queue, so that decoding, the LUT and the
// compression of two pictures run side by side on a large picture.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace lumivex::tool {

class BackgroundPngWriter {
public:
    // As PngWriter; the thread runs with the signals that remove staged
    // files blocked, so that only the main thread handles them.
    BackgroundPngWriter(std::FILE* out, std::string name, uint32_t width, uint32_t height, bool sixteen);
    // Stops the thread; rows not yet encoded are dropped.
    ~BackgroundPngWriter();
    BackgroundPngWriter(const BackgroundPngWriter&) = delete;
    BackgroundPngWriter& operator=(const BackgroundPngWriter&) = delete;

    // A buffer of width x 3 samples for the next row (waits while the queue
    // is full). Throws the encoder's error if it failed.
    uint16_t* nextRow();
    // Hands the row filled since nextRow() to the encoder.
    void submit();
    // Waits until every row is encoded and the file is complete; throws the
    // encoder's error if it failed.
    void finish();

private:
    void run();
    void rethrowIfFailed();

    std::FILE* out_;
    std::string name_;
    uint32_t width_, height_;
    bool sixteen_;
    std::vector<std::vector<uint16_t>> slots_;
    uint64_t submitted_ = 0;  // rows handed over
    uint64_t encoded_ = 0;    // rows the thread has finished with
    bool stop_ = false;
    bool done_ = false;
    std::exception_ptr error_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::thread thread_;
};

}  // namespace lumivex::tool
