#include "media/libav_shared.h"

extern "C" {
#include <libavutil/error.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include "support/staged_file.h"
#include "support/tool_error.h"

namespace lumivex::tool {

std::string averror(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

[[noreturn]] void avfail(const std::string& name, const std::string& what, int code) {
    fail(name, 0, "", what + ": " + averror(code));
}

SwsContext* makeScaler(int width, int height, AVPixelFormat from, AVPixelFormat to, int flags,
                       ScalerMatrix matrix, unsigned threads) {
    // Formats libswscale does not convert are known before any set-up (its
    // threaded set-up leaks its slice contexts when it fails).
    if (sws_isSupportedInput(from) <= 0 || sws_isSupportedOutput(to) <= 0) return nullptr;
    const CleanupSignalsBlocked block;
    SwsContext* scale = sws_alloc_context();
    if (scale == nullptr) return nullptr;
    av_opt_set_int(scale, "srcw", width, 0);
    av_opt_set_int(scale, "srch", height, 0);
    av_opt_set_int(scale, "src_format", from, 0);
    av_opt_set_int(scale, "dstw", width, 0);
    av_opt_set_int(scale, "dsth", height, 0);
    av_opt_set_int(scale, "dst_format", to, 0);
    av_opt_set_int(scale, "sws_flags", flags, 0);
    av_opt_set_int(scale, "threads", threads, 0);
    if (sws_init_context(scale, nullptr, nullptr) < 0) {
        sws_freeContext(scale);
        return nullptr;
    }
    if (matrix != ScalerMatrix::Default) {
        const int* coefficients =
            sws_getCoefficients(matrix == ScalerMatrix::Bt709ToLimited ? SWS_CS_ITU709 : SWS_CS_BT2020);
        sws_setColorspaceDetails(scale, coefficients, 1, coefficients, 0, 0, 1 << 16, 1 << 16);
    }
    return scale;
}

}  // namespace lumivex::tool
