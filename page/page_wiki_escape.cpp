// page_wiki_escape.cpp - see page_wiki_escape.h.
#include "page_wiki_escape.h"

#include <cstdio>
#include <cstring>

namespace {

// Writes text out in one left-to-right pass so that wikitext shows it instead of reading it as
// markup. At each position the table of fixed patterns is tried first, then the protocols that
// take a bare colon, and last the single byte, which becomes a numeric reference if it is in the
// markup set and is copied otherwise. Matching looks at the input alone, so references already
// written are not escaped again. Nothing is kept between calls.
struct name_escape {
    literal from;
    // A row whose pattern starts with "\n" needs a replacement that starts with "\n" too: at the
    // text's start the first byte of both is skipped.
    literal to;
};
// At each place the longest that matches is replaced; a line's start is one past "\n" (the text
// is read as if one stood before it).
constexpr name_escape k_name_escapes[] = {
    {WT_LITERAL("\n----"), WT_LITERAL("\n&#45;---")},
    {WT_LITERAL("\r----"), WT_LITERAL("\r&#45;---")},
    {WT_LITERAL("ISBN "), WT_LITERAL("ISBN&#32;")},
    {WT_LITERAL("ISBN\t"), WT_LITERAL("ISBN&#9;")},
    {WT_LITERAL("ISBN\n"), WT_LITERAL("ISBN&#10;")},
    {WT_LITERAL("ISBN\r"), WT_LITERAL("ISBN&#13;")},
    {WT_LITERAL("PMID "), WT_LITERAL("PMID&#32;")},
    {WT_LITERAL("PMID\t"), WT_LITERAL("PMID&#9;")},
    {WT_LITERAL("PMID\n"), WT_LITERAL("PMID&#10;")},
    {WT_LITERAL("PMID\r"), WT_LITERAL("PMID&#13;")},
    {WT_LITERAL("RFC "), WT_LITERAL("RFC&#32;")},
    {WT_LITERAL("RFC\t"), WT_LITERAL("RFC&#9;")},
    {WT_LITERAL("RFC\n"), WT_LITERAL("RFC&#10;")},
    {WT_LITERAL("RFC\r"), WT_LITERAL("RFC&#13;")},
    {WT_LITERAL("://"), WT_LITERAL("&#58;//")},
    {WT_LITERAL("~~~"), WT_LITERAL("~~&#126;")},
    {WT_LITERAL("!!"), WT_LITERAL("&#33;!")},
    {WT_LITERAL("__"), WT_LITERAL("_&#95;")},
    {WT_LITERAL("\n!"), WT_LITERAL("\n&#33;")},
    {WT_LITERAL("\r!"), WT_LITERAL("\r&#33;")},
    {WT_LITERAL("\n#"), WT_LITERAL("\n&#35;")},
    {WT_LITERAL("\r#"), WT_LITERAL("\r&#35;")},
    {WT_LITERAL("\n*"), WT_LITERAL("\n&#42;")},
    {WT_LITERAL("\r*"), WT_LITERAL("\r&#42;")},
    {WT_LITERAL("\n:"), WT_LITERAL("\n&#58;")},
    {WT_LITERAL("\r:"), WT_LITERAL("\r&#58;")},
    {WT_LITERAL("\n "), WT_LITERAL("\n&#32;")},
    {WT_LITERAL("\r "), WT_LITERAL("\r&#32;")},
    {WT_LITERAL("\n\n"), WT_LITERAL("\n&#10;")},
    {WT_LITERAL("\r\n"), WT_LITERAL("&#13;\n")},
    {WT_LITERAL("\n\r"), WT_LITERAL("\n&#13;")},
    {WT_LITERAL("\r\r"), WT_LITERAL("\r&#13;")},
    {WT_LITERAL("\n\t"), WT_LITERAL("\n&#9;")},
    {WT_LITERAL("\r\t"), WT_LITERAL("\r&#9;")},
};
// With '&' and ';' in the set, a reference in the input shows as typed: "&lt;" becomes
// "&#38;lt&#59;".
constexpr const char k_name_markup[] = "\"&'<=>[]{|};";

// Protocols written without "//" ("mailto:"): their ':' is written as a reference after a word's
// start.
constexpr const char *k_colon_protocols[] = {"bitcoin", "geo",  "magnet", "mailto",
                                             "matrix",  "news", "sip",    "sips",
                                             "sms",     "tel",  "urn",    "xmpp"};

bool is_word_byte(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}

// The length of a protocol of k_colon_protocols and its ':' at p[i] (at a word's start), else 0.
uint64_t colon_protocol_at(const char *p, uint64_t n, uint64_t i) {
    // Only ASCII letters, digits and '_' block a match, so "xmailto:" is left alone, while a
    // protocol right after a non-ASCII byte counts as starting a word.
    if (i != 0 && is_word_byte(p[i - 1])) return 0;
    for (const char *protocol : k_colon_protocols) {
        uint64_t k = std::strlen(protocol);
        // The strict '>' leaves room for the colon. Requiring that colon also tells "sip:" from
        // "sips:", whatever their order in the list.
        if (n - i > k && equal_folded(p + i, protocol, k) && p[i + k] == ':') return k + 1;
    }
    return 0;
}

}  // namespace

// Returns 0 as soon as an append fails, leaving what was already written in out; empty input
// appends nothing and gives 1.
int append_wiki_escaped(wt_buf *out, const char *p, uint64_t n) {
    for (uint64_t i = 0; i < n;) {
        // Patterns that start with a line break also match at the start, before p[0].
        bool at_start = i == 0;
        const name_escape *best = nullptr;
        // Most bytes start no pattern: only these, and the text's start, are tried.
        bool may_start = at_start || std::strchr("\n\rIPR:~!_", p[i]) != nullptr;
        // A new row whose first byte is missing from the set above would match only at the text's
        // start.
        for (const name_escape &e : k_name_escapes) {
            if (!may_start) break;
            const char *from = e.from.text;
            uint64_t length = e.from.length;
            bool matches =
                at_start && from[0] == '\n'
                    ? n - i >= length - 1 && std::memcmp(p + i, from + 1, length - 1) == 0
                    : n - i >= length && std::memcmp(p + i, from, length) == 0;
            // On equal lengths the earlier row stays: "!!" at the start takes its own row, not the
            // one for "\n!".
            if (matches && (best == nullptr || length > best->from.length)) best = &e;
        }
        if (best != nullptr) {
            bool virtual_break = at_start && best->from.text[0] == '\n';
            if (!(virtual_break ? wt_buf_append(out, best->to.text + 1, best->to.length - 1)
                                : wt_buf_append(out, best->to.text, best->to.length)))
                return 0;
            // The imagined line break was never in the input, so it is not counted: "*a" at the
            // start matches "\n*", writes "&#42;" and moves on by 1, not 2.
            i += best->from.length - (virtual_break ? 1 : 0);
            continue;
        }
        if (uint64_t k = colon_protocol_at(p, n, i)) {
            // k includes the colon, so the name keeps its case: "Mailto:x" has k = 7, copies 6
            // bytes and gives "Mailto&#58;x".
            if (!wt_buf_append(out, p + i, k - 1) || !wt_buf_append_str(out, "&#58;")) return 0;
            i += k;
            continue;
        }
        char c = p[i++];
        // strchr also finds the terminating zero, so without the first test a zero byte would be
        // taken for markup.
        bool markup = c != '\0' && std::strchr(k_name_markup, c) != nullptr;
        if (!markup) {
            if (!wt_buf_append_char(out, c)) return 0;
            continue;
        }
        // The longest reference here is "&#125;", 6 characters and a terminator.
        char ref[8];
        int k = std::snprintf(ref, sizeof ref, "&#%d;", static_cast<unsigned char>(c));
        if (!wt_buf_append(out, ref, static_cast<uint64_t>(k))) return 0;
    }
    return 1;
}
