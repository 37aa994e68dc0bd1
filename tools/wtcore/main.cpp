// main.cpp - wtcore: wikitext to HTML, text, or its links, headings and metadata as JSON, from the
// command line.
#include <getopt.h>
#include <sched.h>
#include <unistd.h>

#include <sys/stat.h>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <wtcore.h>
#include <wtpage.h>

#include "batch.h"
#include "convert.h"
#include "dump_command.h"
#include "io.h"

#ifndef WTCORE_TOOL_VERSION
#define WTCORE_TOOL_VERSION "unknown"
#endif

namespace {

using namespace wtcore_tool;

constexpr const char *k_usage = R"(Usage: wtcore [OPTION]... [FILE]...
Convert wikitext to an HTML fragment, or list its internal links or its headings
as JSON. With no FILE, or when FILE is -, read standard input.

What to write (one of):
      --html             the HTML fragment (the default)
      --links            the internal links: a JSON array of {"target","text"}
      --headings         the headings: a JSON array of {"level","text","anchor"}
      --text             the page as plain text (through the page library)
      --meta             the page's metadata: one JSON object (categories,
                         redirect, templates, links, headings; page library)

Real pages:
      --page             render HTML through the page library, which handles
                         what real pages hold (templates, references, tables,
                         files, categories, redirects) instead of showing it
                         as text; --text and --meta always use it. The page
                         library reads every byte: a NUL reads as U+FFFD

Where and how:
  -o, --output=FILE      write to FILE instead of standard output. FILE is
                         replaced only once everything is converted: on any
                         failure it is left as it was (or not created)
      --standalone       wrap the HTML in a complete HTML5 page: a <title>, a
                         UTF-8 charset and a small built-in stylesheet
      --title=TEXT       the page's title (default: the file name without its
                         extension, underscores as spaces; "Untitled" for
                         standard input); for --standalone and the page library
      --css=URL          link the stylesheet URL (a path or an address) instead
                         of the built-in one; implies --standalone

Batch mode:
      --out-dir=DIR      convert each FILE to DIR/NAME.html (DIR/NAME.txt with
                         --text, DIR/NAME.json with --links, --headings or
                         --meta), NAME being the file's base name
                         without its extension; DIR is created if missing. Each
                         output is what converting that FILE alone writes. The
                         files are shared out among workers (processes for the
                         core, threads for the page library); a progress
                         bar is drawn while standard error is a terminal, and a
                         summary line (files, bytes, seconds, MB/s) ends the run
  -j, --jobs=N           at most N workers (default: one per CPU)
  -q, --quiet            no progress bar and no summary line

  -h, --help             show this help and exit
  -V, --version          show the versions of the tool and both libraries and exit

Short options may be bundled (-qj4) and long ones shortened to any unambiguous
prefix (--stand).

Several FILEs without --out-dir: the results follow one another in the order
given. HTML: each fragment is preceded by a line <!-- wtcore: FILE -->. The
rest: one line per file (JSON Lines), {"file":"FILE","links":[...]},
{"file":"FILE","headings":[...]}, {"file":"FILE","meta":{...}} or
{"file":"FILE","text":"..."}; a single FILE gives the bare result.
--standalone takes a single FILE, or --out-dir for several.

The core reads a document up to its first NUL byte. A FILE that holds a NUL
byte is converted up to it, with a warning on standard error (exit status 0).

Exit status: 0 on success; 1 when a file cannot be read or an output cannot be
written (the other files are still converted, but with -o nothing is written);
2 for a bad option or a bad combination of options.
)";

struct Options {
    std::optional<Mode> mode;
    Settings settings;
    std::string output;
    std::string out_dir;
    bool has_output = false;
    bool has_out_dir = false;
    unsigned jobs = 0;
    bool quiet = false;
    std::vector<std::string> files;
};

[[noreturn]] void usage_error(const std::string &message) {
    std::fprintf(stderr, "wtcore: %s\nTry 'wtcore --help' for more information.\n",
                 message.c_str());
    std::exit(2);
}

unsigned cpu_count() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        int n = CPU_COUNT(&set);
        if (n > 0) return static_cast<unsigned>(n);
    }
    long n = sysconf(_SC_NPROCESSORS_ONLN);
    return n > 0 ? static_cast<unsigned>(n) : 1;
}

unsigned parse_jobs(const std::string &text) {
    char *end = nullptr;
    errno = 0;
    unsigned long value = std::strtoul(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0' || errno != 0 || value == 0 || value > k_max_threads ||
        text[0] == '-')
        usage_error("invalid number of jobs '" + text + "' (1 to " + std::to_string(k_max_threads) +
                    ")");
    return static_cast<unsigned>(value);
}

void set_mode(Options &options, Mode mode) {
    if (options.mode && *options.mode != mode)
        usage_error("only one of --html, --links, --headings, --text and --meta may be given");
    options.mode = mode;
}

// Options without a short form get values past the byte range, so getopt_long's optopt tells
// every option apart.
enum LongOnly : int {
    opt_html = 256,
    opt_links,
    opt_headings,
    opt_text,
    opt_meta,
    opt_page,
    opt_standalone,
    opt_css,
    opt_title,
    opt_out_dir,
};

constexpr const char *k_short_options = ":hVqo:j:";
constexpr struct option k_long_options[] = {
    {"html", no_argument, nullptr, opt_html},
    {"links", no_argument, nullptr, opt_links},
    {"headings", no_argument, nullptr, opt_headings},
    {"text", no_argument, nullptr, opt_text},
    {"meta", no_argument, nullptr, opt_meta},
    {"page", no_argument, nullptr, opt_page},
    {"standalone", no_argument, nullptr, opt_standalone},
    {"css", required_argument, nullptr, opt_css},
    {"title", required_argument, nullptr, opt_title},
    {"output", required_argument, nullptr, 'o'},
    {"out-dir", required_argument, nullptr, opt_out_dir},
    {"jobs", required_argument, nullptr, 'j'},
    {"quiet", no_argument, nullptr, 'q'},
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, 'V'},
    {nullptr, 0, nullptr, 0},
};

const char *long_name(int value) {
    for (const auto &o : k_long_options)
        if (o.name != nullptr && o.val == value) return o.name;
    return nullptr;
}

// What getopt_long refused, in words. `arg` is the argument it last moved past: the option itself
// for a long option or a missing value, which only the last argument can lack.
[[noreturn]] void refused(int result, const char *arg) {
    const bool is_long = arg != nullptr && std::strncmp(arg, "--", 2) == 0;
    std::string given = is_long ? std::string(arg).substr(0, std::string(arg).find('=')) : "";
    if (result == ':')
        usage_error("option '" +
                    (is_long ? given : "-" + std::string(1, static_cast<char>(optopt))) +
                    "' needs a value");
    if (optopt == 0 && is_long) {
        std::string matches;
        for (const auto &o : k_long_options)
            if (o.name != nullptr && std::strncmp(o.name, given.c_str() + 2, given.size() - 2) == 0)
                matches += std::string(matches.empty() ? "" : ", ") + "--" + o.name;
        if (matches.find(',') != std::string::npos)
            usage_error("option '" + given + "' is ambiguous (" + matches + ")");
        usage_error("unknown option '" + given + "'");
    }
    // Only a long option given a value it does not take comes back as '?' with its own value.
    if (long_name(optopt) != nullptr)
        usage_error("option '--" + std::string(long_name(optopt)) + "' takes no value");
    usage_error("unknown option '-" + std::string(1, static_cast<char>(optopt)) + "'");
}

[[noreturn]] void print_and_exit(const std::string &text) {
    std::string error;
    if (!write_stdout(text, error)) {
        std::fprintf(stderr, "wtcore: %s\n", error.c_str());
        std::exit(1);
    }
    std::exit(0);
}

std::string non_empty(const char *value, const char *option) {
    if (*value == '\0')
        usage_error(std::string("option '--") + option + "' needs a non-empty value");
    return value;
}

Options parse(int argc, char **argv) {
    Options options;
    bool help = false, version = false;
    opterr = 0;
    for (;;) {
        int result = getopt_long(argc, argv, k_short_options, k_long_options, nullptr);
        if (result == -1) break;
        switch (result) {
            case opt_html: set_mode(options, Mode::html); break;
            case opt_links: set_mode(options, Mode::links); break;
            case opt_headings: set_mode(options, Mode::headings); break;
            case opt_text: set_mode(options, Mode::text); break;
            case opt_meta: set_mode(options, Mode::meta); break;
            case opt_page: options.settings.page = true; break;
            case opt_standalone: options.settings.standalone = true; break;
            case opt_css:
                options.settings.css = non_empty(optarg, "css");
                options.settings.standalone = true;
                break;
            case opt_title: options.settings.title = optarg; break;
            case 'o':
                options.output = non_empty(optarg, "output");
                options.has_output = true;
                break;
            case opt_out_dir:
                options.out_dir = non_empty(optarg, "out-dir");
                options.has_out_dir = true;
                break;
            case 'j': options.jobs = parse_jobs(optarg); break;
            case 'q': options.quiet = true; break;
            case 'h': help = true; break;
            case 'V': version = true; break;
            default: refused(result, argv[optind - 1]);
        }
    }
    for (int i = optind; i < argc; ++i) options.files.push_back(argv[i]);
    if (help) print_and_exit(std::string(k_usage) + dump_usage());
    if (version)
        print_and_exit(std::string("wtcore ") + WTCORE_TOOL_VERSION +
                       "\nlibveltrane-wikitext-core " + wtcore_version() +
                       "\nlibveltrane-wikitext-page " + wtpage_version() + "\n");
    options.settings.mode = options.mode.value_or(Mode::html);
    if (options.settings.standalone && options.settings.mode != Mode::html)
        usage_error(options.settings.css.empty() ? "--standalone applies to HTML only"
                                                 : "--css applies to HTML only");
    const Mode mode = options.settings.mode;
    if (options.settings.page && (mode == Mode::links || mode == Mode::headings))
        usage_error("--links and --headings are the core's indexes; with --page use --meta");
    if (options.settings.title && !options.settings.standalone &&
        !uses_page_library(options.settings))
        usage_error("--title applies to --standalone pages and to --page, --text and --meta");
    if (options.has_out_dir) {
        if (options.has_output) usage_error("--output and --out-dir cannot be combined");
        if (options.files.empty()) usage_error("--out-dir needs at least one FILE");
        for (const auto &file : options.files)
            if (file == "-") usage_error("--out-dir cannot read standard input");
    } else {
        if (options.files.empty()) options.files.push_back("-");
        if (options.settings.standalone && options.files.size() > 1)
            usage_error("--standalone takes a single FILE (use --out-dir for several)");
    }
    return options;
}

// Keeps a file name from ending the comment that carries it.
std::string comment_safe(std::string name) {
    size_t at = 0;
    while ((at = name.find("--", at)) != std::string::npos) name.replace(at, 2, "- -");
    return name;
}

bool read_and_warn(const std::string &path, const Settings &settings, std::string &text) {
    std::string error, warning;
    bool ok = read_document(path, !uses_page_library(settings), text, error, warning);
    if (!ok || !warning.empty())
        std::fprintf(stderr, "wtcore: %s\n", ok ? warning.c_str() : error.c_str());
    return ok;
}

int run_single(const Options &options) {
    const bool several = options.files.size() > 1;
    const bool to_file = options.has_output && options.output != "-";
    std::string out;
    int status = 0;
    for (const auto &path : options.files) {
        std::string text, result, error;
        if (!read_and_warn(path, options.settings, text)) {
            status = 1;
            continue;
        }
        bool converted;
        if (several && options.settings.mode != Mode::html) {
            converted = convert_record(text, path, options.settings, result, error);
        } else {
            converted = convert_document(text, path, options.settings, result, error);
            if (several) result.insert(0, "<!-- wtcore: " + comment_safe(path) + " -->\n");
        }
        if (!converted) {
            std::fprintf(stderr, "wtcore: %s\n", error.c_str());
            status = 1;
            continue;
        }
        out += result;
        if (!to_file) {
            if (!write_stdout(out, error)) {
                std::fprintf(stderr, "wtcore: %s\n", error.c_str());
                return 1;
            }
            out.clear();
        }
    }
    if (to_file) {
        if (status != 0) {
            std::fprintf(stderr, "wtcore: '%s' not written, as an input could not be converted\n",
                         options.output.c_str());
            return status;
        }
        std::string error;
        if (!write_output_file(options.output, out, error)) {
            std::fprintf(stderr, "wtcore: %s\n", error.c_str());
            return 1;
        }
    }
    return status;
}

int run_out_dir(const Options &options) {
    const std::string &dir = options.out_dir;
    BatchJob job;
    job.inputs = options.files;
    job.settings = options.settings;
    job.workers = options.jobs ? options.jobs : cpu_count();
    job.quiet = options.quiet;
    const std::string extension = output_extension(options.settings);
    std::map<std::string, std::string> owner;
    for (const auto &input : job.inputs) {
        std::string output = batch_output_path(dir, input, extension);
        auto [it, fresh] = owner.emplace(output, input);
        if (!fresh)
            usage_error("'" + it->second + "' and '" + input + "' would both be written to '" +
                        output + "'");
        job.outputs.push_back(output);
    }

    struct stat st {};
    if (stat(dir.c_str(), &st) != 0) {
        if (mkdir(dir.c_str(), 0777) != 0 && errno != EEXIST) {
            std::fprintf(stderr, "wtcore: cannot create directory '%s': %s\n", dir.c_str(),
                         std::strerror(errno));
            return 1;
        }
    } else if (!S_ISDIR(st.st_mode)) {
        std::fprintf(stderr, "wtcore: cannot write into '%s': %s\n", dir.c_str(),
                     std::strerror(ENOTDIR));
        return 1;
    }
    return run_batch(job);
}

}  // namespace

int main(int argc, char **argv) {
    if (is_dump_command(argc, argv)) return dump_main(argc, argv);
    Options options = parse(argc, argv);
    install_cleanup_handlers();
    return options.has_out_dir ? run_out_dir(options) : run_single(options);
}
