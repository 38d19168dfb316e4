// Log output of the engine: every line goes to the Android log under one tag.
#pragma once

#include <android/log.h>

namespace lumivex {

inline constexpr const char* kLogTag = "Lumivex";

inline constexpr int kLogDebug = ANDROID_LOG_DEBUG;  // 3
inline constexpr int kLogInfo = ANDROID_LOG_INFO;    // 4
inline constexpr int kLogWarn = ANDROID_LOG_WARN;    // 5
inline constexpr int kLogError = ANDROID_LOG_ERROR;  // 6

}  // namespace lumivex

// A macro keeps the compiler's printf format checking on every call site.
// Floating-point arguments are passed as double.
#define LUMIVEX_LOG(priority, ...) __android_log_print((priority), ::lumivex::kLogTag, __VA_ARGS__)
