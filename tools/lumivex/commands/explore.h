// The explore command: a local web page on which the picture, the tone curve
// and the frame's figures follow the metadata controls, each change run
// through the real engine.
#pragma once

#include <cstdio>

#include "serve/explore_server.h"

namespace lumivex::tool {

// Serves until SIGINT, SIGTERM or SIGHUP, then stops the server, removes
// the uploads and returns 0. Prints the URL to `report` once listening;
// a port in use or an address that cannot be bound throws ToolError.
int runExplore(const ExploreServerOptions& options, std::FILE* report, const std::string& reportName);

}  // namespace lumivex::tool
