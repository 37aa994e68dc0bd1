// page_emit.cpp - from the scanned source to the core's input, and the placeholders' HTML.
#include "page_emit.h"

#include "page_magic.h"
#include "wt_parser.h"
#include "wt_parser_internal.h"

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
    int ok = caption_wikitext(state, caption, base, &wikitext);
    if (ok && wikitext.length != 0) {
        uint64_t before = out->length;
        parse_inline_internal(wikitext.data, wikitext.length, out, nullptr);
        ok = out->data != nullptr && out->length >= before;
    }
    wt_buf_free(&wikitext);
    return ok;
}

int append_placeholder_html(page_state *state, const replacement &r, wt_buf *out) {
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
        case replacement_kind::figure:
            return wt_buf_append_str(out, "<figure><figcaption>") &&
                   append_caption_html(state, r.content, state->removed[r.start], out) &&
                   wt_buf_append_str(out, "</figcaption></figure>");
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
    }
    return 0;
}

bool is_block(replacement_kind kind) {
    return kind == replacement_kind::code_block || kind == replacement_kind::figure;
}

int add_placeholder(page_state *state, const replacement &r, wt_buf *out) {
    uint64_t index = state->placeholders.size();
    uint64_t offset = state->placeholder_html.length;
    if (!append_placeholder_html(state, r, &state->placeholder_html) ||
        !state->placeholders.push({offset, state->placeholder_html.length - offset}) ||
        !state->placeholder_is_block.push(is_block(r.kind) ? 1 : 0))
        return 0;
    // Blocks stand in paragraphs of their own, which the last pass replaces whole.
    const char *around = is_block(r.kind) ? "\n\n" : "";
    return wt_buf_append_str(out, around) && wt_buf_append_char(out, k_placeholder_byte) &&
           wt_buf_append_uint(out, index) && wt_buf_append_char(out, k_placeholder_byte) &&
           wt_buf_append_str(out, around);
}

// The first i in [from, end) with removed[i] == 0 (want_zero) or != 0, or end; eight at a time.
uint64_t next_change(const uint8_t *removed, uint64_t from, uint64_t end, bool want_zero) {
    constexpr uint64_t k_ones = 0x0101010101010101ull, k_highs = 0x8080808080808080ull;
    while (from + 8 <= end) {
        uint64_t word;
        std::memcpy(&word, removed + from, 8);
        bool found = want_zero ? ((word - k_ones) & ~word & k_highs) != 0 : word != 0;
        if (found) break;
        from += 8;
    }
    while (from < end && (removed[from] == 0) != want_zero) ++from;
    return from;
}

bool blank_since(const wt_buf *out, uint64_t from) {
    for (uint64_t i = from; i < out->length; ++i)
        if (!is_wiki_space(out->data[i])) return false;
    return true;
}

}  // namespace

int emit_wikitext(page_state *state, wt_buf *out) {
    const char *src = state->src;
    const uint8_t *removed = state->removed;
    uint64_t length = state->length;
    uint64_t next_tag = 0, next_file = 0;
    uint64_t line_out = out->length;  // where the current output line starts
    bool line_cut = false;            // something was removed from the current line
    uint64_t kept_end = 0;            // where the kept stretch holding i ends
    for (uint64_t i = 0; i < length;) {
        if (removed[i] == 0) {
            // Found once per kept stretch, not once per line in it.
            if (kept_end <= i) kept_end = next_change(removed, i, length, false);
            const void *feed = std::memchr(src + i, '\n', kept_end - i);
            uint64_t run = feed != nullptr
                               ? static_cast<uint64_t>(static_cast<const char *>(feed) - src)
                               : kept_end;
            // The redirect's note is a paragraph of its own.
            bool redirect_ends =
                state->has_redirect && i < state->redirect_end && run >= state->redirect_end;
            if (redirect_ends) run = state->redirect_end;
            // What a removed construct leaves at a line's start is no indentation: the line
            // must not turn into preformatted text.
            if (line_cut && blank_since(out, line_out)) {
                wt_buf_truncate(out, line_out);
                while (i < run && (src[i] == ' ' || src[i] == '\t')) ++i;
            }
            if (!wt_buf_append(out, src + i, run - i)) return 0;
            i = run;
            if (redirect_ends && !wt_buf_append_str(out, "\n\n")) return 0;
            if (i < length && src[i] == '\n') {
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
        line_cut = true;
        while (next_tag < state->tags.size() && state->tags[next_tag].start < i) ++next_tag;
        while (next_file < state->files.size() && state->files[next_file].start < i) ++next_file;
        const replacement *r = nullptr;
        if (next_tag < state->tags.size() && state->tags[next_tag].start == i)
            r = &state->tags[next_tag];
        else if (next_file < state->files.size() && state->files[next_file].start == i)
            r = &state->files[next_file];
        if (r != nullptr && removed[i] == 1) {
            if (!add_placeholder(state, *r, out)) return 0;
            line_cut = false;
            i = r->end;
            continue;
        }
        uint64_t stop = length;
        if (next_tag < state->tags.size()) stop = state->tags[next_tag].start;
        if (next_file < state->files.size() && state->files[next_file].start < stop)
            stop = state->files[next_file].start;
        if (stop == i) stop = i + 1;  // a replacement inside something removed: it goes too
        i = next_change(removed, i, stop, true);
    }
    if (line_cut && blank_since(out, line_out)) wt_buf_truncate(out, line_out);
    return wt_buf_ensure(out, 0) && !state->placeholders.failed &&
           !state->placeholder_is_block.failed;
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
