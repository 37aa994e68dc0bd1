// wt_blocks.cpp - the block renderer: the main loop of an HTML conversion.
//
// At most one thing is open at a time (a paragraph, a preformatted block, or list levels); every
// line closes what it does not continue.
#include <cstring>

#include "wt_block_wrap.h"
#include "wt_formatting.h"
#include "wt_hooks.h"
#include "wt_html_tags.h"
#include "wt_parser.h"
#include "wt_parser_internal.h"
#include "wt_text.h"

namespace {

// What a blank line leaves for the next line under the wiki's rules: a paragraph to open, or
// the open one to close and another to open. A second blank line writes it with a line break.
enum class pending_paragraph : uint8_t { none, open, reopen };

struct conversion {
    wt_buf *out;
    bool paragraph_open;
    uint64_t paragraph_start;  // where the open paragraph's content starts in out
    tag_scope paragraph_tags;  // a paragraph is one scope across all its lines
    bool preformatted_open;
    tag_scope preformatted_tags;  // the wiki's indented block renders markup: one scope too
    list_stack lists;
    render_run run;    // the rules, and unlabelled external links numbered across the document
    const char *text;  // the document, and where its next line starts
    uint64_t length;
    uint64_t next;
    // Wiki rules: lines with block-level tags stand outside paragraphs, in one scope that lasts
    // the document; after a line that opens a block and closes none, the lines that follow do too.
    tag_scope block_tags;
    bool in_block_element;
    bool in_blockquote;  // no indented block inside a quotation
    pending_paragraph pending;
    int blanks_after_marker;  // of the blank lines the page set after its last block, still to come
    bool block_marker_ahead;  // a blank line before a block of the page's was passed over
    bool after_heading;       // only blank lines since a heading: the wiki's heading takes them
    bool wrapper_open;        // a paragraph around bare inline content of block-tag lines
    // Formatting tags a paragraph left open, which the wiki's repair opens again in the next
    // paragraph of the run, until one closes them.
    carried_formatting carried;
    wt_buf line_html;  // a block-tag line's HTML before its bare content is wrapped
};

// Whether the line after the current one is blank or missing: a caller's block stands between
// blank lines, as a paragraph of its own.
bool next_line_is_blank(const conversion *c) {
    uint64_t pos = c->next;
    const char *line;
    uint64_t length;
    if (!next_line(c->text, c->length, &pos, &line, &length)) return true;
    trim_both(&line, &length);
    return length == 0;
}

void open_paragraph(conversion *c) {
    close_block_wrapper(&c->wrapper_open, c->out);
    wt_buf_append_str(c->out, "<p>");
    c->paragraph_start = c->out->length;
    c->paragraph_open = true;
    reopen_formatting(&c->carried, &c->paragraph_tags, c->out);
}

void close_paragraph(conversion *c) {
    if (!c->paragraph_open) return;
    if (c->run.rules == rule_set::wiki) carry_formatting(&c->paragraph_tags, &c->carried);
    close_tag_scope(&c->paragraph_tags, c->out);
    // Under the wiki's rules a paragraph of nothing but white space is marked as empty.
    if (c->run.rules == rule_set::wiki) mark_if_empty(c->out, c->paragraph_start);
    wt_buf_append_str(c->out, "</p>\n");
    c->paragraph_open = false;
}

void close_preformatted(conversion *c) {
    if (!c->preformatted_open) return;
    close_tag_scope(&c->preformatted_tags, c->out);
    wt_buf_append_str(c->out, "</pre>\n");
    c->preformatted_open = false;
}

void close_lists(conversion *c) { close_all_lists(&c->lists, c->out); }

void close_everything(conversion *c) {
    if (c->run.rules == rule_set::wiki) close_paragraph_element(&c->block_tags, c->out);
    close_block_wrapper(&c->wrapper_open, c->out);
    close_paragraph(c);
    c->carried.count = 0;
    close_preformatted(c);
    close_lists(c);
}

bool is_horizontal_rule(const char *trimmed, uint64_t length) {
    if (length <= 3) return false;
    for (uint64_t i = 0; i < length; ++i)
        if (trimmed[i] != '-') return false;
    return true;
}

void render_heading(conversion *c, const heading_line &heading) {
    wt_buf *out = c->out;
    wt_buf_append_str(out, "<h");
    wt_buf_append_uint(out, heading.level);
    wt_buf_append_str(out, " id=\"");
    if (rules_of(&c->run) == rule_set::wiki) {
        wt_buf html = {};
        parse_inline_internal(heading.text, heading.text_length, &html, &c->run);
        // The wiki names a section by what it shows: the id comes from the rendered heading.
        if (!hook_heading_id(&c->run, html.data, html.length, out))
            generate_anchor(heading.text, heading.text_length, out);
        wt_buf_append_str(out, "\">");
        // Text directly in a quotation inside the heading stands in a paragraph, as anywhere.
        bool no_paragraph = false;
        wrap_bare_inline(html.data, html.length, 1, false, &no_paragraph, out);
        if (html.failed) out->failed = 1;
        wt_buf_free(&html);
    } else {
        if (!hook_heading_id(&c->run, heading.text, heading.text_length, out))
            generate_anchor(heading.text, heading.text_length, out);  // never '"', '&', '<' or '>'
        wt_buf_append_str(out, "\">");
        parse_inline_internal(heading.text, heading.text_length, out, &c->run);
    }
    wt_buf_append_str(out, "</h");
    wt_buf_append_uint(out, heading.level);
    wt_buf_append_str(out, ">\n");
}

// Where the line leaves the wiki's quotation: open when its last <blockquote> tag opens one.
void follow_blockquotes(conversion *c, const char *line, uint64_t length) {
    constexpr literal k_name = WT_LITERAL("blockquote");
    for (uint64_t p = 0; p < length; ++p) {
        const void *lt = std::memchr(line + p, '<', length - p);
        if (lt == nullptr) break;
        p = static_cast<uint64_t>(static_cast<const char *>(lt) - line);
        uint64_t i = p + 1;
        bool closing = i < length && line[i] == '/';
        if (closing) ++i;
        if (length - i <= k_name.length) continue;
        if (!equal_folded(line + i, k_name.text, k_name.length)) continue;
        char after = line[i + k_name.length];
        if (after == '>' || is_wiki_space(after)) c->in_blockquote = !closing;
    }
}

// Whether the innermost element the block scope holds open is a <blockquote>.
bool innermost_is_quotation(conversion *c) {
    const tag_scope &scope = c->block_tags;
    if (scope.depth == 0 || scope.open[scope.depth - 1] < k_wiki_tag_base) return false;
    constexpr literal k_closer = WT_LITERAL("</blockquote>");
    wt_buf_reset(&c->line_html);
    write_wiki_closing_tag(scope.open[scope.depth - 1], &c->line_html);
    return c->line_html.length == k_closer.length &&
           std::memcmp(c->line_html.data, k_closer.text, k_closer.length) == 0;
}

// A line with block-level tags, or one inside the block such a line opened: written outside
// paragraphs. Returns false for a line that is neither.
bool render_block_tag_line(conversion *c, const char *line, uint64_t length) {
    block_tags_in_line tags = find_block_tags(line, length);
    if (!tags.opens && !tags.closes && !c->in_block_element) return false;
    if (tags.opens || tags.closes) {
        c->pending = pending_paragraph::none;
        close_paragraph(c);
        c->carried.count = 0;
        close_preformatted(c);
        follow_blockquotes(c, line, length);
    }
    // What the line leaves bare in the page or a quotation is wrapped.
    int open_before = c->block_tags.depth;
    bool in_quotation = innermost_is_quotation(c);
    wt_buf_reset(&c->line_html);
    render_inline_in_scope(line, length, &c->line_html, &c->run, &c->block_tags);
    if (c->line_html.failed) c->out->failed = 1;
    wrap_bare_inline(c->line_html.data, c->line_html.length, open_before, in_quotation,
                     &c->wrapper_open, c->out);
    wt_buf_append_char(c->out, '\n');
    if (tags.opens || tags.closes) c->in_block_element = !tags.closes;
    return true;
}

// A line of text under the wiki's rules: a blank line only records what the next line opens
// (two in a row leave an empty line's break), an indented line is preformatted outside
// quotations, the rest joins or opens a paragraph.
void render_wiki_text_line(conversion *c, const char *line, uint64_t length, bool blank) {
    if (line[0] == ' ' && (c->preformatted_open || !blank) && !c->in_blockquote) {
        c->pending = pending_paragraph::none;
        close_block_wrapper(&c->wrapper_open, c->out);
        close_paragraph(c);
        c->carried.count = 0;
        if (!c->preformatted_open) close_paragraph_element(&c->block_tags, c->out);
        wt_buf_append_str(c->out, c->preformatted_open ? "\n" : "<pre>");
        c->preformatted_open = true;
        render_inline_in_scope(line + 1, length - 1, c->out, &c->run, &c->preformatted_tags);
        return;
    }
    if (blank) {
        if (c->pending != pending_paragraph::none) {
            if (c->pending == pending_paragraph::reopen) close_paragraph(c);
            open_paragraph(c);
            wt_buf_append_str(c->out, "<br />");
            c->pending = pending_paragraph::none;
        } else if (!c->paragraph_open) {
            close_preformatted(c);
            c->pending = pending_paragraph::open;
        } else {
            c->pending = pending_paragraph::reopen;
        }
        return;
    }
    close_preformatted(c);
    if (c->pending == pending_paragraph::reopen) close_paragraph(c);
    c->pending = pending_paragraph::none;
    if (c->paragraph_open)
        wt_buf_append_char(c->out, '\n');
    else
        open_paragraph(c);
    render_inline_in_scope(line, length, c->out, &c->run, &c->paragraph_tags);
}

// The page writes each block it renders (a table, a list of notes) on a line of its own with two
// line feeds either side: the blank lines that makes are no paragraphs' breaks.
constexpr int k_blank_lines_around_marker = 2;

bool is_blank_line(const char *line, uint64_t length) {
    trim_both(&line, &length);
    return length == 0;
}

// Whether the blank line just read is one of those before a block of the page's (a marker alone
// between blank lines).
bool is_blank_before_block_marker(const conversion *c) {
    uint64_t pos = c->next;
    const char *line;
    uint64_t length;
    for (int i = 0; i < k_blank_lines_around_marker; ++i) {
        if (!next_line(c->text, c->length, &pos, &line, &length)) return false;
        if (hook_is_block_marker(&c->run, line, length))
            return !next_line(c->text, c->length, &pos, &line, &length) ||
                   is_blank_line(line, length);
        if (!is_blank_line(line, length)) return false;
    }
    return false;
}

void render_line(conversion *c, const char *line, uint64_t length) {
    const char *trimmed = line;
    uint64_t trimmed_length = length;
    trim_both(&trimmed, &trimmed_length);
    bool wiki = c->run.rules == rule_set::wiki;
    int blanks_after_marker = c->blanks_after_marker;
    c->blanks_after_marker = 0;
    bool block_marker_ahead = c->block_marker_ahead;
    c->block_marker_ahead = false;
    bool after_heading = c->after_heading && trimmed_length == 0;
    c->after_heading = after_heading;
    if (trimmed_length == 0 && !wiki) {
        close_everything(c);
        return;
    }
    if (is_horizontal_rule(trimmed, trimmed_length)) {
        close_everything(c);
        c->pending = pending_paragraph::none;
        c->in_block_element = false;
        wt_buf_append_str(c->out, "<hr />\n");
        return;
    }
    if (wiki && length > 4 && std::memcmp(line, "----", 4) == 0) {
        // The wiki's rule takes the dashes at the start of a line and leaves the rest of it, which
        // then stands beside a block tag.
        uint64_t rest = 4;
        while (rest < length && line[rest] == '-') ++rest;
        wt_buf ruled = {};
        wt_buf_append_str(&ruled, "<hr />");
        wt_buf_append(&ruled, line + rest, length - rest);
        if (ruled.failed) c->out->failed = 1;
        close_everything(c);
        c->pending = pending_paragraph::none;
        c->in_block_element = false;
        render_block_tag_line(c, wt_buf_cstring(&ruled), ruled.length);
        wt_buf_free(&ruled);
        return;
    }
    heading_line heading;
    if (parse_heading_line(line, length, &heading, c->run.rules)) {
        close_everything(c);
        c->pending = pending_paragraph::none;
        c->in_block_element = false;
        c->after_heading = true;
        render_heading(c, heading);
        return;
    }
    char first = length != 0 ? line[0] : '\0';
    if (first == '*' || first == '#' || first == ';' || first == ':') {
        c->pending = pending_paragraph::none;
        close_block_wrapper(&c->wrapper_open, c->out);
        close_paragraph(c);
        c->carried.count = 0;
        close_preformatted(c);
        // A list ends a paragraph a <p> tag opened, as HTML reads the tags.
        if (wiki) close_paragraph_element(&c->block_tags, c->out);
        render_list_line(line, length, &c->lists, c->out, &c->run);
        return;
    }
    close_lists(c);
    if (wiki) {
        if (trimmed_length == 0) {
            if (after_heading) return;
            if (blanks_after_marker > 0) {
                c->blanks_after_marker = blanks_after_marker - 1;
                return;
            }
            if (is_blank_before_block_marker(c)) {
                c->block_marker_ahead = true;
                return;
            }
        } else if ((block_marker_ahead || !c->paragraph_open ||
                    c->pending != pending_paragraph::none) &&
                   hook_is_block_marker(&c->run, line, length) && next_line_is_blank(c)) {
            // A block the page wrote (a table, a list of notes) stands as a table does.
            c->pending = pending_paragraph::none;
            c->in_block_element = false;
            close_everything(c);
            hook_marker(&c->run, line, length, c->out);
            wt_buf_append_char(c->out, '\n');
            c->blanks_after_marker = k_blank_lines_around_marker;
            return;
        }
        if (!render_block_tag_line(c, line, length))
            render_wiki_text_line(c, line, length, trimmed_length == 0);
        return;
    }
    if (first == ' ') {
        close_paragraph(c);
        wt_buf_append_str(c->out, c->preformatted_open ? "\n" : "<pre>");
        c->preformatted_open = true;
        wt_buf_append_html_escaped(c->out, line + 1, length - 1);
        return;
    }
    if (!c->paragraph_open && hook_is_block_marker(&c->run, line, length) &&
        next_line_is_blank(c)) {
        close_preformatted(c);
        hook_marker(&c->run, line, length, c->out);
        wt_buf_append_char(c->out, '\n');
        return;
    }
    close_preformatted(c);
    wt_buf_append_str(c->out, c->paragraph_open ? "\n" : "<p>");
    c->paragraph_open = true;
    render_inline_in_scope(line, length, c->out, &c->run, &c->paragraph_tags);
}

}  // namespace

int wt_parse_to_html(const char *text, void *reserved, wt_buf *out) {
    (void)reserved;
    return wt_render_html(text, rule_set::core, out);
}

int wt_render_html(const char *text, rule_set rules, wt_buf *out) {
    return wt_render_hooked(text, text != nullptr ? std::strlen(text) : 0, rules, nullptr, out);
}

int wt_render_hooked(const char *text, uint64_t length, rule_set rules, const render_hooks *hooks,
                     wt_buf *out) {
    if (out == nullptr) return 0;
    if (text == nullptr) return 1;
    conversion c = {};
    c.out = out;
    c.run = {rules, true, 0, hooks, 0};
    c.text = text;
    c.length = length;
    const char *line;
    uint64_t line_length;
    while (next_line(text, length, &c.next, &line, &line_length))
        render_line(&c, line, line_length);
    // The wiki splits at every line feed: a final one ends in an empty line of its own.
    if (rules == rule_set::wiki && length != 0 && text[length - 1] == '\n')
        render_line(&c, text + length, 0);
    close_everything(&c);
    close_tag_scope(&c.block_tags, out);
    wt_buf_free(&c.line_html);
    return out->failed ? 0 : 1;
}
