// file_batch.h - many files into one directory, spread over threads.
#ifndef WTCORE_TOOL_FILE_BATCH_H
#define WTCORE_TOOL_FILE_BATCH_H

#include <string>
#include <vector>

#include "convert.h"

namespace wtcore_tool {

struct BatchJob {
    std::vector<std::string> inputs;
    std::vector<std::string> outputs;  // one per input, already checked to be distinct
    int out_dir_fd = -1;               // the directory they are written into, all at its top
    Settings settings;
    unsigned workers = 1;
    bool quiet = false;
};

// The file an input becomes in `dir`: its base name without the last extension, plus `extension`.
std::string batch_output_path(const std::string &dir, const std::string &input,
                              const std::string &extension);

// Converts every input; returns the exit status (0, or 1 when any file failed).
int run_batch(const BatchJob &job);

}  // namespace wtcore_tool

#endif
