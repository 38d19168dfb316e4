/*
 * Converts between PNG streams and Image, whose samples are interleaved RGB. Reading checks the
 * signature, lets decodePng bring the picture to three channels of 8 or 16 bits and then unpacks
 * the bytes into samples; writing packs bytes and row pointers first and hands them to encodePng.
 * A libpng failure leaves either codec function as false with a message in PngErrorState, which
 * readPng and writePng pass on through fail.
 */
#include "lumivex/png_io.h"

#include <png.h>

#include <csetjmp>
#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "lumivex/staged_file.h"
#include "lumivex/tool_error.h"

namespace lumivex::tool {
namespace {

// Larger pictures are refused rather than allocated.
constexpr uint64_t kMaxPixels = uint64_t{1} << 28;

// libpng reports errors by calling back; the callback records the message and
// jumps back to the setjmp in the function that drives libpng. Those functions
// hold only trivially destructible locals, so the jump skips no destructor.
struct PngErrorState {
    // Kept outside libpng's own structs, so the text is still there after they are destroyed.
    // Messages over 255 characters are cut.
    char message[256];
    std::jmp_buf jump;
};

void onPngError(png_structp png, png_const_charp message) {
    auto* state = static_cast<PngErrorState*>(png_get_error_ptr(png));
    std::snprintf(state->message, sizeof state->message, "%s", message);
    // libpng does not allow an error callback to return, so control has to leave by the jump.
    std::longjmp(state->jump, 1);
}

// Takes the place of libpng's default handler, which prints to stderr; a picture that only causes
// warnings is still decoded.
void onPngWarning(png_structp, png_const_charp) {}

// Lives in the caller of decodePng: its vectors have destructors, so they must not be locals of
// the function that the jump re-enters.
struct ReadTarget {
    Image image;
    std::vector<png_byte> bytes;
    std::vector<png_bytep> rows;
    bool tooLarge = false;
};

// Returns false with state->message set when libpng fails.
bool decodePng(std::FILE* file, PngErrorState* state, ReadTarget* target) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, state, onPngError, onPngWarning);
    if (png == nullptr) {
        std::snprintf(state->message, sizeof state->message, "out of memory");
        return false;
    }
    png_infop info = png_create_info_struct(png);
    // Returns 0 when armed and 1 after onPngError. Both png and info are set before this point and
    // not reassigned while libpng can still fail, so their values are defined after the jump.
    if (setjmp(state->jump)) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    // Tested only here because png_error needs the jump to be armed.
    if (info == nullptr) png_error(png, "out of memory");
    png_init_io(png, file);
    // readPng has already consumed the eight signature bytes, so libpng must not look for them
    // again.
    png_set_sig_bytes(png, 8);
    png_read_info(png, info);

    const png_uint_32 width = png_get_image_width(png, info);
    const png_uint_32 height = png_get_image_height(png, info);
    // The product is taken in 64 bits: 70000 x 70000 is 4.9 billion and would wrap in 32. The test
    // comes before the buffers are sized, and the flag lets readPng tell this case from a corrupt
    // file.
    if (static_cast<uint64_t>(width) * height > kMaxPixels) {
        target->tooLarge = true;
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    const int colourType = png_get_color_type(png, info);
    const int bitDepth = png_get_bit_depth(png, info);
    if (colourType == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
    if (colourType == PNG_COLOR_TYPE_GRAY && bitDepth < 8) png_set_expand_gray_1_2_4_to_8(png);
    if (colourType & PNG_COLOR_MASK_ALPHA) png_set_strip_alpha(png);
    if (colourType == PNG_COLOR_TYPE_GRAY || colourType == PNG_COLOR_TYPE_GRAY_ALPHA)
        png_set_gray_to_rgb(png);
    png_set_interlace_handling(png);
    // Applies the transformations requested above to info, which is why depth, channels and row
    // size are asked for again below. Interlace handling has to be requested before this call so
    // that png_read_image runs all passes.
    png_read_update_info(png, info);

    const int depth = png_get_bit_depth(png, info);
    const size_t bytesPerSample = depth == 16 ? 2 : 1;
    const size_t rowBytes = png_get_rowbytes(png, info);
    // The unpacking loop steps through three equally wide samples per pixel without padding; any
    // other layout is turned into an error here.
    if (png_get_channels(png, info) != 3 || rowBytes != width * 3 * bytesPerSample)
        png_error(png, "unexpected sample layout");

    target->bytes.resize(rowBytes * height);
    target->rows.resize(height);
    // Rows point into bytes, so they are set only after its final resize, which could move the
    // storage.
    for (png_uint_32 y = 0; y < height; ++y) target->rows[y] = target->bytes.data() + y * rowBytes;
    png_read_image(png, target->rows.data());
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);

    Image& image = target->image;
    image = Image::blank(width, height, depth == 16 ? 65535 : 255);
    for (size_t k = 0; k < image.samples.size(); ++k) {
        const png_byte* p = target->bytes.data() + k * bytesPerSample;
        // PNG stores 16-bit samples high byte first: the bytes 0x12 0x34 become 0x1234 on any
        // machine.
        image.samples[k] = bytesPerSample == 2 ? static_cast<uint16_t>((p[0] << 8) | p[1]) : p[0];
    }
    return true;
}

struct WriteSource {
    const Image* image;
    std::vector<png_byte> bytes;
    std::vector<png_bytep> rows;
};

bool encodePng(std::FILE* file, PngErrorState* state, WriteSource* source) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, state, onPngError, onPngWarning);
    if (png == nullptr) {
        std::snprintf(state->message, sizeof state->message, "out of memory");
        return false;
    }
    png_infop info = png_create_info_struct(png);
    if (setjmp(state->jump)) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    if (info == nullptr) png_error(png, "out of memory");
    const Image& image = *source->image;
    // Has to be the same test as in writePng, which sized the rows by it; a mismatch would make
    // libpng read rows of the wrong length.
    const bool sixteen = image.maxValue != 255;
    png_init_io(png, file);
    png_set_IHDR(png, info, image.width, image.height, sixteen ? 16 : 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    png_write_image(png, source->rows.data());
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

}  // namespace

Image readPng(const std::filesystem::path& path) {
    const std::string name = path.string();
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(name.c_str(), "rb"), &std::fclose);
    if (!file) fail(name, 0, "", std::string("cannot open the picture: ") + std::strerror(errno));
    unsigned char signature[8];
    if (std::fread(signature, 1, sizeof signature, file.get()) != sizeof signature ||
        png_sig_cmp(signature, 0, sizeof signature) != 0)
        fail(name, 0, "", "not a PNG picture");
    PngErrorState state{};
    ReadTarget target;
    if (!decodePng(file.get(), &state, &target)) {
        if (target.tooLarge) fail(name, 0, "", "picture too large");
        fail(name, 0, "", std::string("corrupt PNG picture: ") + state.message);
    }
    return std::move(target.image);
}

void writePng(const Image& image, std::FILE* out, const std::string& name) {
    // The packing loop runs over samples while the buffer is sized from width and height, so the
    // two must agree before anything is packed.
    if (image.width == 0 || image.height == 0 || image.samples.size() != image.pixelCount() * 3)
        fail(name, 0, "", "cannot write an empty or malformed picture");
    WriteSource source{&image, {}, {}};
    const bool sixteen = image.maxValue != 255;
    const size_t rowBytes = static_cast<size_t>(image.width) * 3 * (sixteen ? 2 : 1);
    source.bytes.resize(rowBytes * image.height);
    for (size_t k = 0; k < image.samples.size(); ++k) {
        if (sixteen) {
            // High byte first, as PNG requires. The values are not rescaled, so with a maxValue of
            // 1023 a sample of 1023 is stored as 1023 of 65535.
            source.bytes[2 * k] = static_cast<png_byte>(image.samples[k] >> 8);
            source.bytes[2 * k + 1] = static_cast<png_byte>(image.samples[k] & 0xFF);
        } else {
            source.bytes[k] = static_cast<png_byte>(image.samples[k]);
        }
    }
    source.rows.resize(image.height);
    for (uint32_t y = 0; y < image.height; ++y) source.rows[y] = source.bytes.data() + y * rowBytes;
    PngErrorState state{};
    if (!encodePng(out, &state, &source)) fail(name, 0, "", std::string("cannot write PNG: ") + state.message);
}

void writePngFile(const Image& image, const std::filesystem::path& path) {
    StagedFile file(path);
    writePng(image, file.stream(), path.string());
    // Reached only when writePng has returned; its exception would skip the commit.
    file.commit();
}

}  // namespace lumivex::tool
