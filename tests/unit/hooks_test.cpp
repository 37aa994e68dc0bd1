// The renderer's hooks: each is called where its construct is written, with the wikitext's slice,
// and what it writes stands in the renderer's place; without them the output is the renderer's.
#include <string>
#include <vector>

#include "unit_support.h"
#include "wt_hooks.h"

namespace {

using wt_unit::owned_buf;

// Writes each construct as a tag naming what it was given, and records the calls.
struct recorder {
    bool take = true;  // false: every hook declines
    std::vector<std::string> calls;
};

recorder *as_recorder(void *context) { return static_cast<recorder *>(context); }

int write_tagged(void *context, const char *kind, const char *p, uint64_t n, wt_buf *out) {
    recorder *r = as_recorder(context);
    std::string call = std::string(kind) + ":" + std::string(p, n);
    r->calls.push_back(call);
    return r->take && wt_buf_append_str(out, ("{" + call + "}").c_str());
}

int internal_href(void *c, const char *p, uint64_t n, wt_buf *out) {
    return write_tagged(c, "internal", p, n, out);
}
int external_href(void *c, const char *p, uint64_t n, wt_buf *out) {
    return write_tagged(c, "external", p, n, out);
}
int heading_id(void *c, const char *p, uint64_t n, wt_buf *out) {
    return write_tagged(c, "heading", p, n, out);
}

// Markers read "\x7F" digit(s) "\x7F"; "\x7F" 'B' "\x7F" is a block's.
uint64_t marker_length(const char *p, uint64_t n) {
    uint64_t end = 1;
    while (end < n && p[end] != k_hook_marker_byte) ++end;
    return end < n ? end + 1 : 0;
}

int is_block_marker(void *c, const char *line, uint64_t n) {
    return as_recorder(c)->take && n == 3 && line[1] == 'B' && line[2] == k_hook_marker_byte;
}

uint64_t marker(void *c, const char *p, uint64_t n, int link_depth, wt_buf *out) {
    recorder *r = as_recorder(c);
    uint64_t length = marker_length(p, n);
    if (length == 0) return 0;
    std::string call =
        "marker:" + std::string(p + 1, length - 2) + "@" + std::to_string(link_depth);
    r->calls.push_back(call);
    if (!r->take) return 0;
    wt_buf_append_str(out, ("{" + call + "}").c_str());
    return length;
}

int links_closed(void *c, wt_buf *out) {
    as_recorder(c)->calls.push_back("closed");
    return !as_recorder(c)->take || wt_buf_append_str(out, "{closed}");
}

render_hooks hooks_for(recorder *r) {
    return {r,      internal_href, external_href, heading_id, is_block_marker,
            marker, links_closed,  nullptr};
}

std::string render(const std::string &text, const render_hooks *hooks) {
    owned_buf out;
    EXPECT_EQ(wt_render_hooked(text.data(), text.size(), rule_set::wiki, hooks, out.get()), 1);
    return out.str();
}

struct hook_case {
    const char *name;
    std::string text;
    std::string html;
    std::vector<std::string> calls;
};

// GoogleTest would otherwise print a case's raw bytes, padding included.
void PrintTo(const hook_case &c, std::ostream *os) { *os << c.name; }

// A marker as the hooks read it.
std::string m(const char *inside) { return wt_unit::cat("\x7F", inside, "\x7F"); }

std::vector<hook_case> hook_cases() {
    return {
        {"InternalLink",
         "[[ Page name | label ]]",
         "<p><a href=\"{internal:Page name}\">label</a>{closed}</p>\n",
         {"internal:Page name", "closed"}},
        {"SectionLink",
         "[[#Top]]",
         "<p><a href=\"{internal:#Top}\">#Top</a>{closed}</p>\n",
         {"internal:#Top", "closed"}},
        {"BracketedExternal",
         "[http://a.example/?x=1&y label]",
         "<p><a href=\"{external:http://a.example/?x=1&y}\" class=\"external text\" "
         "rel=\"nofollow\">label</a>{closed}</p>\n",
         {"external:http://a.example/?x=1&y", "closed"}},
        {"BareUrl",
         "see https://b.example/p",
         "<p>see <a href=\"{external:https://b.example/p}\" class=\"external free\" "
         "rel=\"nofollow\">https://b.example/p</a>{closed}</p>\n",
         {"external:https://b.example/p", "closed"}},
        // The wiki's heading id is asked for the heading as rendered.
        {"Heading",
         "== Some ''text'' ==",
         "<h2 id=\"{heading:Some <i>text</i>}\">Some <i>text</i></h2>\n",
         {"heading:Some <i>text</i>"}},
        {"MarkerInText", "a " + m("1") + " b", "<p>a {marker:1@0} b</p>\n", {"marker:1@0"}},
        // The depth tells a marker in a label from one beside it; only the outermost link's end
        // is reported. An internal link's label links no URL: the brackets stay text.
        {"MarkerInLabels",
         "[[P|x " + m("1") + " [http://e.example y " + m("2") + "] z]] " + m("3"),
         "<p><a href=\"{internal:P}\">x {marker:1@1} [http://e.example y {marker:2@1}] z</a>"
         "{closed} {marker:3@0}</p>\n",
         {"internal:P", "marker:1@1", "marker:2@1", "closed", "marker:3@0"}},
        {"MarkerInHeadingAndList",
         "== H " + m("4") + " ==\n* i " + m("5"),
         "<h2 id=\"{heading:H {marker:4@0}}\">H {marker:4@0}</h2>\n<ul><li>i "
         "{marker:5@0}</li></ul>\n",
         {"marker:4@0", "heading:H {marker:4@0}", "marker:5@0"}},
        // A block's marker alone between blank lines (or the text's ends) stands in the
        // paragraph's place; beside a paragraph's line, or when the hook says it is no block's,
        // it is inline.
        {"BlockMarker",
         "text\n\n" + m("B") + "\n\nmore",
         "<p>text</p>\n{marker:B@0}\n<p>more</p>\n",
         {"marker:B@0"}},
        {"BlockMarkerEndsText",
         "* i\n" + m("B"),
         "<ul><li>i</li></ul>\n{marker:B@0}\n",
         {"marker:B@0"}},
        {"BlockMarkerAfterParagraphLine",
         "text\n" + m("B") + "\n\nmore",
         "<p>text\n{marker:B@0}</p>\n<p>more</p>\n",
         {"marker:B@0"}},
        {"BlockMarkerBeforeParagraphLine",
         m("B") + "\nmore",
         "<p>{marker:B@0}\nmore</p>\n",
         {"marker:B@0"}},
        {"InlineMarkerAlone", m("7"), "<p>{marker:7@0}</p>\n", {"marker:7@0"}},
        // An unfinished marker is text.
        {"UnfinishedMarker",
         "a \x7F"
         "9",
         "<p>a \x7F"
         "9</p>\n",
         {}},
    };
}

class Hooks : public testing::TestWithParam<hook_case> {};

TEST_P(Hooks, WriteInTheRenderersPlace) {
    const hook_case &c = GetParam();
    recorder r;
    render_hooks hooks = hooks_for(&r);
    EXPECT_EQ(render(c.text, &hooks), c.html);
    EXPECT_EQ(r.calls, c.calls);
}

// Hooks that decline, and no hooks at all, leave the renderer's output.
TEST_P(Hooks, DecliningLeavesTheRenderersOutput) {
    const hook_case &c = GetParam();
    recorder r;
    r.take = false;
    render_hooks hooks = hooks_for(&r);
    render_hooks empty = {};
    owned_buf plain;
    ASSERT_EQ(wt_render_html(c.text.c_str(), rule_set::wiki, plain.get()), 1);
    EXPECT_EQ(render(c.text, &hooks), plain.str());
    EXPECT_EQ(render(c.text, &empty), plain.str());
    EXPECT_EQ(render(c.text, nullptr), plain.str());
}

INSTANTIATE_TEST_SUITE_P(Each, Hooks, testing::ValuesIn(hook_cases()), wt_unit::by_name());

// A hook claiming more bytes than the slice holds is not believed.
uint64_t greedy_marker(void *, const char *, uint64_t available, int, wt_buf *) {
    return available + 1;
}

TEST(HooksMarker, ClaimBeyondTheSliceIsText) {
    render_hooks hooks = {};
    hooks.marker = greedy_marker;
    EXPECT_EQ(render("a \x7F", &hooks), "<p>a \x7F</p>\n");
}

int failing_close(void *, wt_buf *) { return 0; }

TEST(HooksFailure, AFailedHookFailsTheRender) {
    render_hooks hooks = {};
    hooks.links_closed = failing_close;
    owned_buf out;
    std::string text = "[[a]]";
    EXPECT_EQ(wt_render_hooked(text.data(), text.size(), rule_set::wiki, &hooks, out.get()), 0);
}

}  // namespace
