// Which requests the explore server takes, before reading any body:
// - Host must be one of the names it answers to, with its port, so that a
//   page of another site cannot reach it through a name of its own;
// - a browser's request from another page is refused: Sec-Fetch-Site, when
//   sent, must be same-origin or none (a page file may be opened from a
//   link), and Origin, when sent, the server's own. A client that sends
//   neither (curl, a script) is not a page of another site and is taken;
// - only an upload has a body, of a stated length (no chunks, no
//   compression) up to the upload limit.
#pragma once

#include <httplib.h>

#include <cstddef>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "serve/refusal.h"

namespace lumivex::tool {

struct AdmissionRules {
    std::set<std::string> names;  // lower case; IPv6 addresses in brackets
    int port = 0;
    size_t maxUploadBytes = 0;
};

// The names a server listening on `address` answers to: localhost, the
// loopback addresses and the address itself; beyond the loopback address
// also the machine's host name and the addresses of its interfaces; and
// every name in `extra`.
std::set<std::string> hostNamesFor(const std::string& address, const std::vector<std::string>& extra);

// The name as it is compared: lower case, an IPv6 address in brackets.
std::string hostNameKey(const std::string& name);

// nullopt when the request may go on. `pageFile`: it asks for one of the
// page's own files.
std::optional<Refusal> admissionRefusal(const httplib::Request& req, const AdmissionRules& rules, bool pageFile);

}  // namespace lumivex::tool
