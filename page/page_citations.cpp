// page_citations.cpp - citation templates ({{cite web}}, {{Internetquelle}}, …) as short
// citations: the fields a reader needs, built as wikitext and rendered inline.
#include "page_citations.h"

#include "page_emit.h"
#include "page_templates.h"
#include "wt_page_contract.h"

namespace {

// Condenses a citation template into one line of wikitext and renders it inline. The call is split
// into arguments, each named one is matched against a table of English and German parameter names,
// and its value is kept as a slice of the source, with length 0 meaning absent. The fields present
// are then written in a fixed order, each value cleaned of nested templates and removed text on
// the way. Nothing is copied before that step, so the slices depend on the source buffer staying
// in place.
struct citation_fields {
    page_slice last[4], first[4];
    page_slice author[4];
    page_slice authors;
    page_slice title, url, work, publisher, date, access;
};

// Which field a parameter name fills, and for author-like ones which one (last, last1, last2).
struct field_name {
    // Must be in lower case, since assign_field compares its first letter with the lowered first
    // letter of the parameter.
    literal name;
    int field;  // 0 last, 1 first, 2 author, 3 authors, 4 title, 5 url, 6 work, 7 publisher,
                // 8 date, 9 access date
};

// Searched from top to bottom, so the rows need no sorting. Several names may share a field; which
// value wins depends on the order in the template, not on the order here.
constexpr field_name k_fields[] = {
    {WT_LITERAL("last"), 0},       {WT_LITERAL("surname"), 0},      {WT_LITERAL("first"), 1},
    {WT_LITERAL("given"), 1},      {WT_LITERAL("author"), 2},       {WT_LITERAL("autor"), 2},
    {WT_LITERAL("authors"), 3},    {WT_LITERAL("title"), 4},        {WT_LITERAL("titel"), 4},
    {WT_LITERAL("url"), 5},        {WT_LITERAL("work"), 6},         {WT_LITERAL("website"), 6},
    {WT_LITERAL("newspaper"), 6},  {WT_LITERAL("journal"), 6},      {WT_LITERAL("magazine"), 6},
    {WT_LITERAL("periodical"), 6}, {WT_LITERAL("encyclopedia"), 6}, {WT_LITERAL("werk"), 6},
    {WT_LITERAL("sammelwerk"), 6}, {WT_LITERAL("publisher"), 7},    {WT_LITERAL("verlag"), 7},
    {WT_LITERAL("hrsg"), 7},       {WT_LITERAL("date"), 8},         {WT_LITERAL("year"), 8},
    {WT_LITERAL("datum"), 8},      {WT_LITERAL("jahr"), 8},         {WT_LITERAL("access-date"), 9},
    {WT_LITERAL("accessdate"), 9}, {WT_LITERAL("abruf"), 9},        {WT_LITERAL("zugriff"), 9},
};

// Splits a trailing number off the name and stores the value in the matching field: "last2"
// becomes the word "last" with index 1, and plain "last" gets index 0, the same place as "last1".
void assign_field(citation_fields *f, const char *name, uint64_t length, page_slice value) {
    uint64_t digits = 0;
    while (digits < length && name[length - 1 - digits] >= '0' && name[length - 1 - digits] <= '9')
        ++digits;
    uint64_t index = 0;
    // A trailing 0 gives -1, which wraps to a huge index and is turned away by the next test, as
    // are 5 to 9 and numbers of two or more digits.
    if (digits == 1) index = static_cast<uint64_t>(name[length - 1] - '1');
    if (digits > 1 || index > 3) return;
    uint64_t word = length - digits;
    // Most of a citation's parameters are none of these: the length and first letter say so.
    char first = word != 0 ? ascii_lower(name[0]) : '\0';
    for (const field_name &entry : k_fields) {
        if (entry.name.length != word || entry.name.text[0] != first ||
            !equals_word(name, word, entry.name.text))
            continue;
        // Only last, first and author names may be numbered, so "title2" is ignored rather than
        // taken for the title.
        if (digits != 0 && entry.field > 2) return;
        // The order must match the numbers in field_name, which index this array.
        page_slice *slot[] = {&f->last[index], &f->first[index], &f->author[index], &f->authors,
                              &f->title,       &f->url,          &f->work,          &f->publisher,
                              &f->date,        &f->access};
        // The first non-empty value stays: with both "date" and "year" given, the earlier one in
        // the template is used.
        if (slot[entry.field]->length == 0) *slot[entry.field] = value;
        return;
    }
}

// The bytes append_value looks at one by one: line breaks, braces and brackets.
bool is_value_special(char c) {
    return c == '\n' || c == '\r' || c == '{' || c == '}' || c == '[' || c == ']';
}

// A value as inline wikitext: what the scan removed inside it and nested templates left out,
// line feeds as spaces. When `in_label` it goes inside a link's label: a link in it shows its
// label only, and other brackets are references.
int append_value(const page_state *state, page_slice value, uint8_t base, bool in_label,
                 wt_buf *out) {
    const char *src = state->src;
    const uint8_t *removed = state->removed;
    // depth counts the nested templates open at this point; nothing is written while it is above
    // 0.
    uint64_t depth = 0, end = value.offset + value.length;
    bool closes_ahead = true;  // until a search for "]]" fails: none later can succeed
    for (uint64_t i = value.offset; i < end; ++i) {
        if (removed[i] != base) continue;
        char c = src[i];
        if (depth == 0 && !is_value_special(c)) {
            // A run of plain bytes the scan left goes out in one append.
            uint64_t run = i + 1;
            while (run < end && removed[run] == base && !is_value_special(src[run])) ++run;
            if (!wt_buf_append(out, src + i, run - i)) return 0;
            // The loop's own increment then moves on to the first byte after the run.
            i = run - 1;
            continue;
        }
        bool pair = i + 1 < end && src[i + 1] == c;
        // Inside a label, "[[Paris|the city]]" is reduced to "the city" and "[[Paris]]" to
        // "Paris", because a link cannot stand within another link's label.
        if (in_label && depth == 0 && c == '[' && pair && closes_ahead) {
            const void *close = memmem(src + i + 2, end - i - 2, "]]", 2);
            if (close != nullptr) {
                uint64_t link_end = static_cast<uint64_t>(static_cast<const char *>(close) - src);
                // The last bar counts, so of several parts between the brackets only the final one
                // is shown.
                const void *bar = memrchr(src + i + 2, '|', link_end - i - 2);
                uint64_t label =
                    bar != nullptr ? static_cast<uint64_t>(static_cast<const char *>(bar) - src) + 1
                                   : i + 2;
                if (!append_value(state, {label, link_end - label}, base, true, out)) return 0;
                // Together with the loop's increment this steps over both closing brackets.
                i = link_end + 1;
                continue;
            }
            closes_ahead = false;
        }
        // Double braces open or close a nested template and are themselves dropped: "a {{b|c}} d"
        // comes out as "a", two spaces and "d". A closing pair with none open is dropped too, and
        // an opening pair never closed hides the rest of the value.
        if ((c == '{' || c == '}') && pair) {
            if (c == '{')
                ++depth;
            else if (depth != 0)
                --depth;
            ++i;
            continue;
        }
        if (depth != 0) continue;
        // A bare "]" would end the surrounding link early, hence the references in a label. A
        // carriage return and line feed together give two spaces.
        int ok = c == '\n' || c == '\r' ? wt_buf_append_char(out, ' ')
                 : in_label && c == '[' ? wt_buf_append_str(out, "&#91;")
                 : in_label && c == ']' ? wt_buf_append_str(out, "&#93;")
                                        : wt_buf_append_char(out, c);
        if (!ok) return 0;
    }
    return 1;
}

// Accepts a web address only if something follows the scheme and no byte in it could end the
// bracketed link or start other markup. White space is refused because it would split the address
// from the label.
bool usable_url(const char *p, uint64_t n) {
    bool scheme =
        (n > 7 && equals_word(p, 7, "http://")) || (n > 8 && equals_word(p, 8, "https://"));
    for (uint64_t i = 0; scheme && i < n; ++i)
        scheme = !is_wiki_space(p[i]) && p[i] != ']' && p[i] != '[' && p[i] != '<' && p[i] != '>' &&
                 p[i] != '"' && p[i] != '{' && p[i] != '}';
    return scheme;
}

// Looks back past closing apostrophes, so a work written as ''Example Inc.'' gets just a space and
// not a second full stop.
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
        // A last name is preferred and the author value of the same number fills in for it. A
        // first name without a last name is not shown. Doe with Jane, then Roe, gives "Doe, Jane;
        // Roe".
        page_slice name = f.last[i].length != 0 ? f.last[i] : f.author[i];
        if (name.length == 0) continue;
        if (authors++ != 0) ok = wt_buf_append_str(out, "; ");
        ok = ok && append_value(state, name, base, false, out);
        if (ok && f.last[i].length != 0 && f.first[i].length != 0)
            ok = wt_buf_append_str(out, ", ") && append_value(state, f.first[i], base, false, out);
    }
    // The collective field is used only when no single author was found; setting the count lets
    // the date follow it in parentheses just the same.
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
        // usable_url is false for an empty slice, so the removal mark is read only for a URL that
        // is really there. A URL whose first byte the scan removed is not linked.
        bool linked = usable_url(url, f.url.length) && state->removed[f.url.offset] == base;
        // With a link, the title becomes its label, which is why linked is passed on as in_label.
        // The quotation marks stand outside the brackets.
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
    // Without authors the date has not been written yet and gets a sentence of its own after the
    // publisher.
    if (ok && !dated && f.date.length != 0)
        ok = append_value(state, f.date, base, false, out) && append_sentence_end(out);
    // An access date alone says nothing about the source, so it is written only after some other
    // field.
    if (ok && f.access.length != 0 && out->length != 0)
        ok = wt_buf_append_str(out, german ? "Abgerufen am " : "Retrieved ") &&
             append_value(state, f.access, base, false, out) && append_sentence_end(out);
    // Each sentence end leaves a space behind it; the last one has nothing to separate.
    while (ok && out->length != 0 && out->data[out->length - 1] == ' ')
        wt_buf_truncate(out, out->length - 1);
    return ok;
}

}  // namespace

// Returns 0 only on failure. A template with no usable field succeeds and appends nothing, and
// add_placeholder then leaves no placeholder for it.
int append_citation_html(page_state *state, const replacement &citation, uint8_t base,
                         wt_buf *out) {
    template_call call = {};
    if (!split_template_call(state->src, citation.start, citation.end, &call, &state->splitting)) {
        // Text that does not split as a call is no error and shows nothing; only an argument array
        // that could not grow is reported as failure.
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
    // Can go already here: the fields and the name refer to the source text, not to the argument
    // array.
    call.release();
    wt_buf wikitext = {};
    // append_built_wikitext frees the wikitext whether or not building it succeeded, so it must
    // not be freed here as well.
    return append_built_wikitext(citation_wikitext(state, f, base, german, &wikitext), &wikitext,
                                 out);
}
