#include "gpu_render.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <stdlib.h>
#include <string>

#include "gpu_shaders.h"
#include "lumivex_gpu.h"
#include "support/tool_error.h"

namespace lumivex::gpu {
namespace {

using tool::ToolError;

// Rows drawn and read back per pass.
constexpr uint32_t kStripRows = 256;

constexpr GLint kPictureUnit = 0;
constexpr GLint kLutUnit = 1;

// One triangle that covers the viewport, from the vertex number alone.
constexpr const char* kVertexShader = R"glsl(#version 300 es
void main() {
    vec2 p = vec2(float((gl_VertexID & 1) * 4 - 1), float((gl_VertexID & 2) * 2 - 1));
    gl_Position = vec4(p, 0.0, 1.0);
}
)glsl";

std::string eglErrorText() {
    char text[32];
    std::snprintf(text, sizeof text, "EGL error 0x%04X", static_cast<unsigned>(eglGetError()));
    return text;
}

bool hasExtension(const char* list, const char* name) {
    if (list == nullptr) return false;
    const size_t length = std::strlen(name);
    for (const char* p = std::strstr(list, name); p != nullptr; p = std::strstr(p + length, name))
        if ((p == list || p[-1] == ' ') && (p[length] == ' ' || p[length] == '\0')) return true;
    return false;
}

GLuint compileShader(GLenum type, const char* source, const std::string& name) {
    const GLuint shader = glCreateShader(type);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint ok = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (ok != GL_TRUE) {
        char log[1024] = "";
        glGetShaderInfoLog(shader, sizeof log, nullptr, log);
        glDeleteShader(shader);
        std::string text(log);
        std::replace(text.begin(), text.end(), '\n', ' ');
        throw ToolError(name + ": shader does not compile: " + text);
    }
    return shader;
}

void checkGl(const char* what) {
    const GLenum error = glGetError();
    if (error != GL_NO_ERROR) {
        char text[96];
        std::snprintf(text, sizeof text, "OpenGL ES error 0x%04X in %s", static_cast<unsigned>(error), what);
        throw ToolError(text);
    }
}

}  // namespace

GlContext::GlContext() {
    // Mesa's own warnings (a driver it cannot load, say) would come before
    // the one line that says why there is no context; a level the user set
    // is kept.
    setenv("EGL_LOG_LEVEL", "fatal", 0);
    // The surfaceless platform needs neither a display server nor a window.
    const char* clientExtensions = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
    if (!hasExtension(clientExtensions, "EGL_MESA_platform_surfaceless"))
        throw ToolError("no EGL display: EGL offers no surfaceless platform (EGL_MESA_platform_surfaceless)");
    EGLDisplay display = eglGetPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (display == EGL_NO_DISPLAY) throw ToolError("no EGL display: the surfaceless platform has none (" + eglErrorText() + ")");
    if (eglInitialize(display, nullptr, nullptr) != EGL_TRUE)
        throw ToolError("no EGL display: the surfaceless display does not initialise (" + eglErrorText() + ")");
    display_ = display;
    const char* extensions = eglQueryString(display, EGL_EXTENSIONS);
    if (!hasExtension(extensions, "EGL_KHR_no_config_context") || !hasExtension(extensions, "EGL_KHR_surfaceless_context")) {
        eglTerminate(display);
        throw ToolError("no EGL display: the surfaceless display offers no context without a surface");
    }
    const EGLint attributes[] = {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_CONTEXT_MINOR_VERSION, 0, EGL_NONE};
    EGLContext context = EGL_NO_CONTEXT;
    if (eglBindAPI(EGL_OPENGL_ES_API) == EGL_TRUE)
        context = eglCreateContext(display, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, attributes);
    if (context == EGL_NO_CONTEXT || eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context) != EGL_TRUE) {
        const std::string error = eglErrorText();
        if (context != EGL_NO_CONTEXT) eglDestroyContext(display, context);
        eglTerminate(display);
        throw ToolError("no OpenGL ES 3 context on the surfaceless EGL display (" + error + ")");
    }
    context_ = context;
}

GlContext::~GlContext() {
    eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    eglDestroyContext(display_, context_);
    eglTerminate(display_);
}

Program::Program(const char* fragmentSource, const std::string& name) {
    const GLuint vertex = compileShader(GL_VERTEX_SHADER, kVertexShader, "full-screen vertex shader");
    GLuint fragment = 0;
    try {
        fragment = compileShader(GL_FRAGMENT_SHADER, fragmentSource, name);
    } catch (...) {
        glDeleteShader(vertex);
        throw;
    }
    id_ = glCreateProgram();
    glAttachShader(id_, vertex);
    glAttachShader(id_, fragment);
    glLinkProgram(id_);
    glDeleteShader(vertex);
    glDeleteShader(fragment);
    GLint ok = GL_FALSE;
    glGetProgramiv(id_, GL_LINK_STATUS, &ok);
    if (ok != GL_TRUE) {
        glDeleteProgram(id_);
        throw ToolError(name + ": shaders do not link");
    }
    glUseProgram(id_);
    // Samplers that a shader does not declare have location -1, which is ignored.
    glUniform1i(glGetUniformLocation(id_, "picture"), kPictureUnit);
    glUniform1i(glGetUniformLocation(id_, "lut"), kLutUnit);
}

Program::~Program() { glDeleteProgram(id_); }

void Program::draw() const {
    glUseProgram(id_);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    checkGl("drawing");
}

LutTexture::LutTexture(const LutEntry* lut) {
    std::vector<uint32_t> texels(LUMIVEX_GPU_TEXELS);
    lumivexPackLut(lut, texels.data());
    glActiveTexture(GL_TEXTURE0 + kLutUnit);
    glGenTextures(1, &id_);
    glBindTexture(GL_TEXTURE_3D, id_);
    // 10 bits per channel, not sRGB: the texture gives back code / 1023.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glTexImage3D(GL_TEXTURE_3D, 0, GL_RGB10_A2, LUMIVEX_LUT_GRID, LUMIVEX_LUT_GRID, LUMIVEX_LUT_GRID, 0, GL_RGBA,
                 GL_UNSIGNED_INT_2_10_10_10_REV, texels.data());
    glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_WRAP_R, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_MAX_LEVEL, 0);
    checkGl("uploading the LUT");
}

LutTexture::~LutTexture() { glDeleteTextures(1, &id_); }

RenderTarget::RenderTarget(uint32_t width, uint32_t height) : width_(width) {
    GLint maxSize = 0;
    glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &maxSize);
    if (width > static_cast<uint32_t>(maxSize) || height > static_cast<uint32_t>(maxSize))
        throw ToolError("a picture " + std::to_string(width) + " pixels wide is wider than this GPU draws (" +
                        std::to_string(maxSize) + ")");
    glGenRenderbuffers(1, &renderbuffer_);
    glBindRenderbuffer(GL_RENDERBUFFER, renderbuffer_);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA16UI, static_cast<GLsizei>(width), static_cast<GLsizei>(height));
    glGenFramebuffers(1, &framebuffer_);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, renderbuffer_);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
        throw ToolError("the 16-bit framebuffer (GL_RGBA16UI) is not complete on this GPU");
    glViewport(0, 0, static_cast<GLsizei>(width), static_cast<GLsizei>(height));
    checkGl("making the framebuffer");
}

RenderTarget::~RenderTarget() {
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &framebuffer_);
    glDeleteRenderbuffers(1, &renderbuffer_);
}

std::vector<uint32_t> RenderTarget::read(uint32_t rows) const {
    // RGBA_INTEGER / UNSIGNED_INT is the read every unsigned integer
    // framebuffer supports.
    std::vector<uint32_t> samples(static_cast<size_t>(width_) * rows * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glReadPixels(0, 0, static_cast<GLsizei>(width_), static_cast<GLsizei>(rows), GL_RGBA_INTEGER, GL_UNSIGNED_INT,
                 samples.data());
    checkGl("reading the framebuffer");
    return samples;
}

const char* fragmentShader(Interpolation how) {
    return how == Interpolation::Tetrahedral ? shaders::kTetrahedral : shaders::kTrilinear;
}

void applyLut(const LutTexture& lut, Interpolation how, tool::PictureReader& picture,
              tool::BackgroundPngWriter& writer) {
    const uint32_t width = picture.width();
    const uint32_t strip = std::min(kStripRows, picture.height());
    GLint maxTexture = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxTexture);
    if (width > static_cast<uint32_t>(maxTexture))
        throw ToolError("a picture " + std::to_string(width) + " pixels wide is wider than this GPU's textures (" +
                        std::to_string(maxTexture) + ")");
    const Program program(fragmentShader(how), how == Interpolation::Tetrahedral ? "lut_tetrahedral.frag" : "lut_trilinear.frag");
    glUniform1f(glGetUniformLocation(program.id(), "pictureMax"), static_cast<float>(picture.maxValue()));
    glActiveTexture(GL_TEXTURE0 + kLutUnit);
    glBindTexture(GL_TEXTURE_3D, lut.id());

    // The picture's samples as they are (integers, fetched by position).
    GLuint input = 0;
    glActiveTexture(GL_TEXTURE0 + kPictureUnit);
    glGenTextures(1, &input);
    glBindTexture(GL_TEXTURE_2D, input);
    glTexStorage2D(GL_TEXTURE_2D, 1, GL_RGB16UI, static_cast<GLsizei>(width), static_cast<GLsizei>(strip));
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 2);
    struct TextureGuard {
        GLuint id;
        ~TextureGuard() { glDeleteTextures(1, &id); }
    } guard{input};

    const RenderTarget target(width, strip);
    std::vector<uint16_t> in(static_cast<size_t>(width) * 3 * strip);
    for (uint32_t top = 0; top < picture.height(); top += strip) {
        const uint32_t rows = std::min(strip, picture.height() - top);
        for (uint32_t y = 0; y < rows; ++y) picture.readRow(in.data() + static_cast<size_t>(y) * width * 3);
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, static_cast<GLsizei>(width), static_cast<GLsizei>(rows), GL_RGB_INTEGER,
                        GL_UNSIGNED_SHORT, in.data());
        program.draw();
        const std::vector<uint32_t> samples = target.read(rows);
        for (uint32_t y = 0; y < rows; ++y) {
            const uint32_t* row = samples.data() + static_cast<size_t>(y) * width * 4;
            uint16_t* out = writer.nextRow();
            for (uint32_t x = 0; x < width; ++x)
                for (uint32_t k = 0; k < 3; ++k) out[x * 3 + k] = static_cast<uint16_t>(row[x * 4 + k]);
            writer.submit();
        }
    }
}

}  // namespace lumivex::gpu
