#include "media/jpeg_io.h"

// jpeglib.h needs size_t and FILE declared first.
#include <cstddef>
#include <cstdio>
#include <csetjmp>
#include <jpeglib.h>
#include <jerror.h>

#include <libexif/exif-data.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "media/colour_conversion.h"
#include "support/tool_error.h"

namespace lumivex::tool {
namespace {

// The reader's libjpeg state: plain data, so that the functions below, which
// each call libjpeg under a setjmp of their own, hold nothing a jump could
// skip. libjpeg reports errors by calling error_exit, which must not return:
// it records the message and jumps back to that setjmp. Each function
// returns false, with `message` set, when libjpeg reported an error.
struct JpegDecoder {
    jpeg_error_mgr manager;  // first: libjpeg's err points here
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
    jpeg_decompress_struct decoder;
    bool created;
    JOCTET* icc;  // from jpeg_read_icc_profile (malloc), freed by jpegDestroy
    unsigned int iccSize;
};

[[noreturn]] void onJpegError(j_common_ptr info) {
    auto* d = reinterpret_cast<JpegDecoder*>(info->err);
    (*info->err->format_message)(info, d->message);
    std::longjmp(d->jump, 1);
}

// Warnings that say image data is missing or damaged end the read, as
// errors do: a file that ends early (with or without an end-of-image
// marker after the cut) or whose entropy-coded data is corrupt, which
// libjpeg would fill in with grey. Others (extra bytes between markers, a
// damaged profile) are left to the reader.
void onJpegMessage(j_common_ptr info, int level) {
    if (level >= 0) return;
    switch (info->err->msg_code) {
        case JWRN_JPEG_EOF:       // Premature end of JPEG file
        case JWRN_HIT_MARKER:     // premature end of data segment
        case JWRN_MUST_RESYNC:    // found a marker instead of a restart
        case JWRN_HUFF_BAD_CODE:  // bad Huffman code
#ifdef JWRN_ARITH_BAD_CODE
        case JWRN_ARITH_BAD_CODE:
#endif
            onJpegError(info);
        default: break;
    }
}

void jpegDestroy(JpegDecoder* d) {
    if (d->created) jpeg_destroy_decompress(&d->decoder);
    d->created = false;
    std::free(d->icc);
    d->icc = nullptr;
    d->iccSize = 0;
}

// Up to the first scan: the markers, with EXIF and ICC profile kept.
bool jpegBegin(JpegDecoder* d, std::FILE* file) {
    d->decoder.err = jpeg_std_error(&d->manager);
    d->manager.error_exit = onJpegError;
    d->manager.emit_message = onJpegMessage;
    d->message[0] = '\0';
    if (setjmp(d->jump)) return false;
    jpeg_create_decompress(&d->decoder);
    d->created = true;
    jpeg_stdio_src(&d->decoder, file);
    jpeg_save_markers(&d->decoder, JPEG_APP0 + 1, 0xFFFF);  // EXIF
    jpeg_save_markers(&d->decoder, JPEG_APP0 + 2, 0xFFFF);  // ICC profile
    jpeg_read_header(&d->decoder, TRUE);
    if (!jpeg_read_icc_profile(&d->decoder, &d->icc, &d->iccSize)) {
        d->icc = nullptr;
        d->iccSize = 0;
    }
    return true;
}

bool jpegStart(JpegDecoder* d, J_COLOR_SPACE out) {
    if (setjmp(d->jump)) return false;
    d->decoder.out_color_space = out;
    jpeg_start_decompress(&d->decoder);
    return true;
}

// The next row into `row`; *got is 0 when libjpeg had none.
bool jpegReadRow(JpegDecoder* d, JSAMPROW row, JDIMENSION* got) {
    if (setjmp(d->jump)) return false;
    JSAMPROW rows[1] = {row};
    *got = jpeg_read_scanlines(&d->decoder, rows, 1);
    return true;
}

// After the last row; *complete is false when a progressive picture's scans
// end before every coefficient has all its bits (a file cut between two
// scans, an end-of-image marker after the cut).
bool jpegFinish(JpegDecoder* d, bool* complete) {
    if (setjmp(d->jump)) return false;
    // Before jpeg_finish_decompress frees coef_bits. A progressive picture's
    // scans have all been read by now: jpeg_start_decompress takes them all
    // before the first row.
    *complete = true;
    if (d->decoder.progressive_mode && d->decoder.coef_bits != nullptr)
        for (int c = 0; c < d->decoder.num_components; ++c)
            for (int k = 0; k < DCTSIZE2; ++k)
                if (d->decoder.coef_bits[c][k] != 0) *complete = false;
    jpeg_finish_decompress(&d->decoder);
    return true;
}

// True when APP2 markers hold pieces of an ICC profile.
bool hasIccMarkers(const jpeg_decompress_struct& decoder) {
    for (jpeg_saved_marker_ptr m = decoder.marker_list; m != nullptr; m = m->next)
        if (m->marker == JPEG_APP0 + 2 && m->data_length >= 12 && std::memcmp(m->data, "ICC_PROFILE\0", 12) == 0)
            return true;
    return false;
}

// The EXIF orientation (1 to 8) of an APP1 marker, through libexif; 1 when
// there is none.
int exifOrientation(const jpeg_decompress_struct& decoder) {
    for (jpeg_saved_marker_ptr m = decoder.marker_list; m != nullptr; m = m->next) {
        if (m->marker != JPEG_APP0 + 1 || m->data_length < 6 || std::memcmp(m->data, "Exif\0\0", 6) != 0) continue;
        ExifData* exif = exif_data_new_from_data(m->data, m->data_length);
        if (exif == nullptr) continue;
        int orientation = 1;
        if (ExifEntry* entry = exif_data_get_entry(exif, EXIF_TAG_ORIENTATION);
            entry != nullptr && entry->format == EXIF_FORMAT_SHORT && entry->components == 1)
            orientation = exif_get_short(entry->data, exif_data_get_byte_order(exif));
        exif_data_unref(exif);
        return orientation >= 1 && orientation <= 8 ? orientation : 1;
    }
    return 1;
}

class JpegReader final : public PictureReader {
public:
    JpegReader(std::FILE* file, std::string name) : file_(file), name_(std::move(name)) {
        try {
            open();
        } catch (...) {
            cleanUp();
            throw;
        }
    }

    ~JpegReader() override { cleanUp(); }

    void readRow(uint16_t* rgb) override {
        if (next_ >= height_) fail(name_, 0, "", "read past the last row");
        if (orientation_ == 1 || orientation_ == 2) {
            decodeRow(row_.data());
            toRgb(row_.data(), rgb);
            if (orientation_ == 2)  // mirrored left to right
                for (uint32_t x = 0; x < width_ / 2; ++x)
                    std::swap_ranges(rgb + 3 * static_cast<size_t>(x), rgb + 3 * static_cast<size_t>(x) + 3,
                                     rgb + 3 * static_cast<size_t>(width_ - 1 - x));
        } else {
            // Turned or flipped: the whole picture first, as decoded (one
            // byte a sample), then its rows as the EXIF orientation says they
            // are shown.
            const size_t channels = static_cast<size_t>(channels_);
            if (next_ == 0) {
                // The first row before the whole: a file that holds less
                // than its header claims fails there.
                const size_t stride = static_cast<size_t>(sourceWidth_) * channels;
                std::vector<JSAMPLE> first(stride);
                decodeRow(first.data());
                whole_.resize(stride * sourceHeight_);
                std::copy(first.begin(), first.end(), whole_.begin());
                for (uint32_t y = 1; y < sourceHeight_; ++y) decodeRow(whole_.data() + y * stride);
            }
            const uint32_t W = sourceWidth_, H = sourceHeight_, y = next_;
            for (uint32_t x = 0; x < width_; ++x) {
                uint32_t sx = x, sy = y;
                switch (orientation_) {
                    case 3: sx = W - 1 - x, sy = H - 1 - y; break;
                    case 4: sy = H - 1 - y; break;
                    case 5: sx = y, sy = x; break;
                    case 6: sx = y, sy = H - 1 - x; break;
                    case 7: sx = W - 1 - y, sy = H - 1 - x; break;
                    case 8: sx = W - 1 - y, sy = x; break;
                    default: break;
                }
                const JSAMPLE* p = whole_.data() + (static_cast<size_t>(sy) * W + sx) * channels;
                std::copy(p, p + channels, row_.data() + channels * x);
            }
            toRgb(row_.data(), rgb);
            if (next_ + 1 == height_) whole_ = {};
        }
        ++next_;
    }

private:
    void open() {
        if (!jpegBegin(&decoder_, file_)) failCorrupt();
        jpeg_decompress_struct& d = decoder_.decoder;
        // Before anything sized by the header is allocated.
        checkPictureSize(name_, d.image_width, d.image_height);
        PictureColour colour;
        if (decoder_.icc != nullptr) colour.icc.assign(decoder_.icc, decoder_.icc + decoder_.iccSize);
        else if (hasIccMarkers(d)) colour.iccFault = "its ICC profile's markers do not make up a profile";
        orientation_ = exifOrientation(d);
        J_COLOR_SPACE out = JCS_RGB;
        if (d.jpeg_color_space == JCS_CMYK || d.jpeg_color_space == JCS_YCCK) {
            // libjpeg gives YCCK as CMYK; Adobe's files (with their APP14
            // marker) hold the samples inverted.
            out = JCS_CMYK;
            colour.cmyk = true;
            colour.invertedCmyk = d.saw_Adobe_marker;
        } else {
            colour.grey = d.jpeg_color_space == JCS_GRAYSCALE;
        }
        channels_ = colour.cmyk ? 4 : 3;
        if (!jpegStart(&decoder_, out)) failCorrupt();
        sourceWidth_ = d.output_width;
        sourceHeight_ = d.output_height;
        const bool turned = orientation_ >= 5;
        width_ = turned ? sourceHeight_ : sourceWidth_;
        height_ = turned ? sourceWidth_ : sourceHeight_;
        conversion_ = SrgbConversion::make(colour, name_);
        maxValue_ = conversion_ ? 65535 : 255;
        row_.resize(static_cast<size_t>(width_) * static_cast<size_t>(channels_));
        samples_.resize(row_.size());
    }

    [[noreturn]] void failCorrupt() {
        const std::string message = decoder_.message;
        cleanUp();
        fail(name_, 0, "", "corrupt JPEG picture: " + message);
    }

    // The next row of the file as decoded: 3 (RGB) or 4 (CMYK) samples a pixel.
    void decodeRow(JSAMPLE* row) {
        if (!decoder_.created || decoder_.decoder.output_scanline >= decoder_.decoder.output_height)
            fail(name_, 0, "", "read past the last row");
        JDIMENSION got = 0;
        if (!jpegReadRow(&decoder_, row, &got)) failCorrupt();
        if (got != 1) {
            cleanUp();
            fail(name_, 0, "", "corrupt JPEG picture: a row is missing");
        }
        if (decoder_.decoder.output_scanline == decoder_.decoder.output_height) {
            bool complete = true;
            if (!jpegFinish(&decoder_, &complete)) failCorrupt();
            cleanUp();
            if (!complete) fail(name_, 0, "", "corrupt JPEG picture: the file ends before its last scan");
        }
    }

    // A row of `width_` decoded pixels as RGB: 8-bit as decoded, or 16-bit
    // sRGB when the picture's colours are converted.
    void toRgb(const JSAMPLE* row, uint16_t* rgb) {
        const size_t count = static_cast<size_t>(width_) * static_cast<size_t>(channels_);
        if (conversion_) {
            std::copy(row, row + count, samples_.begin());
            conversion_->convert(samples_.data(), 255, rgb, width_);
        } else {
            std::copy(row, row + count, rgb);
        }
    }

    void cleanUp() {
        jpegDestroy(&decoder_);
        if (file_ != nullptr) std::fclose(file_);
        file_ = nullptr;
    }

    std::FILE* file_;
    std::string name_;
    JpegDecoder decoder_{};
    int channels_ = 3;
    int orientation_ = 1;
    uint32_t sourceWidth_ = 0, sourceHeight_ = 0, next_ = 0;
    std::unique_ptr<SrgbConversion> conversion_;
    std::vector<JSAMPLE> row_;
    std::vector<uint16_t> samples_;
    std::vector<JSAMPLE> whole_;
};

}  // namespace

bool looksLikeJpeg(const unsigned char* bytes, size_t size) {
    return size >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF;
}

std::unique_ptr<PictureReader> openJpeg(std::FILE* file, const std::string& name) {
    return std::make_unique<JpegReader>(file, name);
}

}  // namespace lumivex::tool
