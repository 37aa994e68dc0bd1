// wt_blocks.cpp - the block renderer: the main loop of an HTML conversion.
//
// At most one thing is open at a time (a paragraph, a preformatted block, or list levels); every
// line closes what it does not continue.
#include <cstring>

#include "wt_hooks.h"
#include "wt_html_tags.h"
#include "wt_parser.h"
#include "wt_parser_internal.h"

namespace {

struct conversion {
    wt_buf *out;
    bool paragraph_open;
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

void close_paragraph(conversion *c) {
    if (!c->paragraph_open) return;
    close_tag_scope(&c->paragraph_tags, c->out);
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
    close_paragraph(c);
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
    const render_hooks *hooks = hooks_of(&c->run);
    if (rules_of(&c->run) == rule_set::wiki && hooks != nullptr && hooks->heading_id != nullptr) {
        // The wiki names a section by what it shows: the id comes from the rendered heading.
        wt_buf html = {};
        parse_inline_internal(heading.text, heading.text_length, &html, &c->run);
        if (!hook_heading_id(&c->run, html.data, html.length, out))
            generate_anchor(heading.text, heading.text_length, out);
        wt_buf_append_str(out, "\">");
        wt_buf_append(out, html.data, html.length);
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

// A line with block-level tags, or one inside the block such a line opened: written outside
// paragraphs. Returns false for a line that is neither.
bool render_block_tag_line(conversion *c, const char *line, uint64_t length) {
    block_tags_in_line tags = find_block_tags(line, length);
    if (!tags.opens && !tags.closes && !c->in_block_element) return false;
    close_paragraph(c);
    close_preformatted(c);
    render_inline_in_scope(line, length, c->out, &c->run, &c->block_tags);
    wt_buf_append_char(c->out, '\n');
    if (tags.opens || tags.closes) c->in_block_element = !tags.closes;
    return true;
}

void render_line(conversion *c, const char *line, uint64_t length) {
    const char *trimmed = line;
    uint64_t trimmed_length = length;
    trim_both(&trimmed, &trimmed_length);
    if (trimmed_length == 0) {
        close_everything(c);
        return;
    }
    if (is_horizontal_rule(trimmed, trimmed_length)) {
        close_everything(c);
        wt_buf_append_str(c->out, "<hr />\n");
        return;
    }
    heading_line heading;
    if (parse_heading_line(line, length, &heading)) {
        close_everything(c);
        render_heading(c, heading);
        return;
    }
    char first = line[0];
    if (first == '*' || first == '#' || first == ';' || first == ':') {
        close_paragraph(c);
        close_preformatted(c);
        render_list_line(line, length, &c->lists, c->out, &c->run);
        return;
    }
    close_lists(c);
    if (c->run.rules == rule_set::wiki && render_block_tag_line(c, line, length)) return;
    if (first == ' ') {
        close_paragraph(c);
        wt_buf_append_str(c->out, c->preformatted_open ? "\n" : "<pre>");
        c->preformatted_open = true;
        if (c->run.rules == rule_set::wiki)
            render_inline_in_scope(line + 1, length - 1, c->out, &c->run, &c->preformatted_tags);
        else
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
    close_everything(&c);
    close_tag_scope(&c.block_tags, out);
    return out->failed ? 0 : 1;
}
