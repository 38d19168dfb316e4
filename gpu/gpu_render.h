// The LUT applied on the GPU: an OpenGL ES 3 context on EGL's surfaceless
// platform (no display, no window; Mesa's llvmpipe where there is no GPU),
// the LUT as an RGB10_A2 3D texture packed by lumivex_gpu.h, and pictures
// drawn through gpu/lut_*.frag into a 16-bit integer framebuffer.
#pragma once

#include <GLES3/gl3.h>

#include <cstdint>
#include <string>
#include <vector>

#include "lumivex.h"
#include "cube/lut3d.h"
#include "media/picture_reader.h"
#include "media/background_png_writer.h"

namespace lumivex::gpu {

using tool::Interpolation;

// An OpenGL ES 3 context, current on this thread for its lifetime. Throws
// ToolError with one line saying why when EGL offers none.
class GlContext {
public:
    GlContext();
    ~GlContext();
    GlContext(const GlContext&) = delete;
    GlContext& operator=(const GlContext&) = delete;

private:
    void* display_ = nullptr;
    void* context_ = nullptr;
};

// A program of the full-screen vertex shader and `fragmentSource`; throws
// ToolError with the compiler's log.
class Program {
public:
    Program(const char* fragmentSource, const std::string& name);
    ~Program();
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;
    GLuint id() const { return id_; }
    // Uses the program and draws one triangle over the whole viewport.
    void draw() const;

private:
    GLuint id_ = 0;
};

// The LUT (LUMIVEX_LUT_ENTRIES entries, red fastest) as a 17^3 GL_RGB10_A2
// texture on texture unit 1, filtered GL_LINEAR and clamped to its edges.
class LutTexture {
public:
    explicit LutTexture(const LutEntry* lut);
    ~LutTexture();
    LutTexture(const LutTexture&) = delete;
    LutTexture& operator=(const LutTexture&) = delete;
    GLuint id() const { return id_; }

private:
    GLuint id_ = 0;
};

// A width x height GL_RGBA16UI framebuffer, bound while it lives.
class RenderTarget {
public:
    RenderTarget(uint32_t width, uint32_t height);
    ~RenderTarget();
    RenderTarget(const RenderTarget&) = delete;
    RenderTarget& operator=(const RenderTarget&) = delete;
    // The bottom `rows` rows as R, G, B, A samples (0..65535), row 0 first.
    std::vector<uint32_t> read(uint32_t rows) const;

private:
    GLuint framebuffer_ = 0;
    GLuint renderbuffer_ = 0;
    uint32_t width_;
};

// The shaders, as built into the program from gpu/*.frag.
const char* fragmentShader(Interpolation how);

// Reads the whole picture through the LUT texture and hands its rows, as
// 16-bit samples, to `writer` (which compresses them on its own thread while
// the next strip is drawn). Strips of rows go up and come back one at a
// time, so the picture is never whole in memory.
void applyLut(const LutTexture& lut, Interpolation how, tool::PictureReader& picture,
              tool::BackgroundPngWriter& writer);

}  // namespace lumivex::gpu
