#include "media/jpeg_io.h"

// jpeglib.h needs size_t and FILE declared first.
#include <cstddef>
#include <cstdio>
#include <csetjmp>
#include <jpeglib.h>
#include <jerror.h>

#include <vector>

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
        jpeg_read_header(&decoder_, TRUE);
        if (decoder_.jpeg_color_space == JCS_CMYK || decoder_.jpeg_color_space == JCS_YCCK) {
            cleanUp();
            fail(name_, 0, "", "CMYK JPEG pictures are not supported");
        }
        decoder_.out_color_space = JCS_RGB;
        jpeg_start_decompress(&decoder_);
        if (static_cast<uint64_t>(decoder_.output_width) * decoder_.output_height > kMaxPicturePixels) {
            cleanUp();
            fail(name_, 0, "", "picture too large");
        }
        width_ = decoder_.output_width;
        height_ = decoder_.output_height;
        maxValue_ = 255;
        row_.resize(static_cast<size_t>(width_) * 3);
    }

    ~JpegReader() override { cleanUp(); }

    void readRow(uint16_t* rgb) override {
        if (setjmp(errors_.jump)) {
            cleanUp();
            fail(name_, 0, "", std::string("corrupt JPEG picture: ") + errors_.message);
        }
        if (decoder_.output_scanline >= decoder_.output_height) fail(name_, 0, "", "read past the last row");
        JSAMPROW rows[1] = {row_.data()};
        if (jpeg_read_scanlines(&decoder_, rows, 1) != 1) fail(name_, 0, "", "corrupt JPEG picture: a row is missing");
        for (size_t k = 0; k < row_.size(); ++k) rgb[k] = row_[k];
        if (decoder_.output_scanline == decoder_.output_height) {
            jpeg_finish_decompress(&decoder_);
            cleanUp();
        }
    }

private:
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
    std::vector<JSAMPLE> row_;
};

}  // namespace

bool looksLikeJpeg(const unsigned char* bytes, size_t size) {
    return size >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF;
}

std::unique_ptr<PictureReader> openJpeg(std::FILE* file, const std::string& name) {
    return std::make_unique<JpegReader>(file, name);
}

}  // namespace lumivex::tool
