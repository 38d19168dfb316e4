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

// libjpeg reports errors by calling error_exit, which must not return: it
// records the message and jumps back to the setjmp in the method that
// called libjpeg. Those methods hold no locals with destructors across the
// call, so the jump skips none.
struct JpegErrors {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

void onJpegError(j_common_ptr info) {
    auto* errors = reinterpret_cast<JpegErrors*>(info->err);
    (*info->err->format_message)(info, errors->message);
    std::longjmp(errors->jump, 1);
}

// Warnings are ignored except a file that ends before the picture does,
// which libjpeg would otherwise fill in with grey.
void onJpegMessage(j_common_ptr info, int level) {
    if (level < 0 && info->err->msg_code == JWRN_JPEG_EOF) onJpegError(info);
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
        decoder_.err = jpeg_std_error(&errors_.manager);
        errors_.manager.error_exit = onJpegError;
        errors_.manager.emit_message = onJpegMessage;
        errors_.message[0] = '\0';
        if (setjmp(errors_.jump)) {
            cleanUp();
            fail(name_, 0, "", std::string("corrupt JPEG picture: ") + errors_.message);
        }
        jpeg_create_decompress(&decoder_);
        created_ = true;
        jpeg_stdio_src(&decoder_, file_);
        jpeg_save_markers(&decoder_, JPEG_APP0 + 1, 0xFFFF);  // EXIF
        jpeg_save_markers(&decoder_, JPEG_APP0 + 2, 0xFFFF);  // ICC profile
        jpeg_read_header(&decoder_, TRUE);
        PictureColour colour;
        JOCTET* icc = nullptr;
        unsigned int iccSize = 0;
        if (jpeg_read_icc_profile(&decoder_, &icc, &iccSize)) {
            colour.icc.assign(icc, icc + iccSize);
            std::free(icc);
        }
        orientation_ = exifOrientation(decoder_);
        if (decoder_.jpeg_color_space == JCS_CMYK || decoder_.jpeg_color_space == JCS_YCCK) {
            // libjpeg gives YCCK as CMYK; Adobe's files (with their APP14
            // marker) hold the samples inverted.
            decoder_.out_color_space = JCS_CMYK;
            colour.cmyk = true;
            colour.invertedCmyk = decoder_.saw_Adobe_marker;
        } else {
            decoder_.out_color_space = JCS_RGB;
        }
        jpeg_start_decompress(&decoder_);
        if (static_cast<uint64_t>(decoder_.output_width) * decoder_.output_height > kMaxPicturePixels) {
            cleanUp();
            fail(name_, 0, "", "picture too large");
        }
        // Out of the setjmp's reach: the conversion may throw.
        channels_ = colour.cmyk ? 4 : 3;
        conversion_ = makeConversion(colour);
        sourceWidth_ = decoder_.output_width;
        sourceHeight_ = decoder_.output_height;
        const bool turned = orientation_ >= 5;
        width_ = turned ? sourceHeight_ : sourceWidth_;
        height_ = turned ? sourceWidth_ : sourceHeight_;
        maxValue_ = conversion_ ? 65535 : 255;
        row_.resize(static_cast<size_t>(sourceWidth_) * static_cast<size_t>(channels_));
        samples_.resize(row_.size());
    }

    ~JpegReader() override { cleanUp(); }

    void readRow(uint16_t* rgb) override {
        if (next_ >= height_) fail(name_, 0, "", "read past the last row");
        if (orientation_ == 1) {
            decodeRow(rgb);
        } else {
            // Turned or mirrored: the whole picture first, then its rows as
            // the EXIF orientation says they are shown.
            if (next_ == 0) {
                whole_.resize(static_cast<size_t>(sourceWidth_) * sourceHeight_ * 3);
                for (uint32_t y = 0; y < sourceHeight_; ++y) decodeRow(whole_.data() + static_cast<size_t>(y) * sourceWidth_ * 3);
            }
            const uint32_t W = sourceWidth_, H = sourceHeight_, y = next_;
            for (uint32_t x = 0; x < width_; ++x) {
                uint32_t sx = x, sy = y;
                switch (orientation_) {
                    case 2: sx = W - 1 - x; break;
                    case 3: sx = W - 1 - x, sy = H - 1 - y; break;
                    case 4: sy = H - 1 - y; break;
                    case 5: sx = y, sy = x; break;
                    case 6: sx = y, sy = H - 1 - x; break;
                    case 7: sx = W - 1 - y, sy = H - 1 - x; break;
                    case 8: sx = W - 1 - y, sy = x; break;
                    default: break;
                }
                const uint16_t* p = whole_.data() + (static_cast<size_t>(sy) * W + sx) * 3;
                std::copy(p, p + 3, rgb + 3 * static_cast<size_t>(x));
            }
            if (next_ + 1 == height_) whole_ = {};
        }
        ++next_;
    }

private:
    std::unique_ptr<SrgbConversion> makeConversion(const PictureColour& colour) {
        try {
            return SrgbConversion::make(colour, name_);
        } catch (...) {
            cleanUp();
            throw;
        }
    }

    // The next row of the file as RGB: 8-bit as decoded, or 16-bit sRGB
    // when the picture's colours are converted.
    void decodeRow(uint16_t* rgb) {
        if (setjmp(errors_.jump)) {
            cleanUp();
            fail(name_, 0, "", std::string("corrupt JPEG picture: ") + errors_.message);
        }
        if (!created_ || decoder_.output_scanline >= decoder_.output_height) fail(name_, 0, "", "read past the last row");
        JSAMPROW rows[1] = {row_.data()};
        if (jpeg_read_scanlines(&decoder_, rows, 1) != 1) fail(name_, 0, "", "corrupt JPEG picture: a row is missing");
        if (decoder_.output_scanline == decoder_.output_height) {
            jpeg_finish_decompress(&decoder_);
            cleanUp();
        }
        if (conversion_) {
            std::copy(row_.begin(), row_.end(), samples_.begin());
            conversion_->convert(samples_.data(), 255, rgb, sourceWidth_);
        } else {
            std::copy(row_.begin(), row_.end(), rgb);
        }
    }

    void cleanUp() {
        if (created_) jpeg_destroy_decompress(&decoder_);
        created_ = false;
        if (file_ != nullptr) std::fclose(file_);
        file_ = nullptr;
    }

    std::FILE* file_;
    std::string name_;
    jpeg_decompress_struct decoder_{};
    JpegErrors errors_{};
    bool created_ = false;
    int channels_ = 3;
    int orientation_ = 1;
    uint32_t sourceWidth_ = 0, sourceHeight_ = 0, next_ = 0;
    std::unique_ptr<SrgbConversion> conversion_;
    std::vector<JSAMPLE> row_;
    std::vector<uint16_t> samples_;
    std::vector<uint16_t> whole_;
};

}  // namespace

bool looksLikeJpeg(const unsigned char* bytes, size_t size) {
    return size >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF;
}

std::unique_ptr<PictureReader> openJpeg(std::FILE* file, const std::string& name) {
    return std::make_unique<JpegReader>(file, name);
}

}  // namespace lumivex::tool
