// dump_command.h - `wtcore --dump FILE`: its options, and the run.
#ifndef WTCORE_TOOL_DUMP_COMMAND_H
#define WTCORE_TOOL_DUMP_COMMAND_H

namespace wtcore_tool {

// True when the command line asks for dump mode (--dump before any "--").
bool is_dump_command(int argc, char **argv);

// Parses a dump-mode command line and runs it; returns the exit status (2 for bad usage).
int dump_main(int argc, char **argv);

// The dump mode's part of `wtcore --help`.
const char *dump_usage();

}  // namespace wtcore_tool

#endif
