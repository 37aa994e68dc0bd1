// dump_pipeline.h - a whole dump converted: one thread reads and decompresses, every core converts,
// one thread writes the results in the dump's order.
#ifndef WTCORE_TOOL_DUMP_PIPELINE_H
#define WTCORE_TOOL_DUMP_PIPELINE_H

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "dump_convert.h"
#include "dump_source.h"

namespace wtcore_tool {

class TemplateSource;

struct DumpJob {
    std::string input;                   // "-" for standard input
    std::string index;                   // multistream index, or empty
    std::optional<StreamRange> streams;  // with the index: only these streams
    DumpMode mode = DumpMode::html;
    DumpCalls calls = DumpCalls::none;  // --templates-json, --infoboxes-only
    bool all_namespaces = false;
    std::vector<int64_t> namespaces{0};
    bool skip_redirects = false;
    uint64_t limit = 0;  // pages to convert at most; 0 for all
    bool all_revisions = false;
    uint64_t max_page_bytes = 0;  // a larger page is reported and skipped; 0 for the default
    std::string out_dir;          // one of out_dir and jsonl is set
    std::string jsonl;            // "-" for standard output
    unsigned workers = 1;         // converter threads (and decompressing threads with an index)
    bool quiet = false;
    std::string program = "wtdump";  // names the messages
    bool handle_signals = false;     // WTDUMP_HANDLE_SIGNALS
    // Expansion: templates and modules from a folder, a store, an export or the dump itself.
    std::string templates;          // --templates: a folder or a saved store
    std::string templates_from;     // --templates-from: an export's XML
    bool expand_templates = false;  // --expand-templates: from the dump, collected first
    std::string save_templates;     // --save-templates: the dump's, saved as a store
    bool mark_missing_templates = false;
    long long now = 0;      // the pages' time (wtpage_options' `now`), Lua's os.time too
    std::string site_name;  // SITENAME and mw.site.siteName; empty for the default
    std::shared_ptr<TemplateSource> template_source;  // opened from one of them before the run
    std::shared_ptr<wtlua_runtime> modules;           // the source's Lua runner, for the run
};

// Runs the job; returns the exit status: 0, 2 when `streams` goes beyond the index, or 1 on a bad
// dump, a failed write or memory running out (after every page before the fault has been written),
// or when a page was skipped as too large (after the whole dump). With `handle_signals`, SIGINT,
// SIGTERM and SIGHUP stop it with whole records only. Every message goes to standard error;
// `error` gets the one that explains a status other than 0.
int run_dump(const DumpJob &job, std::string &error);

}  // namespace wtcore_tool

#endif
