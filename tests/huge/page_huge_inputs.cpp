// page_huge_inputs.cpp - hostile and large pages through the page library: each renders (HTML
// and plain text; also as its template calls' JSON, and with its templates expanded), and its
// time per byte at 8n stays within three times that at n, beyond what a plain copy of the same
// bytes into a fresh block loses to the cache and the allocator. Every pass of the page library
// is meant to be linear; a pass that rescans per line or per construct shows
// here at once.
//
// A standalone program like wtcore_huge_inputs (release build, a quiet machine); exit status 1 on
// any failure. Usage: wtpage_huge_inputs
#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "hostile_names.h"
#include "wtpage.h"

namespace {

constexpr double k_linearity_bound = 3.0;
constexpr size_t k_small = size_t{1} << 20;

double now_seconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Best of three runs, each at least 20 ms of repeated calls.
double seconds_per_call(const std::function<void()> &call) {
    double best = 1e30;
    for (int round = 0; round < 3; ++round) {
        int calls = 0;
        double start = now_seconds();
        do {
            call();
            ++calls;
        } while (now_seconds() - start < 0.02);
        best = std::min(best, (now_seconds() - start) / calls);
    }
    return best;
}

std::string repeat(const std::string &unit, size_t n) {
    std::string s;
    s.reserve(n + unit.size());
    while (s.size() < n) s += unit;
    return s;
}

// What a page is put through: rendered, its template calls listed, or its templates expanded.
enum class mode { page, calls, expanded };

// Every template is "a{{{1|}}}", and calls the next one ("b") with its argument.
int lookup(void *, const char *name, size_t length, const char **wikitext, size_t *size) {
    if (length != 1) return 0;
    *wikitext = name[0] == 'A' ? "a{{{1|}}}{{b|{{{1|}}}}}" : "b";
    *size = std::strlen(*wikitext);
    return 1;
}

bool render(const std::string &doc, int format, mode how = mode::page) {
    wtpage_options options;
    wtpage_options_init(&options, sizeof options);
    options.format = format;
    options.image_url = "/i/{path}";
    if (how == mode::calls) options.flags = WTPAGE_TEMPLATES_JSON | WTPAGE_TEMPLATES_ONLY;
    if (how == mode::expanded) options.template_lookup = lookup;
    wtpage_result *r = wtpage_render(doc.data(), doc.size(), &options, nullptr);
    bool ok = r != nullptr && (r->metadata_length > 0 || r->templates_length > 0);
    wtpage_free(r);
    return ok;
}

// Every timed call starts from memory given back to the system, at both sizes: otherwise the
// allocator keeps the small case's blocks warm and the large case's not, and the ratio measures
// the allocator.
void fresh_copy(const std::string &bytes) {
    char *block = static_cast<char *>(std::malloc(bytes.size()));
    if (block == nullptr) return;
    std::memcpy(block, bytes.data(), bytes.size());
    asm volatile("" : : "r"(block) : "memory");
    std::free(block);
    malloc_trim(0);
}

void render_cold(const std::string &doc, mode how) {
    render(doc, WTPAGE_FORMAT_HTML, how);
    malloc_trim(0);
}

struct family {
    const char *name;
    std::function<std::string(size_t)> make;
};

const std::vector<family> k_families = {
    {"plain lines", [](size_t n) { return repeat("Some prose, nothing to remove.\n", n); }},
    {"headings", [](size_t n) { return repeat("==A==\n", n); }},
    {"nested templates", [](size_t n) { return repeat("{{a|", n / 2) + repeat("}}", n / 2); }},
    {"unclosed templates", [](size_t n) { return repeat("{{x|", n); }},
    {"template per line", [](size_t n) { return repeat("{{t|a=b|c}}\ntext\n", n); }},
    {"closing braces", [](size_t n) { return repeat("}}", n); }},
    {"deep braces", [](size_t n) { return repeat("{{{{{{", n / 2) + repeat("}", n / 2); }},
    {"nested tables", [](size_t n) { return repeat("{|\n", n); }},
    {"table rows", [](size_t n) { return "{|\n" + repeat("|-\n| a || b\n", n) + "|}\n"; }},
    {"cells on one line", [](size_t n) { return "{|\n|" + repeat(" a || class=x | b ||", n); }},
    {"cells among tags and unclosed nowikis",
     [](size_t n) { return "{|\n!" + repeat(" <b>x</b> a|b <nowiki> <i !! c", n); }},
    {"closed nested tables",
     [](size_t n) { return repeat("{|\n| a\n", n / 2) + repeat("|}\n", n / 2); }},
    {"unclosed references", [](size_t n) { return repeat("<ref>a", n); }},
    {"references and lists", [](size_t n) { return repeat("<ref>a</ref><references/>", n); }},
    {"citations",
     [](size_t n) { return repeat("<ref>{{cite web|last=l|title=t|url=http://a}}</ref>", n); }},
    {"named references", [](size_t n) { return repeat("x<ref name=a/>", n); }},
    {"follow-ups of one note",
     [](size_t n) { return "<ref name=a>x</ref>" + repeat("<ref follow=a>y</ref>", n); }},
    {"lists inside lists",
     [](size_t n) { return "<ref>a</ref>" + repeat("<references>", n) + "</references>"; }},
    {"misuse in a list",
     [](size_t n) {
         return "<ref name=a/>\n<references>" + repeat("<ref>x</ref><ref name=b>y</ref>", n) +
                "</references>";
     }},
    // Refs #tag builds hold refs numbered before them; the expansion's marks, forged or not.
    {"refs inside built refs", [](size_t n) { return repeat("{{#tag:ref|a<ref>b</ref>c}}", n); }},
    {"built refs nested",
     [](size_t n) { return repeat("{{#tag:ref|a", n / 12) + repeat("}}", n / 12); }},
    {"refs given inside written refs",
     [](size_t n) { return repeat("<ref>{{a|<ref>x</ref>}} {{#tag:ref|y}}</ref>", n); }},
    {"forged marks",
     [](size_t n) { return repeat("<ref\x04>a<ref\x03 name=x/><references\x04>", n); }},
    {"forged nested marks",
     [](size_t n) { return repeat("<ref\x04>a", n / 2) + repeat("</ref\x04>", n / 2); }},
    {"unclosed files", [](size_t n) { return repeat("[[File:a|", n); }},
    {"files with captions", [](size_t n) { return repeat("[[File:a|thumb|[[b]] c]]\n", n); }},
    {"files nested in captions",
     [](size_t n) { return repeat("[[File:a|thumb|x ", n) + repeat("]]", n); }},
    {"file options", [](size_t n) { return "[[File:a" + repeat("|thumb|200px|alt=a", n) + "]]"; }},
    {"galleries in galleries",
     [](size_t n) { return repeat("<gallery>\nA.jpg|", n) + "</gallery>"; }},
    {"gallery lines",
     [](size_t n) { return "<gallery>\n" + repeat("A.jpg|[[b]] c\n", n) + "</gallery>"; }},
    {"files in a gallery",
     [](size_t n) { return "<gallery>\nA.jpg|" + repeat("[[File:a|thumb|", n) + "</gallery>"; }},
    {"unclosed categories", [](size_t n) { return repeat("[[Category:a ", n); }},
    {"open brackets", [](size_t n) { return repeat("[[", n); }},
    {"closing brackets", [](size_t n) { return repeat("]]", n); }},
    {"open tags", [](size_t n) { return repeat("<math <div x", n); }},
    {"unclosed math", [](size_t n) { return repeat("<math>x", n); }},
    {"comment openers", [](size_t n) { return repeat("<!--", n); }},
    {"switches", [](size_t n) { return repeat("__NOTOC__ __X", n); }},
    {"switch lines", [](size_t n) { return repeat("a\n__NOTOC__\n", n); }},
    {"inclusion and code tags open to a far '>'",
     [](size_t n) { return repeat("<pre <noinclude <includeonly <nowiki ", n) + ">"; }},
    {"messages, special pages and zoned dates",
     [](size_t n) {
         return repeat("{{int:a|b}}{{#special:x}}{{#time:Y|2011-11-12 Europe/Paris}}", n);
     }},
    {"links with fragments", [](size_t n) { return repeat("[[a b#c d|e]] ", n); }},
    {"escaped page", [](size_t n) { return repeat("&lt;ref&gt;a&lt;/ref&gt; ", n); }},
    {"calls with parameters", [](size_t n) { return repeat("{{A|x=[[l|y]]|{{B}}|z}}\n", n); }},
    {"links left open in calls", [](size_t n) { return repeat("{{A|[[b|", n); }},
    {"references in calls", [](size_t n) { return repeat("{{A|<ref>{{B|", n); }},
    {"markers in links", [](size_t n) { return repeat("[[a|b<ref>c</ref>d]] ", n); }},
    // Markers the renderer's hooks write: all waiting for one link's end, in cells (each cell's
    // placeholders go once written), and in preformatted lines (left for the walk).
    {"markers in one label", [](size_t n) { return "[[a|" + repeat("b<ref>c</ref>", n) + "]]"; }},
    {"markers in cells",
     [](size_t n) { return "{|\n" + repeat("|<ref>a</ref> [[l|<ref>b</ref>]]\n", n) + "|}\n"; }},
    {"markers in preformatted lines", [](size_t n) { return repeat(" a<ref>b</ref>\n", n); }},
    {"spans taking a note's id",
     [](size_t n) { return "<ref>a</ref>" + repeat("<span id=cite_note-1>x</span>", n); }},
    // The wiki's inline rules: one line of apostrophe runs paired at its end, tags left open,
    // tags whose '>' lies past many '<', items, cells and block lines, references of every form.
    {"apostrophe runs on one line", [](size_t n) { return repeat("''a'''b ", n); }},
    {"unclosed wiki tags", [](size_t n) { return repeat("<div><font color=red><li><td>", n); }},
    {"tags open to a far '>'", [](size_t n) { return repeat("<div title=x <span ", n) + ">"; }},
    {"items and cells", [](size_t n) { return repeat("<ul><li>a<li>b</ul><table><tr><td>c", n); }},
    {"block tag lines", [](size_t n) { return repeat("<div>\na\n", n); }},
    {"tags joined over lines",
     [](size_t n) { return repeat("<span title=\"<nowiki>a</nowiki>\"\nclass=b>c <b\n", n); }},
    {"nowiki over lines and pre tags",
     [](size_t n) { return repeat("<nowiki>a\nb</nowiki><pre x ", n); }},
    {"character references",
     [](size_t n) {
         return repeat("&eacute;&#x1F4A9;&bogus;&#0;&CounterClockwiseContourIntegral", n);
     }},
    {"taken heading suffixes", wt_hostile::make_taken_heading_suffixes},
    // Names whose unkeyed hashes share their low bits (see hostile_names.h).
    {"colliding headings", wt_hostile::make_colliding_headings},
    {"colliding templates", wt_hostile::make_colliding_templates},
    {"colliding arguments", wt_hostile::make_colliding_arguments},
    {"colliding ref names", wt_hostile::make_colliding_ref_names},
    {"colliding ref groups", wt_hostile::make_colliding_groups},
    {"colliding categories", wt_hostile::make_colliding_categories},
};

}  // namespace

int main() {
    int failures = 0;
    const std::pair<mode, const char *> modes[] = {
        {mode::page, ""}, {mode::calls, " (calls)"}, {mode::expanded, " (expanded)"}};
    for (const auto &m : modes)
        for (const family &f : k_families) {
            const mode how = m.first;  // a plain variable: lambdas below capture it
            const std::string small = f.make(k_small), large = f.make(8 * k_small);
            std::string name = std::string(f.name) + m.second;
            if (!render(small, WTPAGE_FORMAT_HTML, how) ||
                !render(large, WTPAGE_FORMAT_TEXT, how)) {
                std::printf("FAIL %-33s no result\n", name.c_str());
                ++failures;
                continue;
            }
            double t1 = seconds_per_call([&] { render_cold(small, how); });
            double t8 = seconds_per_call([&] { render_cold(large, how); });
            // The page library writes its passes into fresh blocks, as a host's results are: so
            // does the copy it is compared with.
            double c1 = seconds_per_call([&] { fresh_copy(small); });
            double c8 = seconds_per_call([&] { fresh_copy(large); });
            double ratio =
                (t8 / static_cast<double>(large.size())) / (t1 / static_cast<double>(small.size()));
            double copy_ratio =
                (c8 / static_cast<double>(large.size())) / (c1 / static_cast<double>(small.size()));
            bool ok = ratio <= k_linearity_bound * std::max(1.0, copy_ratio);
            std::printf("%s %-33s %7.1f MB/s at n, time per byte at 8n / n %.2f (copy %.2f)\n",
                        ok ? "ok  " : "FAIL", name.c_str(),
                        static_cast<double>(small.size()) / t1 / 1e6, ratio, copy_ratio);
            failures += ok ? 0 : 1;
        }
    std::printf("page huge inputs: %d failed\n", failures);
    return failures == 0 ? 0 : 1;
}
