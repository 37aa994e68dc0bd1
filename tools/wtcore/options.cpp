// options.cpp - see options.h.
#include "options.h"

#include <getopt.h>
#include <sched.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <wtcore.h>
#include <wtpage.h>

#include "io.h"

#ifndef WTCORE_TOOL_VERSION
#define WTCORE_TOOL_VERSION "unknown"
#endif

namespace wtcore_tool {
namespace {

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
      --expand           the page's wikitext after expansion (page library):
                         templates from --templates, parser functions and
                         magic words evaluated, comments dropped, <nowiki>
                         and tags kept, as a wiki's "expand templates" page
      --templates-json   the page's template calls, in document order: a JSON
                         array of {"name","normalized","kind","infobox",
                         "params"}, each parameter with its wikitext, plain
                         text, links and the calls nested in it (page library)

Real pages:
      --page             render HTML through the page library, which handles
                         what real pages hold (templates, references, tables,
                         files, categories, redirects) instead of showing it
                         as text; --text and --meta always use it. The page
                         library reads every byte: a NUL reads as U+FFFD
      --templates=DIR    expand templates from DIR/NAME.wiki for --page, --text,
                         --meta and --expand (without it they are removed), modules
                         from DIR/Module:NAME.lua: {{foo bar}} reads
                         "Foo_bar.wiki", "Foo bar.wiki", "foo_bar.wiki" or
                         "foo bar.wiki", a '/' in a name written %2F and a '%'
                         %25 (as --out-dir names files); only regular files
                         inside DIR are read (never through a symbolic link),
                         and a file that cannot be read counts as missing
      --templates=STORE  the same from a store saved by --save-templates (a
                         regular file, told apart from a folder)
      --templates-from=EXPORT
                         the same from the templates and modules (namespaces
                         10 and 828) of an XML export (plain, .bz2 or .gz)
      --image-url=PATTERN
                         the src of images, from PATTERN with {name} (the
                         file's name, percent-encoded), {path} (the wiki's
                         hashed upload path, a/ab/NAME) or {md5}: a path or
                         an http(s) URL, e.g. https://host/images/{path}
                         (without it figures show their captions and alt
                         texts, no image)
      --mark-missing-templates
                         with templates, show a template they lack as a link
                         to Template:NAME (NAME for {{:NAME}}) instead of
                         nothing
      --now=SECONDS      with templates, the page's time for #time and the date
                         words, in seconds since 1970-01-01 UTC (default
                         946684800, 2000-01-01)
      --no-builtin-citations
                         citations ({{cite ...}}) and note lists ({{reflist}})
                         come from the templates only, as on the wiki: a
                         missing one is treated as any missing template
      --red-links        with templates, link a page the folder or store lacks
                         as a wiki links a missing one: class "new", to its
                         edit address /index.php?title=NAME&action=edit&redlink=1,
                         and one to the page itself (--title) as no link
      --infoboxes-only   with --templates-json, only the infoboxes: the calls
                         flagged "infobox" that no other infobox holds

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
                         --text, DIR/NAME.wiki with --expand, DIR/NAME.json
                         with --links, --headings,
                         --meta or --templates-json), NAME being the file's base name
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
{"file":"FILE","headings":[...]}, {"file":"FILE","meta":{...}},
{"file":"FILE","templates":[...]} or {"file":"FILE","text":"..."}; a single
FILE gives the bare result.
--standalone takes a single FILE, or --out-dir for several.

The core reads a document up to its first NUL byte. A FILE that holds a NUL
byte is converted up to it, with a warning on standard error (exit status 0).

Exit status: 0 on success; 1 when a file cannot be read or an output cannot be
written (the other files are still converted, but with -o nothing is written),
when the templates cannot be read (a folder or store missing, locked or corrupt),
or when memory runs out ("wtcore: out of memory", no output half-written);
2 for a bad option or a bad combination of options.

Whole wikis (XML export dumps):
      --dump=FILE        read the pages of an XML export dump (plain, .bz2 or .gz,
                         told apart by their first bytes; - for standard input)
                         and convert the newest revision of each, in parallel
      --jsonl=FILE       write one JSON object per page, in dump order: id, ns,
                         title, redirect, revision, timestamp, deleted, and the
                         html (or text, links, headings) with the page library's
                         metadata (the default, to standard output)
      --ns=LIST          namespaces to convert: numbers separated by commas, or
                         all (default: 0, the main namespace)
      --skip-redirects   leave out redirect pages
      --limit=N          stop after N pages
      --all-revisions    every revision of every page, not only the newest
      --index=FILE       the index of a multistream .bz2 dump (offset:id:title
                         lines), to decompress on every core too
      --streams=FIRST-LAST
                         with --index, convert only the streams FIRST to LAST
                         (numbered from 0 in the index's order); the outputs of
                         consecutive ranges, joined, are the whole dump's
      --max-page-bytes=N skip a page whose text is larger than N bytes, with a
                         message giving its position (default: 67108864, 64 MB)
      --expand-templates expand templates and modules from the dump itself: a
                         first pass collects namespaces 10 and 828 into a
                         store on disk (in TMPDIR, removed whatever happens),
                         then the pages are converted (--page by default)
      --save-templates=FILE
                         save that store as FILE (an SQLite database, replaced
                         only once whole) for --templates=FILE later; alone,
                         the dump's pages are not converted
--templates and --templates-from apply to dumps too (and then imply --page).
Each page's record then carries "expansion": {"expanded":N,"errors":[...]}.
With --dump, --out-dir=DIR writes one file per page, DIR/XX/NAME.html (.txt,
.json), NAME made safe from the title, XX one of 256 folders (never through a
symbolic link: a link there is an error); --html (the
default), --page, --text, --links or --headings choose what each page becomes;
-j sets the converter threads and -q works as above. --templates-json adds each
page's calls as a "templates" field (--infoboxes-only: the infoboxes alone);
without another output chosen they are the whole record, or with --out-dir
DIR/XX/NAME.json, and the page is not rendered. A malformed or truncated
dump stops with FILE:LINE:COLUMN: reason and exit status 1, after every page
before it has been written; a page skipped as too large gives exit status 1
after the whole dump. SIGINT, SIGTERM and SIGHUP stop a dump with only whole
records written, and the tool dies of the signal. -o, --standalone, --css,
--title and --meta do not apply to --dump (exit status 2).
)";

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

bool parse_number(const char *text, int64_t low, int64_t high, int64_t &value) {
    errno = 0;
    char *end = nullptr;
    long long v = std::strtoll(text, &end, 10);
    if (*text == '\0' || *end != '\0' || errno != 0 || v < low || v > high) return false;
    value = v;
    return true;
}

// --now: seconds since 1970, from year 0 to 9999 (what #time reads and writes).
long long parse_now(const std::string &text) {
    int64_t value = 0;
    if (!parse_number(text.c_str(), -62167219200, 253402300799, value))
        usage_error("--now needs seconds since 1970-01-01 UTC (years 0 to 9999), not '" + text +
                    "'");
    return value;
}

unsigned parse_jobs(const std::string &text) {
    int64_t value = 0;
    if (!parse_number(text.c_str(), 1, k_max_threads, value))
        usage_error("invalid number of jobs '" + text + "' (1 to " + std::to_string(k_max_threads) +
                    ")");
    return static_cast<unsigned>(value);
}

uint64_t parse_page_bytes(const std::string &text) {
    int64_t value = 0;
    if (!parse_number(text.c_str(), 1, INT64_MAX, value))
        usage_error("invalid page size '" + text + "' (1 or more bytes)");
    return static_cast<uint64_t>(value);
}

uint64_t parse_limit(const std::string &text) {
    int64_t value = 0;
    if (!parse_number(text.c_str(), 1, INT64_MAX, value))
        usage_error("invalid page limit '" + text + "' (1 or more)");
    return static_cast<uint64_t>(value);
}

// FIRST-LAST, stream numbers from 0 with FIRST <= LAST.
StreamRange parse_streams(const std::string &text) {
    size_t dash = text.find('-');
    int64_t first = 0, last = 0;
    if (dash == std::string::npos ||
        !parse_number(text.substr(0, dash).c_str(), 0, INT64_MAX, first) ||
        !parse_number(text.substr(dash + 1).c_str(), 0, INT64_MAX, last) || last < first)
        usage_error("invalid stream range '" + text + "' (FIRST-LAST, from 0, FIRST <= LAST)");
    return {static_cast<size_t>(first), static_cast<size_t>(last)};
}

std::vector<int64_t> parse_namespaces(const std::string &text) {
    std::vector<int64_t> namespaces;
    size_t at = 0;
    for (;;) {
        size_t comma = text.find(',', at);
        std::string item = text.substr(at, comma == std::string::npos ? comma : comma - at);
        int64_t ns = 0;
        if (!parse_number(item.c_str(), -2, 1000000000, ns))
            usage_error("invalid namespace list '" + text +
                        "' (numbers separated by commas, or all)");
        namespaces.push_back(ns);
        if (comma == std::string::npos) return namespaces;
        at = comma + 1;
    }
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
    opt_templates_json,
    opt_templates,
    opt_mark_missing_templates,
    opt_infoboxes_only,
    opt_templates_from,
    opt_expand,
    opt_image_url,
    opt_red_links,
    opt_no_builtin_citations,
    opt_now,
    opt_dump,
    opt_jsonl,
    opt_ns,
    opt_skip_redirects,
    opt_limit,
    opt_all_revisions,
    opt_index,
    opt_streams,
    opt_max_page_bytes,
    opt_expand_templates,
    opt_save_templates,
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
    {"templates-json", no_argument, nullptr, opt_templates_json},
    {"templates", required_argument, nullptr, opt_templates},
    {"mark-missing-templates", no_argument, nullptr, opt_mark_missing_templates},
    {"infoboxes-only", no_argument, nullptr, opt_infoboxes_only},
    {"templates-from", required_argument, nullptr, opt_templates_from},
    {"expand", no_argument, nullptr, opt_expand},
    {"image-url", required_argument, nullptr, opt_image_url},
    {"red-links", no_argument, nullptr, opt_red_links},
    {"no-builtin-citations", no_argument, nullptr, opt_no_builtin_citations},
    {"now", required_argument, nullptr, opt_now},
    {"dump", required_argument, nullptr, opt_dump},
    {"jsonl", required_argument, nullptr, opt_jsonl},
    {"ns", required_argument, nullptr, opt_ns},
    {"skip-redirects", no_argument, nullptr, opt_skip_redirects},
    {"limit", required_argument, nullptr, opt_limit},
    {"all-revisions", no_argument, nullptr, opt_all_revisions},
    {"index", required_argument, nullptr, opt_index},
    {"streams", required_argument, nullptr, opt_streams},
    {"max-page-bytes", required_argument, nullptr, opt_max_page_bytes},
    {"expand-templates", no_argument, nullptr, opt_expand_templates},
    {"save-templates", required_argument, nullptr, opt_save_templates},
    {nullptr, 0, nullptr, 0},
};

// The options of whole files: the table without its dump-only tail, so that a prefix such as
// --li means --links there.
constexpr size_t k_file_option_count = 25;
static_assert(k_long_options[k_file_option_count].val == opt_dump, "dump-only options come last");
constexpr auto k_file_options = [] {
    std::array<option, k_file_option_count + 1> table{};
    for (size_t i = 0; i < k_file_option_count; ++i) table[i] = k_long_options[i];
    table[k_file_option_count] = {nullptr, 0, nullptr, 0};
    return table;
}();

// The options a dump cannot take.
constexpr int k_file_only[] = {
    opt_meta,      opt_standalone,           opt_css, opt_title, 'o', opt_expand, opt_image_url,
    opt_red_links, opt_no_builtin_citations, opt_now};

const char *long_name(int value) {
    for (const auto &o : k_long_options)
        if (o.name != nullptr && o.val == value) return o.name;
    return nullptr;
}

// What getopt_long refused, in words. `arg` is the argument it last moved past: the option itself
// for a long option or a missing value, which only the last argument can lack.
[[noreturn]] void refused(int result, const char *arg, const option *table) {
    const bool is_long = arg != nullptr && std::strncmp(arg, "--", 2) == 0;
    std::string given = is_long ? std::string(arg).substr(0, std::string(arg).find('=')) : "";
    if (result == ':')
        usage_error("option '" +
                    (is_long ? given : "-" + std::string(1, static_cast<char>(optopt))) +
                    "' needs a value");
    if (optopt == 0 && is_long) {
        std::string matches;
        for (const option *o = table; o->name != nullptr; ++o)
            if (std::strncmp(o->name, given.c_str() + 2, given.size() - 2) == 0)
                matches += std::string(matches.empty() ? "" : ", ") + "--" + o->name;
        if (matches.find(',') != std::string::npos)
            usage_error("option '" + given + "' is ambiguous (" + matches + ")");
        for (const auto &o : k_long_options)
            if (o.name != nullptr && given == std::string("--") + o.name)
                usage_error("option '" + given + "' applies to --dump only");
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

// An image URL pattern the page library takes: checked once, in its own words.
std::string image_url(const char *value) {
    wtpage_options options;
    wtpage_options_init(&options, sizeof options);
    options.image_url = value;
    options.flags = WTPAGE_NO_METADATA;
    wtpage_error error{};
    wtpage_result *result = wtpage_render("", 0, &options, &error);
    if (result == nullptr && error.code == WTPAGE_ERROR_OPTIONS)
        usage_error(std::string("--image-url: ") + error.message);
    wtpage_free(result);
    return value;
}

struct Parsed {
    Options options;
    std::optional<Mode> mode;
    std::vector<int> seen;  // every option given, for the checks of one mode
    DumpJob dump;
    bool has_dump = false;
    bool templates_json = false;  // a mode for files, a field beside the chosen output for dumps
};

void set_mode(Parsed &parsed, Mode mode) {
    if (parsed.mode && *parsed.mode != mode)
        usage_error(
            "only one of --html, --links, --headings, --text, --meta, --expand and "
            "--templates-json may be given");
    parsed.mode = mode;
}

bool was_given(const Parsed &parsed, int value) {
    for (int seen : parsed.seen)
        if (seen == value) return true;
    return false;
}

// --templates-json and what needs it. For files it is a mode of its own; for dumps it adds the
// calls to whichever output is chosen.
void check_templates(Parsed &parsed) {
    Settings &settings = parsed.options.settings;
    if (parsed.templates_json && !parsed.has_dump) {
        if (parsed.mode) set_mode(parsed, Mode::templates);  // refuses the other mode
        settings.mode = Mode::templates;
    }
    if (settings.infoboxes_only && !parsed.templates_json)
        usage_error("--infoboxes-only applies to --templates-json");
}

// One source of templates at most, and the options that need one. Sources are opened, and
// told unreadable, before anything is converted.
bool check_template_source(const Parsed &parsed) {
    const Settings &settings = parsed.options.settings;
    const int given = !settings.templates.empty() + !settings.templates_from.empty() +
                      parsed.dump.expand_templates;
    if (given > 1)
        usage_error(
            "only one of --templates, --templates-from and --expand-templates may be given");
    if (settings.mark_missing_templates && given == 0)
        usage_error("--mark-missing-templates needs --templates");
    if (settings.red_links && given == 0) usage_error("--red-links needs --templates");
    return given != 0;
}

// A source for files: with the page library's renderings only.
void check_template_files(const Parsed &parsed) {
    const Settings &settings = parsed.options.settings;
    if (check_template_source(parsed) &&
        (!uses_page_library(settings) || settings.mode == Mode::templates))
        usage_error(std::string(settings.templates.empty() ? "--templates-from" : "--templates") +
                    " applies to --page, --text, --meta and --expand");
}

// Whole files: the combinations that make no sense.
void check_files(Parsed &parsed) {
    Options &options = parsed.options;
    const Mode mode = options.settings.mode;
    if (options.settings.standalone && mode != Mode::html)
        usage_error(options.settings.css.empty() ? "--standalone applies to HTML only"
                                                 : "--css applies to HTML only");
    if (options.settings.page && (mode == Mode::links || mode == Mode::headings))
        usage_error("--links and --headings are the core's indexes; with --page use --meta");
    if (options.settings.title && !options.settings.standalone &&
        !uses_page_library(options.settings))
        usage_error(
            "--title applies to --standalone pages and to --page, --text, --meta and --expand");
    if (options.settings.image_url && !uses_page_library(options.settings))
        usage_error("--image-url applies to --page and --text");
    if (options.settings.now && options.settings.templates.empty() &&
        options.settings.templates_from.empty())
        usage_error("--now needs --templates or --templates-from");
    check_template_files(parsed);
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
}

// A dump: the shared options carried over into its job, and what it cannot take.
void check_dump(Parsed &parsed) {
    const Options &options = parsed.options;
    DumpJob &job = parsed.dump;
    for (int value : k_file_only)
        if (was_given(parsed, value))
            usage_error("option '--" + std::string(long_name(value)) +
                        "' does not apply to --dump" +
                        (value == 'o' ? " (its records go to --jsonl=FILE)" : ""));
    if (!options.files.empty())
        usage_error("--dump reads one dump; unexpected '" + options.files.front() + "'");
    const Mode mode = options.settings.mode;
    if (options.settings.page && (mode == Mode::links || mode == Mode::headings))
        usage_error("only one of --html, --page, --text, --links and --headings may be given");
    job.mode = mode == Mode::links      ? DumpMode::links
               : mode == Mode::headings ? DumpMode::headings
               : mode == Mode::text     ? DumpMode::text
               : options.settings.page  ? DumpMode::page
                                        : DumpMode::html;
    const bool expands = check_template_source(parsed);
    if (expands) {
        // Expansion is the page library's: HTML through it unless text is asked for.
        if (job.mode == DumpMode::html) job.mode = DumpMode::page;
        if (job.mode != DumpMode::page && job.mode != DumpMode::text)
            usage_error("template expansion applies to --page and --text");
        job.templates = options.settings.templates;
        job.templates_from = options.settings.templates_from;
        job.mark_missing_templates = options.settings.mark_missing_templates;
    }
    if (!job.save_templates.empty() &&
        (!options.settings.templates.empty() || !options.settings.templates_from.empty()))
        usage_error("--save-templates saves the dump's own templates; it takes no other source");
    if ((job.expand_templates || !job.save_templates.empty()) && job.input == "-")
        usage_error(
            "--expand-templates and --save-templates read the dump twice: it must be a "
            "file, not standard input");
    job.out_dir = options.out_dir;
    if (parsed.templates_json) {
        // Alone, the calls are all a page gives; beside another output they are a field of its
        // JSON Lines record, which a page's file has no room for.
        job.calls = options.settings.infoboxes_only ? DumpCalls::infoboxes : DumpCalls::all;
        if (!parsed.mode && !options.settings.page && !expands)
            job.mode = DumpMode::templates;
        else if (!job.out_dir.empty())
            usage_error(
                "with --out-dir, --templates-json writes the calls alone, beside no "
                "other output");
    }
    if (!job.out_dir.empty() && !job.jsonl.empty())
        usage_error("--out-dir and --jsonl cannot be combined");
    if (job.out_dir.empty() && job.jsonl.empty()) job.jsonl.push_back('-');  // standard output
    if (!job.index.empty() && job.input == "-")
        usage_error("--index needs the dump as a file, not standard input");
    if (job.streams && job.index.empty()) usage_error("--streams needs --index");
    job.workers = options.jobs;
    job.quiet = options.quiet;
    parsed.options.dump = std::move(job);
}

// Dump mode is chosen by --dump itself, spelled out, before any "--".
bool is_dump_command(int argc, char **argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--") == 0) return false;
        if (std::strcmp(argv[i], "--dump") == 0 || std::strncmp(argv[i], "--dump=", 7) == 0)
            return true;
    }
    return false;
}

}  // namespace

[[noreturn]] void usage_error(const std::string &message) {
    std::fprintf(stderr, "wtcore: %s\nTry 'wtcore --help' for more information.\n",
                 message.c_str());
    std::exit(2);
}

Options parse_options(int argc, char **argv) {
    Parsed parsed;
    const option *table = is_dump_command(argc, argv) ? k_long_options : k_file_options.data();
    Options &options = parsed.options;
    bool help = false, version = false;
    unsigned jobs = 0;
    opterr = 0;
    for (;;) {
        int result = getopt_long(argc, argv, k_short_options, table, nullptr);
        if (result == -1) break;
        parsed.seen.push_back(result);
        switch (result) {
            case opt_html: set_mode(parsed, Mode::html); break;
            case opt_links: set_mode(parsed, Mode::links); break;
            case opt_headings: set_mode(parsed, Mode::headings); break;
            case opt_text: set_mode(parsed, Mode::text); break;
            case opt_meta: set_mode(parsed, Mode::meta); break;
            case opt_expand: set_mode(parsed, Mode::expanded); break;
            case opt_page: options.settings.page = true; break;
            case opt_standalone: options.settings.standalone = true; break;
            case opt_css:
                options.settings.css = non_empty(optarg, "css");
                options.settings.standalone = true;
                break;
            case opt_title: options.settings.title = optarg; break;
            case opt_image_url: options.settings.image_url = image_url(optarg); break;
            case opt_now: options.settings.now = parse_now(optarg); break;
            case 'o':
                options.output = non_empty(optarg, "output");
                options.has_output = true;
                break;
            case opt_out_dir:
                options.out_dir = non_empty(optarg, "out-dir");
                options.has_out_dir = true;
                break;
            case 'j': jobs = parse_jobs(optarg); break;
            case 'q': options.quiet = true; break;
            case 'h': help = true; break;
            case 'V': version = true; break;
            case opt_templates_json: parsed.templates_json = true; break;
            case opt_templates: options.settings.templates = non_empty(optarg, "templates"); break;
            case opt_templates_from:
                options.settings.templates_from = non_empty(optarg, "templates-from");
                break;
            case opt_expand_templates: parsed.dump.expand_templates = true; break;
            case opt_save_templates:
                parsed.dump.save_templates = non_empty(optarg, "save-templates");
                break;
            case opt_mark_missing_templates: options.settings.mark_missing_templates = true; break;
            case opt_red_links: options.settings.red_links = true; break;
            case opt_no_builtin_citations: options.settings.builtin_citations = false; break;
            case opt_infoboxes_only: options.settings.infoboxes_only = true; break;
            case opt_dump:
                parsed.dump.input = non_empty(optarg, "dump");
                parsed.has_dump = true;
                break;
            case opt_jsonl: parsed.dump.jsonl = non_empty(optarg, "jsonl"); break;
            case opt_ns:
                parsed.dump.all_namespaces = std::strcmp(optarg, "all") == 0;
                if (!parsed.dump.all_namespaces) parsed.dump.namespaces = parse_namespaces(optarg);
                break;
            case opt_skip_redirects: parsed.dump.skip_redirects = true; break;
            case opt_limit: parsed.dump.limit = parse_limit(optarg); break;
            case opt_all_revisions: parsed.dump.all_revisions = true; break;
            case opt_index: parsed.dump.index = non_empty(optarg, "index"); break;
            case opt_streams: parsed.dump.streams = parse_streams(optarg); break;
            case opt_max_page_bytes: parsed.dump.max_page_bytes = parse_page_bytes(optarg); break;
            default: refused(result, argv[optind - 1], table);
        }
    }
    for (int i = optind; i < argc; ++i) options.files.push_back(argv[i]);
    if (help) print_and_exit(k_usage);
    if (version)
        print_and_exit(std::string("wtcore ") + WTCORE_TOOL_VERSION +
                       "\nlibveltrane-wikitext-core " + wtcore_version() +
                       "\nlibveltrane-wikitext-page " + wtpage_version() + "\n");
    options.settings.mode = parsed.mode.value_or(Mode::html);
    check_templates(parsed);
    options.jobs = jobs ? jobs : cpu_count();
    if (parsed.has_dump)
        check_dump(parsed);
    else
        check_files(parsed);
    return std::move(parsed.options);
}

}  // namespace wtcore_tool
