// page_emit.cpp - from the scanned source to the core's input, and the placeholders' HTML.
#include "page_emit.h"

#include "page_citations.h"
#include "page_figures.h"
#include "page_hooks.h"
#include "page_magic.h"
#include "page_notes.h"
#include "page_tables.h"
#include "page_variants.h"
#include "wt_page_contract.h"

namespace {

// A caption's wikitext: the bytes of [start, end) that nothing inside the file removed.
int caption_wikitext(const page_state *state, page_slice caption, uint8_t base, wt_buf *out) {
    uint64_t end = caption.offset + caption.length;
    for (uint64_t i = caption.offset; i < end;) {
        uint64_t run = i;
        while (run < end && state->removed[run] == base) ++run;
        if (!wt_buf_append(out, state->src + i, run - i)) return 0;
        while (run < end && state->removed[run] != base) ++run;
        i = run;
    }
    return wt_buf_ensure(out, 0);
}

int append_caption_html(const page_state *state, page_slice caption, uint8_t base, wt_buf *out) {
    wt_buf wikitext = {};
    return append_built_wikitext(caption_wikitext(state, caption, base, &wikitext), &wikitext, out);
}

// A <pre> tag as the wiki writes it: its allowed attributes, and its content as text with its
// character references read; nowiki tags inside only hide what they enclose, and go.
int append_preformatted_html(const page_state *state, const replacement &r, wt_buf *out) {
    const char *src = state->src;
    uint64_t attributes_start = r.start + 4, attributes_end = r.content.offset - 1;
    if (attributes_end > attributes_start && src[attributes_end - 1] == '/') --attributes_end;
    wt_buf_append_str(out, "<pre");
    write_wiki_tag_attributes("pre", src + attributes_start, attributes_end - attributes_start,
                              out);
    wt_buf_append_char(out, '>');
    constexpr literal open = WT_LITERAL("<nowiki>"), close = WT_LITERAL("</nowiki>");
    const char *content = src + r.content.offset;
    uint64_t n = r.content.length, i = 0;
    // The next `tag` at or after p, in any case, or n.
    auto next = [&](uint64_t p, literal tag) {
        for (; p + tag.length <= n; ++p) {
            const void *lt = std::memchr(content + p, '<', n - p);
            if (lt == nullptr) break;
            p = static_cast<uint64_t>(static_cast<const char *>(lt) - content);
            if (p + tag.length <= n && equal_folded(content + p, tag.text, tag.length)) return p;
        }
        return n;
    };
    for (uint64_t p = next(0, open); p < n;) {
        uint64_t end = next(p + open.length, close);
        if (end >= n) break;  // an unclosed one is text
        write_text_with_references(content + i, p - i, out);
        write_text_with_references(content + p + open.length, end - p - open.length, out);
        i = end + close.length;
        p = next(i, open);
    }
    write_text_with_references(content + i, n - i, out);
    return wt_buf_append_str(out, "</pre>");
}

// A tag the scan found over lines or holding nowiki sections, as wikitext on one line: line ends
// become blanks, and a nowiki section's content stands in place of the section, its angle
// brackets as references so that the tag still ends where it ended.
int append_joined_tag(const page_state *state, const replacement &r, wt_buf *out) {
    const char *tag = state->src + r.start;
    uint64_t n = r.end - r.start;
    constexpr literal open = WT_LITERAL("<nowiki"), close = WT_LITERAL("</nowiki");
    bool in_nowiki = false;
    wt_buf_append_char(out, '<');
    for (uint64_t i = 1; i + 1 < n; ++i) {
        char c = tag[i];
        if (c == '<') {
            bool closing = in_nowiki && equal_folded(tag + i, close.text, close.length);
            if (closing || (!in_nowiki && equal_folded(tag + i, open.text, open.length))) {
                const void *gt = std::memchr(tag + i, '>', n - i);
                i = static_cast<uint64_t>(static_cast<const char *>(gt) - tag);
                in_nowiki = !closing && tag[i - 1] != '/';
                continue;
            }
        }
        if (c == '\n' || c == '\r')
            wt_buf_append_char(out, ' ');
        else if (in_nowiki && (c == '<' || c == '>'))
            wt_buf_append_str(out, c == '<' ? "&lt;" : "&gt;");
        else
            wt_buf_append_char(out, c);
    }
    return wt_buf_append_char(out, '>');
}

// A <langconvert> tag: its content rendered as the page's, then converted; or its error.
int append_converted_tag_html(page_state *state, emit_cursors *at, const replacement &r,
                              wt_buf *out) {
    uint64_t attributes = r.start + 1 + std::strlen("langconvert");
    int variant = langconvert_target(state->src + attributes, r.content.offset - 1 - attributes);
    if (variant < 0) return append_langconvert_error(out);
    if (r.content.length == 0) return 1;
    wt_buf html = {};
    int ok = render_range_html(state, at, r.content.offset, r.content.offset + r.content.length,
                               state->removed[r.start], &html) &&
             append_converted_html(variant, html.data, html.length, out);
    wt_buf_free(&html);
    return ok;
}

int append_placeholder_html(page_state *state, emit_cursors *at, const replacement &r, uint8_t base,
                            wt_buf *out) {
    const char *content = state->src + r.content.offset;
    uint64_t n = r.content.length;
    switch (r.kind) {
        case replacement_kind::code_inline:
            return wt_buf_append_str(out, "<code>") &&
                   wt_buf_append_html_escaped(out, content, n) && wt_buf_append_str(out, "</code>");
        case replacement_kind::math:
            trim_both(&content, &n);
            return wt_buf_append_str(out, "<code class=\"math\">") &&
                   wt_buf_append_html_escaped(out, content, n) && wt_buf_append_str(out, "</code>");
        case replacement_kind::code_block:
            while (n != 0 && (content[0] == '\n' || content[0] == '\r')) ++content, --n;
            while (n != 0 && is_wiki_space(content[n - 1])) --n;
            return wt_buf_append_str(out, "<pre>") && wt_buf_append_html_escaped(out, content, n) &&
                   wt_buf_append_str(out, "</pre>");
        case replacement_kind::preformatted: return append_preformatted_html(state, r, out);
        case replacement_kind::joined_tag: return 1;  // add_placeholder writes it as wikitext
        case replacement_kind::nowiki_lines:
            write_text_with_references(content, n, out);
            return wt_buf_ensure(out, 0);
        case replacement_kind::figure:
        case replacement_kind::gallery:
        case replacement_kind::image_map: {
            bool block;
            return append_media_html(state, at, r, base, out, &block);
        }
        case replacement_kind::redirect_note: return wt_buf_append_str(out, "Redirect to ");
        case replacement_kind::formatted: {
            const char *name = state->src + r.start + 2;
            wt_buf text = {};
            int ok =
                append_formatted(formatting_word(name, static_cast<uint64_t>(content - 1 - name)),
                                 content, n, &text) &&
                wt_buf_append_html_escaped(out, text.data, text.length);
            wt_buf_free(&text);
            return ok;
        }
        case replacement_kind::table: return 1;  // written into the wikitext, by emit_table
        case replacement_kind::ref:
            return append_marker_html(state, static_cast<uint64_t>(&r - &state->refs[0]), out);
        case replacement_kind::note_list: return 1;  // add_placeholder takes it as it stands
        case replacement_kind::citation: return append_citation_html(state, r, base, out);
        case replacement_kind::converted: return append_converted_tag_html(state, at, r, out);
    }
    return 0;
}

bool is_block(replacement_kind kind) {
    return kind == replacement_kind::code_block || kind == replacement_kind::preformatted ||
           kind == replacement_kind::figure || kind == replacement_kind::table ||
           kind == replacement_kind::note_list;
}

// A placeholder for HTML already in state->placeholder_html.
int add_placeholder_slice(page_state *state, page_slice html, placeholder_role role, wt_buf *out) {
    uint64_t index = state->placeholders.size();
    if (!state->placeholders.push(html) || !state->placeholder_roles.push(role)) return 0;
    // Blocks stand in paragraphs of their own, which the last pass replaces whole.
    const char *around = role == placeholder_role::block ? "\n\n" : "";
    return wt_buf_append_str(out, around) && wt_buf_append_char(out, k_placeholder_byte) &&
           wt_buf_append_uint(out, index) && wt_buf_append_char(out, k_placeholder_byte) &&
           wt_buf_append_str(out, around);
}

int add_placeholder_html(page_state *state, const char *html, uint64_t length,
                         placeholder_role role, wt_buf *out) {
    uint64_t offset = state->placeholder_html.length;
    return page_reserve_growing(&state->placeholder_html, length) &&
           wt_buf_append(&state->placeholder_html, html, length) &&
           wt_buf_ensure(&state->placeholder_html, 0) &&
           add_placeholder_slice(state, {offset, length}, role, out);
}

int add_placeholder(page_state *state, emit_cursors *at, const replacement &r, uint8_t base,
                    bool in_list_item, wt_buf *out) {
    if (r.kind == replacement_kind::note_list) {
        // A list inside a note's text (a template opened there) shows nothing there; the lists
        // are built after the notes' text.
        uint64_t index = static_cast<uint64_t>(&r - &state->note_lists[0]);
        if (index >= state->notes.list_html.size()) return 1;
        page_slice list = state->notes.list_html[index], errors = state->notes.list_errors[index];
        placeholder_role list_role =
            in_list_item ? placeholder_role::inline_html : placeholder_role::block;
        return (list.length == 0 || add_placeholder_slice(state, list, list_role, out)) &&
               (errors.length == 0 ||
                add_placeholder_slice(state, errors, placeholder_role::inline_html, out));
    }
    if (r.kind == replacement_kind::joined_tag) return append_joined_tag(state, r, out);
    // Built aside: a table's cells add placeholders of their own meanwhile.
    wt_buf html = {};
    int ok = append_placeholder_html(state, at, r, base, &html);
    // Nothing to show (a list no note went to, a citation with nothing usable) leaves no
    // placeholder, and so no paragraph, behind.
    // A block on a list item's line stays in the item, as the wiki keeps it there.
    placeholder_role role = is_block(r.kind) && !in_list_item ? placeholder_role::block
                            : r.kind == replacement_kind::ref ? placeholder_role::note_marker
                                                              : placeholder_role::inline_html;
    if (ok && html.length != 0) ok = add_placeholder_html(state, html.data, html.length, role, out);
    wt_buf_free(&html);
    return ok;
}

// The first i in [from, end) with removed[i] == depth (want_equal) or != depth, or end; eight at
// a time.
uint64_t next_change(const uint8_t *removed, uint64_t from, uint64_t end, uint8_t depth,
                     bool want_equal) {
    constexpr uint64_t k_ones = 0x0101010101010101ull, k_highs = 0x8080808080808080ull;
    uint64_t pattern = k_ones * depth;
    while (from + 8 <= end) {
        uint64_t word;
        std::memcpy(&word, removed + from, 8);
        word ^= pattern;
        bool found = want_equal ? ((word - k_ones) & ~word & k_highs) != 0 : word != 0;
        if (found) break;
        from += 8;
    }
    while (from < end && (removed[from] == depth) != want_equal) ++from;
    return from;
}

bool blank_since(const wt_buf *out, uint64_t from) {
    for (uint64_t i = from; i < out->length; ++i)
        if (!is_wiki_space(out->data[i])) return false;
    return true;
}

// The next replacement of `list` that starts at or after i, moving the cursor there.
bool starts_switch(const page_state *state, uint64_t *cursor, uint64_t i) {
    while (*cursor < state->switches.size() && state->switches[*cursor] < i) ++*cursor;
    return *cursor < state->switches.size() && state->switches[*cursor] == i;
}

const replacement *next_in(const page_array<replacement> &list, uint64_t *cursor, uint64_t i) {
    while (*cursor < list.size() && list[*cursor].start < i) ++*cursor;
    return *cursor < list.size() ? &list[*cursor] : nullptr;
}

// Whether a category link this removal depth took out has its title in [from, to), moving the
// cursor past it.
bool category_within(const page_state *state, uint64_t *cursor, uint64_t from, uint64_t to,
                     uint8_t depth) {
    const page_array<page_slice> &categories = state->categories;
    while (*cursor < categories.size() && categories[*cursor].offset < from) ++*cursor;
    bool found = false;
    for (; *cursor < categories.size() && categories[*cursor].offset < to; ++*cursor)
        found = found || state->removed[categories[*cursor].offset] == depth;
    return found;
}

// Whether the output ends in the line feed of a heading's line ("…=" before it, blanks aside).
// The wiki has made its headings before a category takes the white space before it, so that
// line feed stays. The look back is bounded: a longer run of blanks counts as no heading.
bool ends_heading_line(const wt_buf *out, uint64_t floor) {
    uint64_t i = out->length;
    if (i == floor || out->data[i - 1] != '\n') return false;
    --i;
    for (int blanks = 0; i > floor && (out->data[i - 1] == ' ' || out->data[i - 1] == '\t'); --i)
        if (++blanks > 64) return false;
    return i > floor && out->data[i - 1] == '=';
}

// The next file, gallery or image map that starts at or after i and was closed.
const replacement *next_media(const page_state *state, uint64_t *cursor, uint64_t i) {
    const page_array<replacement> &files = state->files;
    while (*cursor < files.size() && (files[*cursor].start < i || files[*cursor].end == 0))
        ++*cursor;
    return *cursor < files.size() ? &files[*cursor] : nullptr;
}

// A file, gallery or image map in kept text: a block or inline placeholder, or nothing when it
// has nothing to show (*shown false).
int add_media_placeholder(page_state *state, emit_cursors *at, const replacement &media,
                          uint8_t base, wt_buf *out, bool *block, bool *shown) {
    wt_buf html = {};
    int ok = append_media_html(state, at, media, base, &html, block);
    *shown = html.length != 0;
    if (ok && *shown)
        ok = add_placeholder_html(state, html.data, html.length,
                                  *block ? placeholder_role::block : placeholder_role::inline_html,
                                  out);
    wt_buf_free(&html);
    return ok;
}

// Of the removed stretch's replacements, the one starting at i, and the nearest start after i.
const replacement *replacement_at(page_state *state, emit_cursors *at, uint64_t i,
                                  uint64_t *next_start) {
    const page_array<replacement> *lists[] = {&state->tags, &state->refs, &state->note_lists,
                                              &state->citations};
    uint64_t *cursors[] = {&at->tag, &at->ref, &at->list, &at->citation};
    const replacement *found = nullptr;
    *next_start = UINT64_MAX;
    for (int k = 0; k < 4; ++k) {
        const replacement *r = next_in(*lists[k], cursors[k], i);
        if (r == nullptr) continue;
        if (r->start == i && found == nullptr) found = r;
        if (r->start > i && r->start < *next_start) *next_start = r->start;
    }
    return found;
}

}  // namespace

int emit_range(page_state *state, emit_cursors *at, uint64_t start, uint64_t end, uint8_t base,
               wt_buf *out) {
    const char *src = state->src;
    const uint8_t *removed = state->removed;
    const uint64_t range_out = out->length;
    uint64_t line_out = out->length;  // where the current output line starts
    bool line_cut = false;            // something was removed from the current line
    uint64_t kept_until = 0;          // the end of the kept stretch, found once per stretch
    for (uint64_t i = start; i < end;) {
        if (removed[i] == base) {
            // Found once per stretch, not once per line: a long stretch has many lines.
            if (i >= kept_until) kept_until = next_change(removed, i, end, base, false);
            uint64_t kept_end = kept_until;
            // Tables are kept text, their lines rewritten as the tags they stand for.
            const replacement *table = next_in(state->tables, &at->table, i);
            if (table != nullptr && table->start == i) {
                if (line_cut && blank_since(out, line_out)) wt_buf_truncate(out, line_out);
                if (!emit_table(state, at, *table, base, out)) return 0;
                line_out = out->length;
                line_cut = false;
                i = table->end < end ? table->end : end;
                continue;
            }
            if (table != nullptr && table->start < kept_end) kept_end = table->start;
            const replacement *media = next_media(state, &at->file, i);
            if (media != nullptr && media->start == i) {
                bool block, shown;
                if (line_cut && blank_since(out, line_out)) wt_buf_truncate(out, line_out);
                if (!add_media_placeholder(state, at, *media, base, out, &block, &shown)) return 0;
                // After a block (or nothing), what is left of the line starts no indentation,
                // and a line left empty goes.
                if (block || !shown) {
                    line_out = out->length;
                    line_cut = true;
                }
                i = media->end < end ? media->end : end;
                continue;
            }
            if (media != nullptr && media->start < kept_end) kept_end = media->start;
            const void *feed = std::memchr(src + i, '\n', kept_end - i);
            uint64_t run = feed != nullptr
                               ? static_cast<uint64_t>(static_cast<const char *>(feed) - src)
                               : kept_end;
            // The redirect's note is a paragraph of its own.
            bool redirect_ends = base == 0 && state->has_redirect && i < state->redirect_end &&
                                 run >= state->redirect_end;
            if (redirect_ends) run = state->redirect_end;
            // What a removed construct leaves at a line's start is no indentation: the line
            // must not turn into preformatted text.
            if (line_cut && blank_since(out, line_out)) {
                wt_buf_truncate(out, line_out);
                while (i < run && (src[i] == ' ' || src[i] == '\t')) ++i;
            }
            if (!wt_buf_append(out, src + i, run - i)) return 0;
            i = run;
            // One blank line after it, counting the line feed the source has there; none at the
            // end, where the core would read a final blank line as an empty paragraph's break.
            bool more = i + (i < end && src[i] == '\n' ? 1 : 0) < end;
            if (redirect_ends && more &&
                !wt_buf_append_str(out, i < end && src[i] == '\n' ? "\n" : "\n\n"))
                return 0;
            if (i < end && src[i] == '\n') {
                // A line that held only removed constructs goes, line feed and all.
                if (line_cut && blank_since(out, line_out))
                    wt_buf_truncate(out, line_out);
                else if (!wt_buf_append_char(out, '\n'))
                    return 0;
                line_out = out->length;
                line_cut = false;
                ++i;
            }
            continue;
        }
        // A behaviour switch goes as the wiki's does, leaving its line (a paragraph break).
        if (!starts_switch(state, &at->behaviour_switch, i)) line_cut = true;
        uint64_t stop;
        const replacement *r = replacement_at(state, at, i, &stop);
        if (r != nullptr && removed[i] == base + 1) {
            char first = line_out < out->length ? out->data[line_out] : '\0';
            bool in_list_item = first == '*' || first == '#' || first == ':' || first == ';';
            if (!add_placeholder(state, at, *r, base + 1, in_list_item, out)) return 0;
            line_cut = false;
            i = r->end < end ? r->end : end;
            continue;
        }
        if (stop > end) stop = end;
        if (stop == i || r != nullptr) stop = i + 1;  // one inside something removed: it goes too
        uint64_t from = i;
        i = next_change(removed, i, stop, base, true);
        // A category link takes the white space before it along, line feeds included; where
        // that leaves nothing before it, it still counts as removed at a line start.
        if (category_within(state, &at->category, from, i, static_cast<uint8_t>(base + 1))) {
            while (out->length > range_out && is_trim_space(out->data[out->length - 1]) &&
                   !ends_heading_line(out, range_out))
                wt_buf_truncate(out, out->length - 1);
            line_out = out->length;
            line_cut = out->length == range_out;
        }
    }
    if (line_cut && blank_since(out, line_out)) wt_buf_truncate(out, line_out);
    return wt_buf_ensure(out, 0) && !state->placeholders.failed && !state->placeholder_roles.failed;
}

int emit_wikitext(page_state *state, wt_buf *out) {
    emit_cursors at = {};
    if (!emit_range(state, &at, 0, state->length, 0, out)) return 0;
    page_slice trailing = state->notes.trailing_lists, errors = state->notes.trailing_errors;
    return (trailing.length == 0 ||
            add_placeholder_slice(state, trailing, placeholder_role::block, out)) &&
           (errors.length == 0 ||
            (wt_buf_append_char(out, '\n') &&
             add_placeholder_slice(state, errors, placeholder_role::inline_html, out))) &&
           wt_buf_ensure(out, 0);
}

namespace {

// Whether html holds "<p>" or "<pre>": then it is more than one paragraph.
bool holds_paragraph_or_pre(const char *html, uint64_t n) {
    for (const char *p = html, *end = html + n;;) {
        p = static_cast<const char *>(std::memchr(p, '<', static_cast<uint64_t>(end - p)));
        if (p == nullptr) return false;
        uint64_t left = static_cast<uint64_t>(end - p);
        if (starts_with(p, left, WT_LITERAL("<p>")) || starts_with(p, left, WT_LITERAL("<pre>")))
            return true;
        ++p;
    }
}

}  // namespace

int render_range_html(page_state *state, emit_cursors *at, uint64_t start, uint64_t end,
                      uint8_t base, wt_buf *out) {
    const char *src = state->src;
    while (start < end && (src[start] == ' ' || src[start] == '\t')) ++start;
    wt_buf wikitext = {}, html = {};
    placeholder_mark mark = mark_placeholders(state);
    int ok = emit_range(state, at, start, end, base, &wikitext);
    while (ok && wikitext.length != 0 && is_wiki_space(wikitext.data[wikitext.length - 1]))
        wt_buf_truncate(&wikitext, wikitext.length - 1);
    // The first line continues the cell's or note's line: no list, heading or rule starts there.
    static constexpr const char *k_line_starts[][2] = {{"*", "&#42;"}, {"#", "&#35;"},
                                                       {":", "&#58;"}, {";", "&#59;"},
                                                       {"=", "&#61;"}, {"-", "&#45;"}};
    for (const auto &start_entity : k_line_starts) {
        if (!ok || wikitext.length == 0 || wikitext.data[0] != start_entity[0][0]) continue;
        wt_buf escaped = {};
        ok = wt_buf_append_str(&escaped, start_entity[1]) &&
             wt_buf_append(&escaped, wikitext.data + 1, wikitext.length - 1);
        wt_buf_free(&wikitext);
        wikitext = escaped;
        break;
    }
    ok = ok && render_with_placeholders(state, wikitext.data, wikitext.length, &html) &&
         wt_buf_ensure(&html, 0);
    if (ok) drop_written_placeholders(state, mark, &html);
    if (ok) {
        const char *p = html.data;
        uint64_t n = html.length;
        while (n != 0 && p[n - 1] == '\n') --n;
        if (n >= 7 && std::memcmp(p, "<p>", 3) == 0 && std::memcmp(p + n - 4, "</p>", 4) == 0 &&
            !holds_paragraph_or_pre(p + 3, n - 7)) {
            p += 3;
            n -= 7;
        }
        ok = wt_buf_append(out, p, n);
    }
    wt_buf_free(&wikitext);
    wt_buf_free(&html);
    return ok;
}

int render_hidden_captions(page_state *state, wt_buf *out) {
    for (uint64_t i = 0; i < state->hidden_captions.size(); ++i) {
        const replacement &file = state->hidden_captions[i];
        // Only files the page would show: not inside a removed template or table.
        if (file.content.length == 0 || state->removed[file.start] != 1) continue;
        if (!append_caption_html(state, file.content, 1, out) || !wt_buf_append_char(out, '\n'))
            return 0;
    }
    return wt_buf_ensure(out, 0);
}

int append_built_wikitext(int built, wt_buf *wikitext, wt_buf *out) {
    render_run run = {rule_set::wiki, false, 0};
    if (built && wikitext->length != 0)
        parse_inline_internal(wikitext->data, wikitext->length, out, &run);
    wt_buf_free(wikitext);
    return built && !out->failed;  // the renderer's appends leave their failure in the buffer
}
