// page_citations.cpp - citation templates ({{cite web}}, {{Internetquelle}}, …) as short
// citations: the fields a reader needs, built as wikitext and rendered inline.
#include "page_citations.h"

#include "page_emit.h"
#include "page_templates.h"
#include "wt_page_contract.h"

namespace {

struct citation_fields {
    page_slice last[4], first[4];
    page_slice author[4];
    page_slice authors;
    page_slice title, url, work, publisher, date, access;
};

// Which field a parameter name fills, and for author-like ones which one (last, last1, last2).
struct field_name {
    const char *name;
    int field;  // 0 last, 1 first, 2 author, 3 authors, 4 title, 5 url, 6 work, 7 publisher,
                // 8 date, 9 access date
};

constexpr field_name k_fields[] = {
    {"last", 0},       {"surname", 0},      {"first", 1},      {"given", 1},      {"author", 2},
    {"autor", 2},      {"authors", 3},      {"title", 4},      {"titel", 4},      {"url", 5},
    {"work", 6},       {"website", 6},      {"newspaper", 6},  {"journal", 6},    {"magazine", 6},
    {"periodical", 6}, {"encyclopedia", 6}, {"werk", 6},       {"sammelwerk", 6}, {"publisher", 7},
    {"verlag", 7},     {"hrsg", 7},         {"date", 8},       {"year", 8},       {"datum", 8},
    {"jahr", 8},       {"access-date", 9},  {"accessdate", 9}, {"abruf", 9},      {"zugriff", 9},
};

void assign_field(citation_fields *f, const char *name, uint64_t length, page_slice value) {
    uint64_t digits = 0;
    while (digits < length && name[length - 1 - digits] >= '0' && name[length - 1 - digits] <= '9')
        ++digits;
    uint64_t index = 0;
    if (digits == 1) index = static_cast<uint64_t>(name[length - 1] - '1');
    if (digits > 1 || index > 3) return;
    for (const field_name &entry : k_fields) {
        if (!equals_word(name, length - digits, entry.name)) continue;
        if (digits != 0 && entry.field > 2) return;
        page_slice *slot[] = {&f->last[index], &f->first[index], &f->author[index], &f->authors,
                              &f->title,       &f->url,          &f->work,          &f->publisher,
                              &f->date,        &f->access};
        if (slot[entry.field]->length == 0) *slot[entry.field] = value;
        return;
    }
}

// A value as inline wikitext: what the scan removed inside it and nested templates left out,
// line feeds as spaces. When `in_label` it goes inside a link's label: a link in it shows its
// label only, and other brackets are references.
int append_value(const page_state *state, page_slice value, uint8_t base, bool in_label,
                 wt_buf *out) {
    const char *src = state->src;
    uint64_t depth = 0, end = value.offset + value.length;
    for (uint64_t i = value.offset; i < end; ++i) {
        if (state->removed[i] != base) continue;
        char c = src[i];
        bool pair = i + 1 < end && src[i + 1] == c;
        if (in_label && depth == 0 && c == '[' && pair) {
            const void *close = memmem(src + i + 2, end - i - 2, "]]", 2);
            if (close != nullptr) {
                uint64_t link_end = static_cast<uint64_t>(static_cast<const char *>(close) - src);
                const void *bar = memrchr(src + i + 2, '|', link_end - i - 2);
                uint64_t label =
                    bar != nullptr ? static_cast<uint64_t>(static_cast<const char *>(bar) - src) + 1
                                   : i + 2;
                if (!append_value(state, {label, link_end - label}, base, true, out)) return 0;
                i = link_end + 1;
                continue;
            }
        }
        if ((c == '{' || c == '}') && pair) {
            if (c == '{')
                ++depth;
            else if (depth != 0)
                --depth;
            ++i;
            continue;
        }
        if (depth != 0) continue;
        int ok = c == '\n' || c == '\r' ? wt_buf_append_char(out, ' ')
                 : in_label && c == '[' ? wt_buf_append_str(out, "&#91;")
                 : in_label && c == ']' ? wt_buf_append_str(out, "&#93;")
                                        : wt_buf_append_char(out, c);
        if (!ok) return 0;
    }
    return 1;
}

bool usable_url(const char *p, uint64_t n) {
    bool scheme =
        (n > 7 && equals_word(p, 7, "http://")) || (n > 8 && equals_word(p, 8, "https://"));
    for (uint64_t i = 0; scheme && i < n; ++i)
        scheme = !is_wiki_space(p[i]) && p[i] != ']' && p[i] != '[' && p[i] != '<' && p[i] != '>' &&
                 p[i] != '"' && p[i] != '{' && p[i] != '}';
    return scheme;
}

int append_sentence_end(wt_buf *out) {
    // A value's own full stop ends the sentence, inside italics too.
    uint64_t n = out->length;
    while (n != 0 && out->data[n - 1] == '\'') --n;
    if (n != 0 && out->data[n - 1] == '.') return wt_buf_append_char(out, ' ');
    return wt_buf_append_str(out, ". ");
}

// The short citation as wikitext: authors (date). "title". ''work''. publisher. Retrieved date.
int citation_wikitext(const page_state *state, const citation_fields &f, uint8_t base, bool german,
                      wt_buf *out) {
    const char *src = state->src;
    int ok = 1;
    uint64_t authors = 0;
    for (int i = 0; i < 4 && ok; ++i) {
        page_slice name = f.last[i].length != 0 ? f.last[i] : f.author[i];
        if (name.length == 0) continue;
        if (authors++ != 0) ok = wt_buf_append_str(out, "; ");
        ok = ok && append_value(state, name, base, false, out);
        if (ok && f.last[i].length != 0 && f.first[i].length != 0)
            ok = wt_buf_append_str(out, ", ") && append_value(state, f.first[i], base, false, out);
    }
    if (ok && authors == 0 && f.authors.length != 0) {
        ok = append_value(state, f.authors, base, false, out);
        authors = 1;
    }
    bool dated = false;
    if (ok && authors != 0 && f.date.length != 0) {
        ok = wt_buf_append_str(out, " (") && append_value(state, f.date, base, false, out) &&
             wt_buf_append_char(out, ')');
        dated = true;
    }
    if (ok && authors != 0) ok = append_sentence_end(out);
    if (ok && f.title.length != 0) {
        const char *url = src + f.url.offset;
        bool linked = usable_url(url, f.url.length) && state->removed[f.url.offset] == base;
        ok = wt_buf_append_char(out, '"') &&
             (!linked || (wt_buf_append_char(out, '[') && wt_buf_append(out, url, f.url.length) &&
                          wt_buf_append_char(out, ' '))) &&
             append_value(state, f.title, base, linked, out) &&
             (!linked || wt_buf_append_char(out, ']')) && wt_buf_append_char(out, '"') &&
             append_sentence_end(out);
    }
    if (ok && f.work.length != 0)
        ok = wt_buf_append_str(out, "''") && append_value(state, f.work, base, false, out) &&
             wt_buf_append_str(out, "''") && append_sentence_end(out);
    if (ok && f.publisher.length != 0)
        ok = append_value(state, f.publisher, base, false, out) && append_sentence_end(out);
    if (ok && !dated && f.date.length != 0)
        ok = append_value(state, f.date, base, false, out) && append_sentence_end(out);
    if (ok && f.access.length != 0 && out->length != 0)
        ok = wt_buf_append_str(out, german ? "Abgerufen am " : "Retrieved ") &&
             append_value(state, f.access, base, false, out) && append_sentence_end(out);
    while (ok && out->length != 0 && out->data[out->length - 1] == ' ')
        wt_buf_truncate(out, out->length - 1);
    return ok;
}

}  // namespace

int append_citation_html(page_state *state, const replacement &citation, uint8_t base,
                         wt_buf *out) {
    template_call call = {};
    if (!split_template_call(state->src, citation.start, citation.end, &call)) {
        int ok = !call.args.failed;
        call.release();
        return ok;
    }
    citation_fields f = {};
    for (uint64_t i = 0; i < call.args.size(); ++i) {
        const template_arg &arg = call.args[i];
        // Named values come trimmed; positional ones are not fields of a citation.
        if (arg.name.length != 0 && arg.value.length != 0)
            assign_field(&f, state->src + arg.name.offset, arg.name.length, arg.value);
    }
    const char *name = state->src + call.name.offset;
    bool german = equals_word(name, call.name.length, "internetquelle") ||
                  equals_word(name, call.name.length, "literatur");
    call.release();
    wt_buf wikitext = {};
    return append_built_wikitext(citation_wikitext(state, f, base, german, &wikitext), &wikitext,
                                 out);
}
