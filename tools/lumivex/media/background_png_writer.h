// A PNG encoded on a thread of its own: the caller fills rows and hands them
// over through the worker queue, so that decoding, the LUT and the
// compression of two pictures run side by side on a large picture.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "media/colour_tags.h"
#include "support/worker_queue.h"

namespace lumivex::tool {

class PngWriter;

class BackgroundPngWriter {
public:
    // As PngWriter; the encoding thread runs with the signals that remove
    // staged files blocked, so that only the main thread handles them.
    BackgroundPngWriter(std::FILE* out, std::string name, uint32_t width, uint32_t height, bool sixteen,
                        PictureEncoding encoding = PictureEncoding::Srgb);
    // Stops the thread once the rows handed over are encoded.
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
    // On the encoding thread: one row into the PNG, the file's end after the last.
    void encode(const std::vector<uint16_t>& row);

    std::FILE* out_;
    std::string name_;
    uint32_t width_, height_;
    bool sixteen_;
    PictureEncoding encoding_;
    uint64_t submitted_ = 0;              // rows handed over (caller's side)
    uint32_t encoded_ = 0;                // rows written (encoding thread's side)
    std::unique_ptr<PngWriter> writer_;   // made and used by the encoding thread
    WorkerQueue<std::vector<uint16_t>> queue_;  // last: its thread uses the members above
};

}  // namespace lumivex::tool
