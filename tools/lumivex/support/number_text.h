// Numbers as the tool writes them in listings and messages.
#pragma once

#include <charconv>
#include <string>

namespace lumivex::tool {

// The shortest text that reads back as the same value (float or double).
template <typename T>
std::string shortestText(T value) {
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

inline std::string floatText(float value) { return shortestText(value); }
inline std::string doubleText(double value) { return shortestText(value); }

}  // namespace lumivex::tool
