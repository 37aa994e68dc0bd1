// main.cpp - wtcore: wikitext to HTML, or its links and headings as JSON, from the command line.
#include <sched.h>
#include <unistd.h>

#include <sys/stat.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <wtcore.h>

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

Where and how:
  -o, --output=FILE      write to FILE instead of standard output. FILE is
                         replaced only once everything is converted: on any
                         failure it is left as it was (or not created)
      --standalone       wrap the HTML in a complete HTML5 page: a <title> (the
                         first heading's text, else the file name), a UTF-8
                         charset and a small built-in stylesheet
      --css=URL          link the stylesheet URL (a path or an address) instead
                         of the built-in one; implies --standalone

Batch mode:
      --out-dir=DIR      convert each FILE to DIR/NAME.html (DIR/NAME.json with
                         --links or --headings), NAME being the file's base name
                         without its extension; DIR is created if missing. Each
                         output is what converting that FILE alone writes. The
                         files are shared out among worker processes; a progress
                         bar is drawn while standard error is a terminal, and a
                         summary line (files, bytes, seconds, MB/s) ends the run
  -j, --jobs=N           at most N worker processes (default: one per CPU)
  -q, --quiet            no progress bar and no summary line

  -h, --help             show this help and exit
  -V, --version          show the tool's and the library's versions and exit

Several FILEs without --out-dir: the results follow one another in the order
given. HTML: each fragment is preceded by a line <!-- wtcore: FILE -->. JSON:
one line per file (JSON Lines), {"file":"FILE","links":[...]} or
{"file":"FILE","headings":[...]}; a single FILE gives the bare array.
--standalone takes a single FILE, or --out-dir for several.

The library reads a document up to its first NUL byte. A FILE that holds a NUL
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
    if (text.empty() || *end != '\0' || errno != 0 || value == 0 || value > 256 || text[0] == '-')
        usage_error("invalid number of jobs '" + text + "' (1 to 256)");
    return static_cast<unsigned>(value);
}

void set_mode(Options &options, Mode mode) {
    if (options.mode && *options.mode != mode)
        usage_error("only one of --html, --links and --headings may be given");
    options.mode = mode;
}

Options parse(int argc, char **argv) {
    Options options;
    enum class Takes { nothing, value };
    const std::map<std::string, Takes> long_options = {
        {"html", Takes::nothing},       {"links", Takes::nothing}, {"headings", Takes::nothing},
        {"standalone", Takes::nothing}, {"quiet", Takes::nothing}, {"help", Takes::nothing},
        {"version", Takes::nothing},    {"output", Takes::value},  {"css", Takes::value},
        {"out-dir", Takes::value},      {"jobs", Takes::value},
    };
    bool help = false, version = false, only_files = false;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (only_files || arg == "-" || arg.empty() || arg[0] != '-') {
            options.files.push_back(arg);
            continue;
        }
        if (arg == "--") {
            only_files = true;
            continue;
        }
        std::string name, value;
        if (arg.rfind("--", 0) == 0) {
            size_t eq = arg.find('=');
            name = arg.substr(2, eq == std::string::npos ? std::string::npos : eq - 2);
            auto found = long_options.find(name);
            if (found == long_options.end())
                usage_error("unknown option '" + arg.substr(0, eq) + "'");
            if (eq != std::string::npos) {
                if (found->second == Takes::nothing)
                    usage_error("option '--" + name + "' takes no value");
                value = arg.substr(eq + 1);
            } else if (found->second == Takes::value) {
                if (i + 1 >= argc) usage_error("option '--" + name + "' needs a value");
                value = argv[++i];
            }
        } else {
            // Short options: -h, -V, -q, and -o / -j with a value attached or following.
            char letter = arg[1];
            static const std::map<char, std::string> short_options = {
                {'h', "help"}, {'V', "version"}, {'q', "quiet"}, {'o', "output"}, {'j', "jobs"}};
            auto found = short_options.find(letter);
            if (found == short_options.end())
                usage_error("unknown option '-" + std::string(1, letter) + "'");
            name = found->second;
            if (letter == 'o' || letter == 'j') {
                if (arg.size() > 2) {
                    value = arg.substr(2);
                } else {
                    if (i + 1 >= argc)
                        usage_error("option '-" + std::string(1, letter) + "' needs a value");
                    value = argv[++i];
                }
            } else if (arg.size() > 2) {
                usage_error("unknown option '" + arg + "'");
            }
        }
        if (name == "html")
            set_mode(options, Mode::html);
        else if (name == "links")
            set_mode(options, Mode::links);
        else if (name == "headings")
            set_mode(options, Mode::headings);
        else if (name == "standalone")
            options.settings.standalone = true;
        else if (name == "quiet")
            options.quiet = true;
        else if (name == "help")
            help = true;
        else if (name == "version")
            version = true;
        else if (name == "css") {
            if (value.empty()) usage_error("option '--css' needs a non-empty value");
            options.settings.css = value;
            options.settings.standalone = true;
        } else if (name == "output") {
            if (value.empty()) usage_error("option '--output' needs a non-empty value");
            options.output = value;
            options.has_output = true;
        } else if (name == "out-dir") {
            if (value.empty()) usage_error("option '--out-dir' needs a non-empty value");
            options.out_dir = value;
            options.has_out_dir = true;
        } else if (name == "jobs") {
            options.jobs = parse_jobs(value);
        }
    }
    if (help) {
        std::fputs(k_usage, stdout);
        std::fputs(dump_usage(), stdout);
        std::exit(std::fflush(stdout) == 0 ? 0 : 1);
    }
    if (version) {
        std::printf("wtcore %s\nlibveltrane-wikitext-core %s\n", WTCORE_TOOL_VERSION,
                    wtcore_version());
        std::exit(std::fflush(stdout) == 0 ? 0 : 1);
    }
    options.settings.mode = options.mode.value_or(Mode::html);
    if (options.settings.standalone && options.settings.mode != Mode::html)
        usage_error(options.settings.css.empty() ? "--standalone applies to HTML only"
                                                 : "--css applies to HTML only");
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

std::string base_name(const std::string &path) {
    if (path == "-") return display_name(path);
    std::string base = path;
    while (base.size() > 1 && base.back() == '/') base.pop_back();
    size_t slash = base.rfind('/');
    return slash == std::string::npos ? base : base.substr(slash + 1);
}

// Keeps a file name from ending the comment that carries it.
std::string comment_safe(std::string name) {
    size_t at = 0;
    while ((at = name.find("--", at)) != std::string::npos) name.replace(at, 2, "- -");
    return name;
}

bool read_document(const std::string &path, std::string &text) {
    std::string error;
    if (!read_input(path, text, error)) {
        std::fprintf(stderr, "wtcore: %s\n", error.c_str());
        return false;
    }
    size_t nul = truncate_at_nul(text);
    if (nul != std::string::npos)
        std::fprintf(stderr,
                     "wtcore: warning: %s holds a NUL byte at offset %zu; only the text before it "
                     "is converted\n",
                     path == "-" ? "standard input" : ("'" + path + "'").c_str(), nul);
    return true;
}

int run_single(const Options &options) {
    const bool several = options.files.size() > 1;
    const bool to_file = options.has_output && options.output != "-";
    std::string out;
    int status = 0;
    for (const auto &path : options.files) {
        std::string text;
        if (!read_document(path, text)) {
            status = 1;
            continue;
        }
        if (!several) {
            out += convert_document(text, base_name(path), options.settings);
        } else if (options.settings.mode == Mode::html) {
            out += "<!-- wtcore: " + comment_safe(path) + " -->\n";
            out += convert_document(text, base_name(path), options.settings);
        } else {
            out += "{\"file\":" + json_quote(path) + "," +
                   (options.settings.mode == Mode::links ? "\"links\":" : "\"headings\":") +
                   json_result(text, options.settings.mode) + "}\n";
        }
        if (!to_file) {
            std::string error;
            if (!write_stdout(out, error)) {
                std::fprintf(stderr, "wtcore: %s\n", error.c_str());
                return 1;
            }
            out.clear();
        }
    }
    if (to_file) {
        if (status != 0) {
            std::fprintf(stderr, "wtcore: '%s' not written, as an input could not be read\n",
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
    const std::string extension = options.settings.mode == Mode::html ? ".html" : ".json";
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
