// options.h - the tool's command line: one option table and one usage text for files and dumps.
#ifndef WTCORE_TOOL_OPTIONS_H
#define WTCORE_TOOL_OPTIONS_H

#include <optional>
#include <string>
#include <vector>

#include "convert.h"
#include "dump_pipeline.h"

namespace wtcore_tool {

struct Options {
    Settings settings;
    std::string output;  // -o; empty without it
    std::string out_dir;
    bool has_output = false;
    bool has_out_dir = false;
    unsigned jobs = 1;  // -j, else one per CPU
    bool quiet = false;
    std::vector<std::string> files;  // "-" (standard input) when none is given, but for --out-dir
    std::optional<DumpJob> dump;     // set by --dump, which then holds out_dir, jobs and quiet
};

// Parses the command line; prints --help or --version and exits, or reports bad usage and exits
// with status 2.
Options parse_options(int argc, char **argv);

// Reports bad usage in the tool's words and exits with status 2.
[[noreturn]] void usage_error(const std::string &message);

}  // namespace wtcore_tool

#endif
