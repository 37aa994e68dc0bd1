// block_wrap_test.cpp - the paragraphs the wiki's repair puts around inline content that a
// block-tag line leaves directly in the page or a quotation, on the line's HTML as the renderer
// writes it.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "unit_support.h"
#include "wt_block_wrap.h"
#include "wt_html_tags.h"

namespace {

using wt_unit::owned_buf;

struct wrap_case {
    const char *html;
    int open_before;
    bool in_quotation;
    bool wrapper_open;  // before
    const char *expected;
    bool left_open;  // after
};

// GoogleTest would print the struct as raw bytes, its padding included.
void PrintTo(const wrap_case &c, std::ostream *os) { *os << c.html; }

class BlockWrap : public testing::TestWithParam<wrap_case> {};

TEST_P(BlockWrap, WrapsBareInlineContent) {
    const wrap_case &c = GetParam();
    owned_buf out;
    bool open = c.wrapper_open;
    std::string html = c.html;
    wrap_bare_inline(html.data(), html.size(), c.open_before, c.in_quotation, &open, out.get());
    EXPECT_EQ(out.str(), c.expected);
    EXPECT_EQ(open, c.left_open);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, BlockWrap,
    testing::Values(
        wrap_case{"a <div>b</div> c", 0, false, false, "<p>a </p><div>b</div><p> c", true},
        wrap_case{"more<div></div>", 0, false, true, "more</p><div></div>", false},
        wrap_case{" <div>x</div> ", 0, false, false, " <div>x</div> ", false},
        wrap_case{"<blockquote>q <i>i</i></blockquote>", 0, false, false,
                  "<blockquote><p>q <i>i</i></p></blockquote>", false},
        // An inline element that holds a block leaves the paragraph, which goes when empty.
        wrap_case{"<span><div>x</div></span>", 0, false, false, "<span><div>x</div></span>", false},
        wrap_case{"t<span>s<div>x</div></span>", 0, false, false,
                  "<p>t</p><span>s<div>x</div></span>", false},
        // Left open at the line's end: the paragraph ends before the open element.
        wrap_case{"a <b>b", 0, false, false, "<p>a </p><b>b", false},
        // Inside a quotation of an earlier line, and after it closes (its holder unknown).
        wrap_case{"x</blockquote>y", 1, true, false, "<p>x</p></blockquote><p>y", true},
        wrap_case{"x</div>", 1, false, false, "x</div>", false},
        wrap_case{"<br /><hr />", 0, false, false, "<p><br /></p><hr />", false},
        // Bytes the renderer never writes still end cleanly.
        wrap_case{"<", 0, false, false, "<", false},
        wrap_case{"<!-- x", 0, false, false, "<!-- x", false},
        wrap_case{"a<", 0, false, false, "<p>a</p><", false}));

}  // namespace

// What a line's tags do to paragraphs: each tag counts (a later one as much as the first), names
// in any case, and only what the sanitizer lets through as a tag.
struct block_tags_case {
    const char *line;
    bool opens;
    bool closes;
};

void PrintTo(const block_tags_case &c, std::ostream *os) { *os << c.line; }

class BlockTags : public testing::TestWithParam<block_tags_case> {};

TEST_P(BlockTags, OpensAndCloses) {
    const block_tags_case &c = GetParam();
    block_tags_in_line found = find_block_tags(c.line, std::strlen(c.line));
    EXPECT_EQ(found.opens, c.opens);
    EXPECT_EQ(found.closes, c.closes);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, BlockTags,
    testing::Values(block_tags_case{"plain text", false, false},
                    block_tags_case{"<TABLE>", true, false}, block_tags_case{"</p>", false, true},
                    block_tags_case{"a <b>b</b> <Div>", false, true},
                    // Both found: the tags after them cannot change the answer.
                    block_tags_case{"</td><td>x</td><ul>", true, true},
                    block_tags_case{"x <span>y</span> <td> z <li>", true, true},
                    block_tags_case{"<table> x </P>", true, true},
                    block_tags_case{"<nowiki><table></nowiki> <hr>", false, true},
                    block_tags_case{"<nowiki> <table>", true, false},
                    block_tags_case{"<div|> <div <b>", false, false},
                    block_tags_case{"<pres> <tablex> <p", false, false},
                    block_tags_case{"<", false, false}));
