// wt_block_wrap.cpp - paragraphs around bare inline content on block-tag lines.
//
// The wiki puts no paragraph around a line with block-level tags, and its HTML repair then wraps
// whatever inline content stands directly in the page (or in a quotation) in one. The line's HTML
// is ours and balanced, so one walk over it with a stack of the elements it opens is enough.
#include <cstring>

#include "wt_block_wrap.h"
#include "wt_markers.h"
#include "wt_name_rows.h"
#include "wt_text.h"

namespace {

// What the repair makes of an element: inline ones join a paragraph, every other element is a
// block to it; metadata neither opens nor closes one; a void element holds nothing.
enum element_role : uint8_t {
    role_inline = 1,
    role_metadata = 2,
    role_void = 4,
    role_quotation = 8,
};

struct element_row {
    literal name;
    uint8_t roles;
};

constexpr const literal &row_name(const element_row &row) { return row.name; }

constexpr element_row k_element_rows[] = {
    {WT_LITERAL("a"), role_inline},
    {WT_LITERAL("abbr"), role_inline},
    {WT_LITERAL("acronym"), role_inline},
    {WT_LITERAL("applet"), role_inline},
    {WT_LITERAL("area"), role_void},
    {WT_LITERAL("audio"), role_inline},
    {WT_LITERAL("b"), role_inline},
    {WT_LITERAL("basefont"), role_inline},
    {WT_LITERAL("bdi"), role_inline},
    {WT_LITERAL("bdo"), role_inline},
    {WT_LITERAL("big"), role_inline},
    {WT_LITERAL("blockquote"), role_quotation},
    {WT_LITERAL("br"), role_inline | role_void},
    {WT_LITERAL("button"), role_inline},
    {WT_LITERAL("cite"), role_inline},
    {WT_LITERAL("code"), role_inline},
    {WT_LITERAL("col"), role_void},
    {WT_LITERAL("data"), role_inline},
    {WT_LITERAL("del"), role_inline},
    {WT_LITERAL("dfn"), role_inline},
    {WT_LITERAL("em"), role_inline},
    {WT_LITERAL("embed"), role_void},
    {WT_LITERAL("font"), role_inline},
    {WT_LITERAL("hr"), role_void},
    {WT_LITERAL("i"), role_inline},
    {WT_LITERAL("iframe"), role_inline},
    {WT_LITERAL("img"), role_inline | role_void},
    {WT_LITERAL("input"), role_inline | role_void},
    {WT_LITERAL("ins"), role_inline},
    {WT_LITERAL("kbd"), role_inline},
    {WT_LITERAL("label"), role_inline},
    {WT_LITERAL("legend"), role_inline},
    {WT_LITERAL("link"), role_metadata | role_void},
    {WT_LITERAL("map"), role_inline},
    {WT_LITERAL("mark"), role_inline},
    {WT_LITERAL("meta"), role_metadata | role_void},
    {WT_LITERAL("object"), role_inline},
    {WT_LITERAL("param"), role_inline},
    {WT_LITERAL("q"), role_inline},
    {WT_LITERAL("rb"), role_inline},
    {WT_LITERAL("rbc"), role_inline},
    {WT_LITERAL("rp"), role_inline},
    {WT_LITERAL("rt"), role_inline},
    {WT_LITERAL("rtc"), role_inline},
    {WT_LITERAL("ruby"), role_inline},
    {WT_LITERAL("s"), role_inline},
    {WT_LITERAL("samp"), role_inline},
    {WT_LITERAL("script"), role_metadata},
    {WT_LITERAL("select"), role_inline},
    {WT_LITERAL("small"), role_inline},
    {WT_LITERAL("source"), role_void},
    {WT_LITERAL("span"), role_inline},
    {WT_LITERAL("strike"), role_inline},
    {WT_LITERAL("strong"), role_inline},
    {WT_LITERAL("style"), role_metadata},
    {WT_LITERAL("sub"), role_inline},
    {WT_LITERAL("sup"), role_inline},
    {WT_LITERAL("textarea"), role_inline},
    {WT_LITERAL("time"), role_inline},
    {WT_LITERAL("track"), role_void},
    {WT_LITERAL("tt"), role_inline},
    {WT_LITERAL("u"), role_inline},
    {WT_LITERAL("var"), role_inline},
    {WT_LITERAL("video"), role_inline},
    {WT_LITERAL("wbr"), role_void},
};
static_assert(rows_sorted_by_first_letter(k_element_rows),
              "roles_of reads the rows by their first letter");
constexpr first_letter_index k_element_index = index_by_first_letter(k_element_rows);

// The roles of the element named name[0, length); none for a block.
uint8_t roles_of(const char *name, uint64_t length) {
    int row = find_row_folded(k_element_rows, k_element_index, name, length);
    return row >= 0 ? k_element_rows[row].roles : 0;
}

enum class element_kind : uint8_t { inline_element, block, quotation };

constexpr int k_max_tracked = 64;

struct wrap_walk {
    wt_buf *out;
    element_kind kinds[k_max_tracked];
    uint64_t starts[k_max_tracked];      // where each element's opening tag starts in out
    bool opened_wrapper[k_max_tracked];  // the paragraph was opened for this element
    int depth;
    int open_before;         // elements of earlier lines around the line, still open
    bool in_quotation;       // the innermost of them is a quotation
    int wrapper_depth;       // the depth the open paragraph stands at, or -1
    uint64_t wrapper_start;  // where its "<p>" starts in out
};

// Whether inline content at the current depth needs a paragraph: directly in the page or in a
// quotation.
bool wants_wrapper(const wrap_walk *w) {
    if (w->depth == 0) return w->open_before == 0 || w->in_quotation;
    return w->depth <= k_max_tracked && w->kinds[w->depth - 1] == element_kind::quotation;
}

void open_wrapper(wrap_walk *w) {
    w->wrapper_start = w->out->length;
    wt_buf_append_str(w->out, "<p>");
    w->wrapper_depth = w->depth;
}

// A block inside the inline elements the paragraph holds: the paragraph ends before the
// outermost of them, which then stands where the paragraph stood (gone when it held nothing
// else).
void end_wrapper_before_open_inline(wrap_walk *w) {
    int outer = w->wrapper_depth;
    if (outer >= k_max_tracked) return;
    uint64_t at = w->starts[outer];
    wt_buf *out = w->out;
    w->wrapper_depth = -1;
    if (out->failed || out->data == nullptr || at > out->length) return;
    if (w->opened_wrapper[outer]) {
        // "<p>" directly before the element: taken out.
        uint64_t p = w->wrapper_start;
        std::memmove(out->data + p, out->data + p + 3, out->length - p - 3);
        wt_buf_truncate(out, out->length - 3);
        for (int i = outer; i < w->depth && i < k_max_tracked; ++i) w->starts[i] -= 3;
        return;
    }
    if (!wt_buf_ensure(out, 4)) return;
    std::memmove(out->data + at + 4, out->data + at, out->length - at);
    std::memcpy(out->data + at, "</p>", 4);
    out->length += 4;
    out->data[out->length] = '\0';
    for (int i = outer; i < w->depth && i < k_max_tracked; ++i) w->starts[i] += 4;
}

void close_wrapper_here(wrap_walk *w) {
    if (w->wrapper_depth == w->depth) {
        wt_buf_append_str(w->out, "</p>");
        w->wrapper_depth = -1;
    } else if (w->wrapper_depth >= 0 && w->wrapper_depth < w->depth) {
        end_wrapper_before_open_inline(w);
    }
}

void push(wrap_walk *w, element_kind kind, uint64_t start, bool opened) {
    if (w->depth < k_max_tracked) {
        w->kinds[w->depth] = kind;
        w->starts[w->depth] = start;
        w->opened_wrapper[w->depth] = opened;
    }
    ++w->depth;
}

}  // namespace

bool is_void_element(const char *name, uint64_t length) {
    return (roles_of(name, length) & role_void) != 0;
}

void wrap_bare_inline(const char *html, uint64_t length, int open_before, bool in_quotation,
                      bool *wrapper_open, wt_buf *out) {
    // The element records are written as elements open and read only below the depth: left
    // unset, as a line's walk starts many times a page.
    wrap_walk w;
    w.depth = 0;
    w.wrapper_start = 0;
    w.out = out;
    w.open_before = open_before;
    w.in_quotation = in_quotation;
    w.wrapper_depth = *wrapper_open ? 0 : -1;
    uint64_t i = 0;
    while (i < length) {
        if (html[i] != '<') {
            const void *lt = std::memchr(html + i, '<', length - i);
            uint64_t end = lt != nullptr
                               ? static_cast<uint64_t>(static_cast<const char *>(lt) - html)
                               : length;
            bool blank = true;
            for (uint64_t k = i; k < end && blank; ++k) blank = is_wiki_space(html[k]);
            if (!blank && wants_wrapper(&w) && w.wrapper_depth != w.depth) open_wrapper(&w);
            wt_buf_append(out, html + i, end - i);
            i = end;
            continue;
        }
        uint64_t end;
        if (length - i >= 4 && std::memcmp(html + i, "<!--", 4) == 0) {
            const void *close =
                length - i >= 7 ? memmem(html + i + 4, length - i - 4, "-->", 3) : nullptr;
            end = close != nullptr
                      ? static_cast<uint64_t>(static_cast<const char *>(close) - html) + 3
                      : length;
            wt_buf_append(out, html + i, end - i);
            i = end;
            continue;
        }
        const void *gt = std::memchr(html + i, '>', length - i);
        end = gt != nullptr ? static_cast<uint64_t>(static_cast<const char *>(gt) - html) + 1
                            : length;
        bool closing = i + 1 < length && html[i + 1] == '/';
        uint64_t name = i + (closing ? 2 : 1);
        uint64_t name_end = name;
        while (name_end < end && html[name_end] != ' ' && html[name_end] != '>' &&
               html[name_end] != '/' && !is_wiki_space(html[name_end]))
            ++name_end;
        const char *tag = html + name;
        uint64_t tag_length = name_end - name;
        if (closing) {
            if (w.wrapper_depth == w.depth) close_wrapper_here(&w);
            if (w.depth > 0) {
                --w.depth;
            } else if (w.open_before > 0) {
                // An element of an earlier line ends: what held it is known only in the page.
                --w.open_before;
                w.in_quotation = false;
            }
            wt_buf_append(out, html + i, end - i);
        } else if (uint8_t roles = roles_of(tag, tag_length); (roles & role_metadata) != 0) {
            wt_buf_append(out, html + i, end - i);
        } else {
            bool leaf = (roles & role_void) != 0 || (end - i >= 3 && html[end - 2] == '/');
            bool opened = false;
            element_kind kind;
            if ((roles & role_inline) != 0) {
                kind = element_kind::inline_element;
                if (wants_wrapper(&w) && w.wrapper_depth != w.depth) {
                    open_wrapper(&w);
                    opened = true;
                }
            } else {
                kind =
                    (roles & role_quotation) != 0 ? element_kind::quotation : element_kind::block;
                close_wrapper_here(&w);
            }
            uint64_t start = out->length;
            wt_buf_append(out, html + i, end - i);
            if (!leaf) push(&w, kind, start, opened);
        }
        i = end;
    }
    // What the line leaves open stays open; a paragraph can only wait for the next line where
    // nothing is open inside it and it stands in the page or in a quotation: the quotation's
    // lines are one run of text, as in the page.
    if (w.wrapper_depth >= 0 && w.wrapper_depth < w.depth) end_wrapper_before_open_inline(&w);
    bool keep = w.wrapper_depth >= 0 && w.wrapper_depth == w.depth && wants_wrapper(&w);
    if (!keep && w.wrapper_depth >= 0) close_wrapper_here(&w);
    *wrapper_open = keep;
}

void close_block_wrapper(bool *wrapper_open, wt_buf *out) {
    if (!*wrapper_open) return;
    // The line feed that ended its last line goes after it, as after a paragraph of lines.
    bool line_end = out->length != 0 && out->data != nullptr && out->data[out->length - 1] == '\n';
    if (line_end) wt_buf_truncate(out, out->length - 1);
    wt_buf_append_str(out, line_end ? "</p>\n" : "</p>");
    *wrapper_open = false;
}

void mark_if_empty(wt_buf *out, uint64_t content_start) {
    if (out->failed || out->data == nullptr || content_start == 0 || content_start > out->length ||
        out->data[content_start - 1] != '>')
        return;
    for (uint64_t i = content_start; i < out->length; ++i)
        if (!is_wiki_space(out->data[i])) return;
    // Only white space follows the tag: moving it is bounded by that run.
    constexpr literal k_class = WT_LITERAL(" class=\"mw-empty-elt\"");
    uint64_t tail = out->length - content_start + 1;  // the '>' and the white space
    if (!wt_buf_ensure(out, k_class.length)) return;
    char *at = out->data + content_start - 1;
    std::memmove(at + k_class.length, at, tail);
    std::memcpy(at, k_class.text, k_class.length);
    out->length += k_class.length;
    out->data[out->length] = '\0';
}
