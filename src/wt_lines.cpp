// wt_lines.cpp - heading lines, anchors and the heading index (trimming and line splitting are
// inline in wt_parser_internal.h).
#include <cstring>

#include "wt_parser.h"
#include "wt_parser_internal.h"

int parse_heading_line(const char *line, uint64_t length, heading_line *heading, rule_set rules) {
    if (length == 0 || line[0] != '=') return 0;
    uint64_t lead = 0;
    while (lead < length && line[lead] == '=') ++lead;
    uint64_t end = length;
    while (end != 0 && is_wiki_space(line[end - 1])) --end;
    uint64_t level;
    if (lead == end) {
        // A line of k signs only: the signs are shared out between the two runs, k div 2 each, and
        // an odd sign is the text. One sign alone is not a heading. The wiki's heading needs a
        // sign of text: (k - 1) div 2 each, so two signs are none.
        level = rules == rule_set::wiki ? (lead - 1) / 2 : lead / 2;
        if (level == 0) return 0;
    } else {
        uint64_t trail = 0;
        while (trail < end && line[end - 1 - trail] == '=') ++trail;
        if (trail == 0) return 0;
        level = lead < trail ? lead : trail;
    }
    if (level > k_max_heading_level) level = k_max_heading_level;
    const char *text = line + level;
    uint64_t text_length = end - 2 * level;
    trim_both(&text, &text_length);
    heading->level = level;
    heading->text = text;
    heading->text_length = text_length;
    return 1;
}

void generate_anchor(const char *text, uint64_t length, wt_buf *out) {
    if (text == nullptr || length == 0) return;
    trim_both(&text, &length);
    // A separator run becomes one '_' only once a kept byte follows it: the same bytes as writing
    // it at once and dropping a final one, without taking anything back.
    bool wrote_any = false;
    bool separator_pending = false;
    for (uint64_t i = 0; i < length; ++i) {
        char byte = text[i];
        switch (byte) {
            case ' ':
            case '\t':
            case '_': separator_pending = wrote_any; break;
            case '"':
            case '&':
            case '\'':
            case '<':
            case '>': break;
            default:
                if (separator_pending) wt_buf_append_char(out, '_');
                separator_pending = false;
                wt_buf_append_char(out, byte);
                wrote_any = true;
        }
    }
}

// The anchor, JSON-escaped. Anchors rarely hold bytes JSON must rewrite (a control byte, a
// backslash, ill-formed UTF-8), so it is written raw first and only rewritten when one turns up.
static void append_json_anchor(wt_buf *out, const char *text, uint64_t length) {
    uint64_t start = out->length;
    generate_anchor(text, length, out);
    if (out->data == nullptr || out->failed ||
        wt_json_is_verbatim(out->data + start, out->length - start))
        return;
    wt_buf raw = {};
    if (!wt_buf_append(&raw, out->data + start, out->length - start)) {
        out->failed = 1;  // the anchor cannot be rewritten: the output is incomplete
        return;
    }
    wt_buf_truncate(out, start);
    wt_buf_append_json_escaped(out, raw.data, raw.length);
    wt_buf_free(&raw);
}

// Appends the entries of every heading line.
static void append_heading_entries(const char *text, uint64_t length, wt_buf *out) {
    uint64_t pos = 0;
    const char *line;
    uint64_t line_length;
    bool first = true;
    while (next_line(text, length, &pos, &line, &line_length)) {
        heading_line heading;
        if (!parse_heading_line(line, line_length, &heading)) continue;
        wt_buf_append_str(out, first ? "{\"level\":" : ",{\"level\":");
        first = false;
        wt_buf_append_uint(out, heading.level);
        wt_buf_append_str(out, ",\"text\":\"");
        wt_buf_append_json_escaped(out, heading.text, heading.text_length);
        wt_buf_append_str(out, "\",\"anchor\":\"");
        append_json_anchor(out, heading.text, heading.text_length);
        wt_buf_append_str(out, "\"}");
    }
}

int wt_extract_headings_json(const char *text, wt_buf *out) {
    if (out == nullptr) return 0;
    wt_buf_append_char(out, '[');
    if (text != nullptr) append_heading_entries(text, std::strlen(text), out);
    wt_buf_append_char(out, ']');
    return out->failed ? 0 : 1;
}
