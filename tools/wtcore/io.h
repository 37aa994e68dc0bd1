// io.h - reading inputs and replacing outputs without ever leaving a half-written file.
#ifndef WTCORE_TOOL_IO_H
#define WTCORE_TOOL_IO_H

#include <string>
#include <string_view>

namespace wtcore_tool {

// Reads a whole file, or standard input for "-". On failure `error` says what and why, in the
// form "cannot read 'x': reason".
bool read_input(const std::string &path, std::string &text, std::string &error);

// Replaces `path` with `data`: written to a temporary file in the same directory, then renamed
// over it, so readers see the old file or the new one and a failure leaves nothing behind.
// Devices and pipes (e.g. /dev/stdout) are written in place, as there is nothing to rename over.
bool write_output_file(const std::string &path, std::string_view data, std::string &error);

// Writes all of `data` to standard output.
bool write_stdout(std::string_view data, std::string &error);

// How a path is named in messages and titles: "standard input" for "-".
std::string display_name(const std::string &path);

// Removes the temporary output file this process is writing, if any, and re-raises the signal
// with its default action. Installed for SIGINT, SIGTERM, SIGHUP and SIGPIPE.
void install_cleanup_handlers();

}  // namespace wtcore_tool

#endif
