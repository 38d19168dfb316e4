// Names that cross the explore server's edge: the name the page gives an
// upload (percent-encoded UTF-8, as a header carries it), and the name a
// download is saved under, given in its Content-Disposition so that no
// name can change what the browser saves or how it reads the header.
#pragma once

#include <string>

namespace lumivex::tool {

// The page's name for an upload, decoded, with control bytes, slashes,
// backslashes and bytes that are not UTF-8 replaced by '_'; `fallback`
// when it is empty or longer than 255 bytes.
std::string uploadName(const std::string& header, const std::string& fallback);

// "attachment; filename=\"ASCII\"; filename*=UTF-8''PERCENT-ENCODED"
// (RFC 6266, RFC 8187) for the name `stem` + `suffix`: in the ASCII name
// every byte but letters, digits, space, '.', '-' and '_' becomes '_';
// `suffix` (the server's, ".cube") always ends the name.
std::string attachmentDisposition(const std::string& stem, const std::string& suffix);

}  // namespace lumivex::tool
