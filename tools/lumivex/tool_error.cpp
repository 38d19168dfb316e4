#include "lumivex/tool_error.h"

namespace lumivex::tool {

std::string locate(const std::string& file, long line, const std::string& field,
                   const std::string& what) {
    std::string text = file;
    if (line > 0) text += ":" + std::to_string(line);
    text += ": ";
    if (!field.empty()) text += "field '" + field + "': ";
    text += what;
    return text;
}

void fail(const std::string& file, long line, const std::string& field, const std::string& what) {
    throw ToolError(locate(file, line, field, what));
}

}  // namespace lumivex::tool
