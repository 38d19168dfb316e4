#include "media/png_io.h"

#include <png.h>
#include <zlib.h>

#include <array>
#include <cerrno>
#include <csetjmp>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "media/colour_conversion.h"
#include "media/colour_tags.h"
#include "media/jpeg_io.h"
#include "support/staged_file.h"
#include "support/tool_error.h"

namespace lumivex::tool {
namespace {

// libpng reports errors by calling back; the callback records the message and
// jumps back to the setjmp in the method that drives libpng. Those methods
// hold no locals with destructors across libpng calls, so the jump skips none.
struct PngErrorState {
    char message[256];
    std::jmp_buf jump;
};

void onPngError(png_structp png, png_const_charp message) {
    auto* state = static_cast<PngErrorState*>(png_get_error_ptr(png));
    // libpng's own writer says only "Write Error" when fwrite falls short;
    // errno, set by that fwrite a moment ago, tells why.
    const int error = errno;
    if (std::strcmp(message, "Write Error") == 0 && error != 0) message = std::strerror(error);
    std::snprintf(state->message, sizeof state->message, "%s", message);
    std::longjmp(state->jump, 1);
}

void onPngWarning(png_structp, png_const_charp) {}

void toSamples(const png_byte* bytes, size_t count, bool sixteen, uint16_t* samples) {
    if (sixteen)
        for (size_t k = 0; k < count; ++k) samples[k] = static_cast<uint16_t>((bytes[2 * k] << 8) | bytes[2 * k + 1]);
    else
        for (size_t k = 0; k < count; ++k) samples[k] = bytes[k];
}

class PngReader final : public PictureReader {
public:
    PngReader(std::FILE* file, std::string name, bool toSrgb) : file_(file), name_(std::move(name)) {
        png_ = png_create_read_struct(PNG_LIBPNG_VER_STRING, &errors_, onPngError, onPngWarning);
        if (png_ == nullptr) {
            cleanUp();
            fail(name_, 0, "", "out of memory");
        }
        if (setjmp(errors_.jump)) {
            cleanUp();
            fail(name_, 0, "", std::string("corrupt PNG picture: ") + errors_.message);
        }
        info_ = png_create_info_struct(png_);
        if (info_ == nullptr) png_error(png_, "out of memory");
        png_init_io(png_, file_);
        png_set_sig_bytes(png_, 8);
        // libpng 1.6.39 does not know cICP: kept as an unknown chunk.
        static const png_byte cicp[] = {'c', 'I', 'C', 'P', 0};
        png_set_keep_unknown_chunks(png_, PNG_HANDLE_CHUNK_ALWAYS, cicp, 1);
        png_read_info(png_, info_);
        colour_ = colourOf();

        width_ = png_get_image_width(png_, info_);
        height_ = png_get_image_height(png_, info_);
        if (static_cast<uint64_t>(width_) * height_ > kMaxPicturePixels) {
            cleanUp();
            fail(name_, 0, "", "picture too large");
        }
        // To 8 or 16-bit RGB: palette and low-depth grey expanded (a tRNS
        // chunk becomes alpha), grey copied into three channels, alpha dropped.
        const int colourType = png_get_color_type(png_, info_);
        png_set_expand(png_);
        if ((colourType & PNG_COLOR_MASK_ALPHA) != 0 || png_get_valid(png_, info_, PNG_INFO_tRNS) != 0)
            png_set_strip_alpha(png_);
        if ((colourType & PNG_COLOR_MASK_COLOR) == 0) png_set_gray_to_rgb(png_);
        passes_ = png_set_interlace_handling(png_);
        png_read_update_info(png_, info_);

        const int depth = png_get_bit_depth(png_, info_);
        sixteen_ = depth == 16;
        maxValue_ = sixteen_ ? 65535 : 255;
        rowBytes_ = png_get_rowbytes(png_, info_);
        if (png_get_channels(png_, info_) != 3 || rowBytes_ != static_cast<size_t>(width_) * 3 * (sixteen_ ? 2 : 1))
            png_error(png_, "unexpected sample layout");
        row_.resize(rowBytes_);
        // Out of the setjmp's reach: the conversion may throw.
        try {
            if (toSrgb) conversion_ = SrgbConversion::make(colour_, name_);
        } catch (...) {
            cleanUp();
            throw;
        }
        if (conversion_) {
            maxValue_ = 65535;
            samples_.resize(static_cast<size_t>(width_) * 3);
        }
    }

    ~PngReader() override { cleanUp(); }

    void readRow(uint16_t* rgb) override {
        if (setjmp(errors_.jump)) {
            cleanUp();
            fail(name_, 0, "", std::string("corrupt PNG picture: ") + errors_.message);
        }
        if (png_ == nullptr || next_ >= height_) fail(name_, 0, "", "read past the last row");
        const png_byte* bytes;
        if (passes_ > 1) {
            // Interlaced: every pass touches every row, so the whole picture is
            // decoded at once.
            if (next_ == 0) {
                whole_.resize(rowBytes_ * height_);
                rows_.resize(height_);
                for (uint32_t y = 0; y < height_; ++y) rows_[y] = whole_.data() + y * rowBytes_;
                png_read_image(png_, rows_.data());
            }
            bytes = rows_[next_];
        } else {
            png_read_row(png_, row_.data(), nullptr);
            bytes = row_.data();
        }
        if (conversion_) {
            toSamples(bytes, samples_.size(), sixteen_, samples_.data());
            conversion_->convert(samples_.data(), sixteen_ ? 65535 : 255, rgb, width_);
        } else {
            toSamples(bytes, static_cast<size_t>(width_) * 3, sixteen_, rgb);
        }
        if (++next_ == height_) {
            png_read_end(png_, nullptr);
            cleanUp();
        }
    }

private:
    // The colour chunks: iCCP, sRGB, gAMA, cHRM and cICP.
    PictureColour colourOf() {
        PictureColour colour;
        png_charp iccName = nullptr;
        int compression = 0;
        png_bytep icc = nullptr;
        png_uint_32 iccSize = 0;
        if (png_get_iCCP(png_, info_, &iccName, &compression, &icc, &iccSize) != 0 && icc != nullptr)
            colour.icc.assign(icc, icc + iccSize);
        int intent = 0;
        colour.srgb = png_get_sRGB(png_, info_, &intent) != 0;
        double gamma = 0;
        if (png_get_gAMA(png_, info_, &gamma) != 0 && gamma > 0) colour.fileGamma = gamma;
        std::array<double, 8> c{};
        if (png_get_cHRM(png_, info_, &c[0], &c[1], &c[2], &c[3], &c[4], &c[5], &c[6], &c[7]) != 0)
            colour.chromaticities = c;
        png_unknown_chunkp chunks = nullptr;
        const int count = png_get_unknown_chunks(png_, info_, &chunks);
        for (int k = 0; k < count; ++k)
            if (std::memcmp(chunks[k].name, "cICP", 4) == 0 && chunks[k].size == 4)
                colour.cicp = std::array<uint8_t, 4>{chunks[k].data[0], chunks[k].data[1], chunks[k].data[2],
                                                     chunks[k].data[3]};
        return colour;
    }

    void cleanUp() {
        if (png_ != nullptr) png_destroy_read_struct(&png_, info_ != nullptr ? &info_ : nullptr, nullptr);
        png_ = nullptr;
        info_ = nullptr;
        if (file_ != nullptr) std::fclose(file_);
        file_ = nullptr;
    }

    std::FILE* file_;
    std::string name_;
    PngErrorState errors_{};
    png_structp png_ = nullptr;
    png_infop info_ = nullptr;
    int passes_ = 1;
    bool sixteen_ = false;
    size_t rowBytes_ = 0;
    uint32_t next_ = 0;
    std::vector<png_byte> row_;
    std::vector<png_byte> whole_;
    std::vector<png_bytep> rows_;
    PictureColour colour_;
    std::unique_ptr<SrgbConversion> conversion_;
    std::vector<uint16_t> samples_;
};

}  // namespace

struct PngWriter::State {
    std::FILE* out = nullptr;
    std::string name;
    uint32_t width = 0;
    uint32_t height = 0;
    bool sixteen = false;
    uint32_t written = 0;
    PngErrorState errors{};
    png_structp png = nullptr;
    png_infop info = nullptr;
    std::vector<png_byte> row;

    void destroy() {
        if (png != nullptr) png_destroy_write_struct(&png, &info);
        png = nullptr;
        info = nullptr;
    }
    [[noreturn]] void failed() {
        destroy();
        fail(name, 0, "", std::string("cannot write PNG: ") + errors.message);
    }
};

PngWriter::PngWriter(std::FILE* out, std::string name, uint32_t width, uint32_t height, bool sixteen,
                     PictureEncoding encoding)
    : state_(std::make_unique<State>()) {
    State& s = *state_;
    s.out = out;
    s.name = std::move(name);
    s.width = width;
    s.height = height;
    s.sixteen = sixteen;
    if (width == 0 || height == 0) fail(s.name, 0, "", "cannot write an empty picture");
    s.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &s.errors, onPngError, onPngWarning);
    if (s.png == nullptr) fail(s.name, 0, "", "cannot write PNG: out of memory");
    if (setjmp(s.errors.jump)) s.failed();
    s.info = png_create_info_struct(s.png);
    if (s.info == nullptr) png_error(s.png, "out of memory");
    png_init_io(s.png, out);
    // Fast settings: these pictures are for looking at and for comparing,
    // and most of the time of a large preview goes into compression.
    png_set_compression_level(s.png, 1);
    png_set_filter(s.png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
    png_set_IHDR(s.png, s.info, width, height, sixteen ? 16 : 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    tagPng(s.png, s.info, encoding);
    png_write_info(s.png, s.info);
    s.row.resize(static_cast<size_t>(width) * 3 * (sixteen ? 2 : 1));
}

PngWriter::~PngWriter() { state_->destroy(); }

void PngWriter::writeRow(const uint16_t* rgb) {
    State& s = *state_;
    if (s.png == nullptr || s.written == s.height) fail(s.name, 0, "", "cannot write PNG: too many rows");
    const size_t count = static_cast<size_t>(s.width) * 3;
    if (s.sixteen) {
        for (size_t k = 0; k < count; ++k) {
            s.row[2 * k] = static_cast<png_byte>(rgb[k] >> 8);
            s.row[2 * k + 1] = static_cast<png_byte>(rgb[k] & 0xFF);
        }
    } else {
        for (size_t k = 0; k < count; ++k) s.row[k] = static_cast<png_byte>(rgb[k]);
    }
    if (setjmp(s.errors.jump)) s.failed();
    png_write_row(s.png, s.row.data());
    ++s.written;
}

void PngWriter::finish() {
    State& s = *state_;
    if (s.png == nullptr || s.written != s.height) fail(s.name, 0, "", "cannot write PNG: rows missing");
    if (setjmp(s.errors.jump)) s.failed();
    png_write_end(s.png, s.info);
    s.destroy();
}

bool looksLikePng(const unsigned char* bytes, size_t size) {
    return size >= 8 && png_sig_cmp(bytes, 0, 8) == 0;
}

std::unique_ptr<PictureReader> openPng(std::FILE* file, const std::string& name, bool toSrgb) {
    return std::make_unique<PngReader>(file, name, toSrgb);
}

std::unique_ptr<PictureReader> openPicture(const std::filesystem::path& path) {
    const std::string name = path.string();
    std::FILE* file = std::fopen(name.c_str(), "rb");
    if (file == nullptr) fail(name, 0, "", std::string("cannot open the picture: ") + std::strerror(errno));
    unsigned char signature[8];
    const size_t got = std::fread(signature, 1, sizeof signature, file);
    if (looksLikePng(signature, got)) return openPng(file, name);
    if (looksLikeJpeg(signature, got)) {
        std::rewind(file);
        return openJpeg(file, name);
    }
    std::fclose(file);
    fail(name, 0, "", "not a PNG or JPEG picture");
}

Image readAll(PictureReader& reader) {
    Image image = Image::blank(reader.width(), reader.height(), reader.maxValue());
    const size_t rowSamples = static_cast<size_t>(image.width) * 3;
    for (uint32_t y = 0; y < image.height; ++y) reader.readRow(image.samples.data() + y * rowSamples);
    return image;
}

Image readPicture(const std::filesystem::path& path) { return readAll(*openPicture(path)); }

Image readPng(const std::filesystem::path& path, bool toSrgb) {
    const std::string name = path.string();
    std::FILE* file = std::fopen(name.c_str(), "rb");
    if (file == nullptr) fail(name, 0, "", std::string("cannot open the picture: ") + std::strerror(errno));
    unsigned char signature[8];
    if (std::fread(signature, 1, sizeof signature, file) != sizeof signature || !looksLikePng(signature, 8)) {
        std::fclose(file);
        fail(name, 0, "", "not a PNG picture");
    }
    return readAll(*openPng(file, name, toSrgb));
}

void writePng(const Image& image, std::FILE* out, const std::string& name, PictureEncoding encoding) {
    if (image.width == 0 || image.height == 0 || image.samples.size() != image.pixelCount() * 3)
        fail(name, 0, "", "cannot write an empty or malformed picture");
    PngWriter writer(out, name, image.width, image.height, image.maxValue != 255, encoding);
    const size_t rowSamples = static_cast<size_t>(image.width) * 3;
    for (uint32_t y = 0; y < image.height; ++y) writer.writeRow(image.samples.data() + y * rowSamples);
    writer.finish();
}

void writePngFile(const Image& image, const std::filesystem::path& path, PictureEncoding encoding) {
    StagedFile file(path);
    writePng(image, file.stream(), path.string(), encoding);
    file.commit();
}

}  // namespace lumivex::tool
