// What a command gives the dispatcher in main.cpp: an options record that
// adds the command's options to its parser and, once they are parsed,
// checks them, builds the command's request and runs it.
#pragma once

#include <cstdio>
#include <string>

#include "commands/shared_options.h"

namespace CLI {
class App;
}

namespace lumivex::tool {

// Where a command writes its report, and that stream's name in write errors.
struct CommandOutput {
    std::FILE* file;
    std::string name;
};

class CommandOptions {
public:
    virtual ~CommandOptions() = default;
    // Adds the command's options (and its longer description) to `command`;
    // the options several commands take are bound to `shared`.
    virtual void add(CLI::App& command, SharedOptions& shared) = 0;
    // Runs the command once `command` has parsed the command line; returns
    // the exit status. A fault is thrown, for the tool's one error path.
    virtual int run(const CLI::App& command, const CommandOutput& out) = 0;
};

}  // namespace lumivex::tool
