// dump_command.cpp - see dump_command.h.
#include "dump_command.h"

#include <getopt.h>
#include <malloc.h>
#include <sched.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "dump_pipeline.h"
#include "io.h"

namespace wtcore_tool {
namespace {

constexpr const char *k_dump_usage = R"(
Whole wikis (XML export dumps):
      --dump=FILE        read the pages of an XML export dump (plain, .bz2 or .gz,
                         told apart by their first bytes; - for standard input)
                         and convert the newest revision of each, in parallel
      --jsonl=FILE       write one JSON object per page, in dump order: id, ns,
                         title, redirect, revision, timestamp, deleted, and the
                         html (or text, links, headings) with the page library's
                         metadata (the default, to standard output)
      --out-dir=DIR      write one file per page, DIR/XX/NAME.html (.txt, .json),
                         NAME made safe from the title, XX one of 256 folders
      --page | --text | --html | --links | --headings
                         the page library's HTML or plain text, or the core's
                         HTML (the default), links or headings
      --ns=LIST          namespaces to convert: numbers separated by commas, or
                         all (default: 0, the main namespace)
      --skip-redirects   leave out redirect pages
      --limit=N          stop after N pages
      --all-revisions    every revision of every page, not only the newest
      --index=FILE       the index of a multistream .bz2 dump (offset:id:title
                         lines), to decompress on every core too
  -j, --jobs=N           N converter threads (default: one per CPU)
  -q, --quiet            no progress bar and no summary line
A malformed or truncated dump stops with FILE:LINE:COLUMN: reason and exit
status 1, after every page before it has been written.
)";

// Three pieces joined with append (g++ 12 warns falsely about some operator+ chains).
std::string joined(std::string_view a, std::string_view b, std::string_view c) {
    std::string out(a);
    out.append(b);
    out.append(c);
    return out;
}

[[noreturn]] void usage_error(const std::string &message) {
    std::fprintf(stderr, "wtcore: %s\nTry 'wtcore --help' for more information.\n",
                 message.c_str());
    std::exit(2);
}

unsigned processors() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0)
        return static_cast<unsigned>(CPU_COUNT(&set));
    long n = sysconf(_SC_NPROCESSORS_ONLN);
    return n > 0 ? static_cast<unsigned>(n) : 1;
}

bool parse_number(const char *text, int64_t low, int64_t high, int64_t &value) {
    errno = 0;
    char *end = nullptr;
    long long v = std::strtoll(text, &end, 10);
    if (*text == '\0' || *end != '\0' || errno != 0 || v < low || v > high) return false;
    value = v;
    return true;
}

void parse_namespaces(const std::string &text, DumpJob &job) {
    if (text == "all") {
        job.all_namespaces = true;
        return;
    }
    job.namespaces.clear();
    size_t at = 0;
    for (;;) {
        size_t comma = text.find(',', at);
        std::string item = text.substr(at, comma == std::string::npos ? comma : comma - at);
        int64_t ns = 0;
        if (!parse_number(item.c_str(), -2, 1000000000, ns))
            usage_error("invalid namespace list '" + text +
                        "' (numbers separated by commas, or all)");
        job.namespaces.push_back(ns);
        if (comma == std::string::npos) break;
        at = comma + 1;
    }
}

}  // namespace

const char *dump_usage() { return k_dump_usage; }

bool is_dump_command(int argc, char **argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--") == 0) return false;
        if (std::strcmp(argv[i], "--dump") == 0 || std::strncmp(argv[i], "--dump=", 7) == 0)
            return true;
    }
    return false;
}

int dump_main(int argc, char **argv) {
    enum : int {
        dump = 256,
        index,
        ns,
        skip_redirects,
        limit,
        all_revisions,
        out_dir,
        jsonl,
        html,
        page,
        text,
        links,
        headings,
        help
    };
    static const option options[] = {
        {"dump", required_argument, nullptr, dump},
        {"index", required_argument, nullptr, index},
        {"ns", required_argument, nullptr, ns},
        {"skip-redirects", no_argument, nullptr, skip_redirects},
        {"limit", required_argument, nullptr, limit},
        {"all-revisions", no_argument, nullptr, all_revisions},
        {"out-dir", required_argument, nullptr, out_dir},
        {"jsonl", required_argument, nullptr, jsonl},
        {"html", no_argument, nullptr, html},
        {"page", no_argument, nullptr, page},
        {"text", no_argument, nullptr, text},
        {"links", no_argument, nullptr, links},
        {"headings", no_argument, nullptr, headings},
        {"jobs", required_argument, nullptr, 'j'},
        {"quiet", no_argument, nullptr, 'q'},
        {"help", no_argument, nullptr, 'h'},
        {nullptr, 0, nullptr, 0},
    };
    DumpJob job;
    job.workers = 0;
    std::optional<DumpMode> mode;
    auto set_mode = [&](DumpMode chosen) {
        if (mode && *mode != chosen)
            usage_error("only one of --html, --page, --text, --links and --headings may be given");
        mode = chosen;
    };
    opterr = 0;
    int c;
    while ((c = getopt_long(argc, argv, ":j:qh", options, nullptr)) != -1) {
        int64_t number = 0;
        switch (c) {
            case dump: job.input = optarg; break;
            case index: job.index = optarg; break;
            case ns: parse_namespaces(optarg, job); break;
            case skip_redirects: job.skip_redirects = true; break;
            case limit:
                if (!parse_number(optarg, 1, INT64_MAX, number))
                    usage_error(joined("invalid page limit '", optarg, "' (1 or more)"));
                job.limit = static_cast<uint64_t>(number);
                break;
            case all_revisions: job.all_revisions = true; break;
            case out_dir: job.out_dir = optarg; break;
            case jsonl: job.jsonl = optarg; break;
            case html: set_mode(DumpMode::html); break;
            case page: set_mode(DumpMode::page); break;
            case text: set_mode(DumpMode::text); break;
            case links: set_mode(DumpMode::links); break;
            case headings: set_mode(DumpMode::headings); break;
            case 'j':
                if (!parse_number(optarg, 1, 256, number))
                    usage_error(joined("invalid number of jobs '", optarg, "' (1 to 256)"));
                job.workers = static_cast<unsigned>(number);
                break;
            case 'q': job.quiet = true; break;
            case 'h': std::fputs(k_dump_usage + 1, stdout); return std::fflush(stdout) == 0 ? 0 : 1;
            case ':': usage_error(joined("option '", argv[optind - 1], "' needs a value"));
            default:
                usage_error(joined("option '", argv[optind - 1],
                                   "' is unknown or does not apply to --dump"));
        }
    }
    if (optind < argc)
        usage_error(joined("--dump reads one dump; unexpected '", argv[optind], "'"));
    if (job.input.empty()) usage_error("option '--dump' needs a non-empty value");
    if (!job.out_dir.empty() && !job.jsonl.empty())
        usage_error("--out-dir and --jsonl cannot be combined");
    if (job.out_dir.empty() && job.jsonl.empty()) job.jsonl.push_back('-');  // standard output
    if (!job.index.empty() && job.input == "-")
        usage_error("--index needs the dump as a file, not standard input");
    job.mode = mode.value_or(DumpMode::html);
    if (job.workers == 0) job.workers = processors();
    // Pages are allocated by the reading thread, their outputs by converters, and both freed by
    // the writer; with an arena per thread glibc keeps growing its heaps, with two it reuses them.
    mallopt(M_ARENA_MAX, 2);
    install_cleanup_handlers();
    return run_dump(job);
}

}  // namespace wtcore_tool
