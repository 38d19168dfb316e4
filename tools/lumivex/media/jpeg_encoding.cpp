#include "media/jpeg_encoding.h"

// jpeglib.h needs size_t and FILE declared first.
#include <cstddef>
#include <cstdio>
#include <csetjmp>
#include <jpeglib.h>

#include <cstdlib>

#include "support/tool_error.h"

namespace lumivex::tool {
namespace {

// libjpeg reports errors through error_exit, which must not return: the
// message is kept and the call jumps back to the setjmp of the function
// that called libjpeg, which holds no locals with destructors across it.
struct JpegErrors {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

void onError(j_common_ptr info) {
    auto* errors = reinterpret_cast<JpegErrors*>(info->err);
    (*info->err->format_message)(info, errors->message);
    std::longjmp(errors->jump, 1);
}

void ignoreMessage(j_common_ptr, int) {}

// The compression of one picture; the buffer libjpeg fills is freed here.
struct Compression {
    jpeg_compress_struct encoder{};
    JpegErrors errors{};
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    bool created = false;
    ~Compression() {
        if (created) jpeg_destroy_compress(&encoder);
        std::free(buffer);
    }
};

struct Decompression {
    jpeg_decompress_struct decoder{};
    JpegErrors errors{};
    bool created = false;
    ~Decompression() {
        if (created) jpeg_destroy_decompress(&decoder);
    }
};

// Fills `rows` (8-bit samples, `components` a pixel) from the picture, or
// returns false with the library's message in `c.errors`.
bool compress(Compression& c, const Image& picture, const JpegSettings& settings, std::vector<JSAMPLE>& row) {
    if (setjmp(c.errors.jump)) return false;
    jpeg_create_compress(&c.encoder);
    c.created = true;
    jpeg_mem_dest(&c.encoder, &c.buffer, &c.size);
    const int components = settings.grey ? 1 : 3;
    c.encoder.image_width = picture.width;
    c.encoder.image_height = picture.height;
    c.encoder.input_components = components;
    c.encoder.in_color_space = settings.grey ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_set_defaults(&c.encoder);
    jpeg_set_quality(&c.encoder, settings.quality, TRUE);
    for (int k = 0; k < c.encoder.num_components; ++k) {
        c.encoder.comp_info[k].h_samp_factor = 1;
        c.encoder.comp_info[k].v_samp_factor = 1;
    }
    c.encoder.optimize_coding = TRUE;
    jpeg_start_compress(&c.encoder, TRUE);
    if (!settings.icc.empty())
        jpeg_write_icc_profile(&c.encoder, settings.icc.data(), static_cast<unsigned int>(settings.icc.size()));
    for (uint32_t y = 0; y < picture.height; ++y) {
        for (uint32_t x = 0; x < picture.width; ++x)
            for (int k = 0; k < components; ++k)
                row[static_cast<size_t>(x) * components + static_cast<size_t>(k)] =
                    static_cast<JSAMPLE>(picture.at(x, y, k));
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&c.encoder, rows, 1);
    }
    jpeg_finish_compress(&c.encoder);
    return true;
}

bool decompress(Decompression& d, const std::string& bytes, Image& picture, std::vector<JSAMPLE>& row) {
    if (setjmp(d.errors.jump)) return false;
    jpeg_create_decompress(&d.decoder);
    d.created = true;
    jpeg_mem_src(&d.decoder, reinterpret_cast<const unsigned char*>(bytes.data()),
                 static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&d.decoder, TRUE);
    const bool grey = d.decoder.num_components == 1;
    d.decoder.out_color_space = grey ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_start_decompress(&d.decoder);
    picture = Image::blank(d.decoder.output_width, d.decoder.output_height, 255);
    row.resize(static_cast<size_t>(d.decoder.output_width) * static_cast<size_t>(d.decoder.output_components));
    for (uint32_t y = 0; y < picture.height; ++y) {
        JSAMPROW rows[1] = {row.data()};
        jpeg_read_scanlines(&d.decoder, rows, 1);
        for (uint32_t x = 0; x < picture.width; ++x)
            for (int k = 0; k < 3; ++k) picture.at(x, y, k) = row[grey ? x : 3 * static_cast<size_t>(x) + k];
    }
    jpeg_finish_decompress(&d.decoder);
    return true;
}

}  // namespace

std::string encodeJpeg(const Image& picture, const JpegSettings& settings) {
    Compression c;
    c.encoder.err = jpeg_std_error(&c.errors.manager);
    c.errors.manager.error_exit = onError;
    c.errors.message[0] = '\0';
    std::vector<JSAMPLE> row(static_cast<size_t>(picture.width) * 3);
    if (!compress(c, picture, settings, row)) throw ToolError(std::string("cannot encode a JPEG: ") + c.errors.message);
    return std::string(reinterpret_cast<const char*>(c.buffer), c.size);
}

Image decodeJpeg(const std::string& bytes, const std::string& name) {
    Decompression d;
    d.decoder.err = jpeg_std_error(&d.errors.manager);
    d.errors.manager.error_exit = onError;
    d.errors.manager.emit_message = ignoreMessage;
    d.errors.message[0] = '\0';
    Image picture;
    std::vector<JSAMPLE> row;
    if (bytes.empty()) fail(name, 0, "", "corrupt JPEG picture: no bytes");
    if (!decompress(d, bytes, picture, row)) fail(name, 0, "", std::string("corrupt JPEG picture: ") + d.errors.message);
    return picture;
}

}  // namespace lumivex::tool
