// page_functions.cpp - one table of the parser functions and magic words that take their
// arguments expanded: each row a name and the function that writes its text. A page title is read
// once into its namespace and its text; every result is bounded by its arguments' size (padding
// by a fixed cap), so expansion's budget holds.
#include "page_functions.h"

#include <cstdio>
#include <cstring>

#include "page_existence.h"
#include "page_expr.h"
#include "page_limits.h"
#include "page_magic.h"
#include "page_note_marks.h"
#include "page_set_aside.h"
#include "page_special.h"
#include "page_state.h"
#include "page_templates.h"
#include "page_time.h"
#include "page_wiki_escape.h"
#include "wt_page_contract.h"

namespace {

// One row of the namespace table. A null name stands for a namespace named after the site, so code
// that walks the rows must test for null before strlen, and append_namespace_name settles 4 and 5
// before it reaches them.
struct namespace_entry {
    int number;
    const char *name;  // nullptr for the project's (the site name)
};

// Subject namespaces have even numbers and their talk namespaces the odd number after, which
// page_name relies on when it sets or clears the lowest bit. A new pair has to keep that. Negative
// numbers stand apart and have no talk side. A number with no row here is refused by namespace_of.
constexpr namespace_entry k_namespaces[] = {
    {0, ""},          {1, "Talk"},           {2, "User"},      {3, "User talk"},
    {4, nullptr},     {5, nullptr},          {6, "File"},      {7, "File talk"},
    {8, "MediaWiki"}, {9, "MediaWiki talk"}, {10, "Template"}, {11, "Template talk"},
    {12, "Help"},     {13, "Help talk"},     {14, "Category"}, {15, "Category talk"},
    {100, "Portal"},  {101, "Portal talk"},  {118, "Draft"},   {119, "Draft talk"},
    {828, "Module"},  {829, "Module talk"},  {-1, "Special"},  {-2, "Media"},
};

// A second name for a namespace, used for reading alone. append_namespace_name writes from the
// main table or the site name, so a title given as "Image:X" comes out under "File".
struct alias_entry {
    const char *name;
    int number;
};
constexpr alias_entry k_namespace_aliases[] = {
    {"Image", 6}, {"Image talk", 7}, {"Project", 4}, {"Project talk", 5}, {"WP", 4}, {"WT", 5},
};

// Compares with ASCII case folded and '_' equal to a space. Lengths must agree first, so runs of
// spaces are not folded here; read_title has already done that for the names it passes.
bool same_name(const char *a, uint64_t an, const char *b, uint64_t bn) {
    if (an != bn) return false;
    for (uint64_t i = 0; i < an; ++i) {
        char x = a[i] == '_' ? ' ' : a[i], y = b[i] == '_' ? ' ' : b[i];
        if (ascii_lower(x) != ascii_lower(y)) return false;
    }
    return true;
}

// False means an append failed, not that the number is unknown: an unknown number writes nothing
// and succeeds. The main namespace writes nothing too, which is how append_full_name knows to
// leave out the colon.
bool append_namespace_name(const page_config *config, int number, wt_buf *out) {
    if (number == 4) return wt_buf_append(out, config->site_name, config->site_name_length);
    if (number == 5)
        return wt_buf_append(out, config->site_name, config->site_name_length) &&
               wt_buf_append_str(out, " talk");
    for (const namespace_entry &e : k_namespaces)
        if (e.number == number) return wt_buf_append_str(out, e.name);
    return true;
}

// The namespace a name (number, canonical name, alias, the site's) means; false for none.
bool namespace_of(const page_config *config, const char *p, uint64_t n, int *number) {
    // An empty name means the main namespace. Leaving here also keeps the read of p[0] below
    // within the name.
    if (n == 0) {
        *number = 0;
        return true;
    }
    // At most four characters, sign included, are taken as a number, so v below stays far inside
    // an int. "-1" and "828" qualify; "12345" is looked up as a name instead.
    bool digits = n <= 4, negative = p[0] == '-';
    for (uint64_t i = negative ? 1 : 0; i < n; ++i) digits = digits && p[i] >= '0' && p[i] <= '9';
    // A digit must follow the sign, so a lone "-" goes on to the name lookups.
    if (digits && n > (negative ? 1u : 0u)) {
        int v = 0;
        for (uint64_t i = negative ? 1 : 0; i < n; ++i) v = v * 10 + (p[i] - '0');
        v = negative ? -v : v;
        // A number counts when the table has it: "7" gives File talk, while "99" ends in false
        // without being tried as a name.
        for (const namespace_entry &e : k_namespaces)
            if (e.number == v) return *number = v, true;
        return false;
    }
    // The order decides clashes: canonical names, then aliases, then the site's name. A site
    // called "Help" would still have "Help" read as 12, not 4.
    for (const namespace_entry &e : k_namespaces)
        if (e.name != nullptr && e.number != 0 && same_name(p, n, e.name, std::strlen(e.name)))
            return *number = e.number, true;
    for (const alias_entry &a : k_namespace_aliases)
        if (same_name(p, n, a.name, std::strlen(a.name))) return *number = a.number, true;
    if (same_name(p, n, config->site_name, config->site_name_length)) return *number = 4, true;
    // The site's talk namespace is matched in two pieces, since its name is in no table. n > 5
    // keeps n - 5 from wrapping and asks for something before " talk"; "_talk" matches as well.
    if (n > 5 && same_name(p + n - 5, 5, " talk", 5) &&
        same_name(p, n - 5, config->site_name, config->site_name_length))
        return *number = 5, true;
    return false;
}

// A title read as a wiki reads it: spaces for '_' and runs of them, trimmed, a known namespace
// split off, the first letter of its text upper-case.
struct title {
    int ns;
    // Holds length bytes with no terminating zero, so it is read with length and not as a C
    // string.
    char text[k_longest_title + 1];
    uint64_t length;
};

// False means the cleaned title is longer than k_longest_title bytes. The limit applies after
// spaces are folded, so padding around a title does not count. An empty title succeeds with length
// 0, and callers then write an empty text.
bool read_title(const page_config *config, const char *p, uint64_t n, title *t) {
    char clean[k_longest_title + 1];
    uint64_t k = 0;
    bool space = false;
    for (uint64_t i = 0; i < n; ++i) {
        char c = p[i] == '_' ? ' ' : p[i];
        if (is_wiki_space(c)) {
            // A space is remembered rather than written, and goes out when the next visible
            // character arrives. Leading ones are dropped because k is still 0, trailing ones
            // because nothing follows: " a__b " becomes "a b".
            space = k != 0;
            continue;
        }
        if (space && k < k_longest_title) clean[k++] = ' ';
        space = false;
        // The pending space above may have taken the last byte, so the limit is tested again
        // before the character is stored. That keeps k at or below k_longest_title.
        if (k == k_longest_title) return false;
        clean[k++] = c;
    }
    t->ns = 0;
    uint64_t start = 0;
    if (k != 0 && clean[0] == ':') start = 1;  // ":Page" is the main namespace's
    // The first colon after start is the one tried, so "Help:Talk:x" is namespace 12 with the text
    // "Talk:x", and ":File:A" is still namespace 6. An unknown prefix stays part of the text.
    if (const void *colon = std::memchr(clean + start, ':', k - start)) {
        uint64_t at = static_cast<uint64_t>(static_cast<const char *>(colon) - clean);
        // The end is moved back over a space before the colon, so "File :A" reads like "File:A".
        uint64_t end = at;
        while (end > start && clean[end - 1] == ' ') --end;
        int number;
        // The end > start test matters because namespace_of takes an empty name as the main
        // namespace: without it, "::A" would lose its second colon.
        if (end > start && namespace_of(config, clean + start, end - start, &number)) {
            t->ns = number;
            start = at + 1;
            while (start < k && clean[start] == ' ') ++start;
        }
    }
    t->length = k - start;
    std::memcpy(t->text, clean + start, t->length);
    // The guard covers titles with no text after the namespace, such as "File:", where text[0] was
    // never set.
    if (t->length != 0) t->text[0] = ascii_upper(t->text[0]);
    return true;
}

// Whether a namespace has subpages (as a wiki's defaults have it: not the main one, files or
// categories).
bool has_subpages(int ns) { return ns != 0 && ns != 6 && ns != 14 && ns > 0; }

// What the three modes do differently. query writes a space as '+'; wiki writes it as '_' and
// keeps the marks usual in page addresses, '/' and ':' among them; path writes it as %20 and keeps
// '~'.
enum class url_mode { query, wiki, path };

// Works byte by byte, so a letter of several UTF-8 bytes becomes several escapes: é turns into
// %C3%A9. The output is at most three times the input.
bool append_url_encoded(wt_buf *out, const char *p, uint64_t n, url_mode mode) {
    static constexpr char k_hex[] = "0123456789ABCDEF";
    for (uint64_t i = 0; i < n; ++i) {
        unsigned char c = static_cast<unsigned char>(p[i]);
        bool alnum = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        bool kept = alnum || c == '-' || c == '_' || c == '.';
        if (mode == url_mode::path && c == '~') kept = true;
        // strchr also finds the terminating zero of its string, so without the c != 0 test a zero
        // byte would count as a kept mark and be written raw.
        if (mode == url_mode::wiki && std::strchr(";:@$!*(),/~", c) != nullptr && c != 0)
            kept = true;
        bool ok;
        if (c == ' ' && mode != url_mode::path)
            ok = wt_buf_append_char(out, mode == url_mode::query ? '+' : '_');
        else if (kept)
            ok = wt_buf_append_char(out, static_cast<char>(c));
        else {
            // The high half of the byte comes first: '/' is 0x2F and becomes %2F. The array has no
            // terminating zero, hence the explicit length of 3.
            char hex[3] = {'%', k_hex[c >> 4], k_hex[c & 15]};
            ok = wt_buf_append(out, hex, 3);
        }
        if (!ok) return false;
    }
    return true;
}

// The name, in its E form as in a page's address (spaces as '_').
bool append_name(wt_buf *out, const char *p, uint64_t n, bool encoded) {
    if (!encoded) return append_wiki_escaped(out, p, n);
    // The address's form keeps ':', '*' and the like: it is escaped as a name too.
    wt_buf address = {};
    // An empty name appends nothing, so address.data can still be null here, and "" stands in for
    // it.
    bool ok = append_url_encoded(&address, p, n, url_mode::wiki) &&
              append_wiki_escaped(out, address.data != nullptr ? address.data : "", address.length);
    wt_buf_free(&address);
    return ok;
}

// What a handler works with, all of it borrowed for the length of one call: the input, the buffer
// that receives the text, and the page settings that fn_setting changes.
struct call {
    const function_input *in;
    wt_buf *out;
    page_settings *settings;
    // A missing argument reads as empty with a usable pointer, so handlers can ask for one without
    // checking the count. The fallback is static, so the returned reference outlives the call.
    const function_arg &arg(uint64_t i) const {
        static constexpr function_arg k_none = {"", 0};
        return i < in->count ? in->args[i] : k_none;
    }
    // Tells an argument left out from one given empty, which arg() cannot. fn_tag and the padding
    // functions give different results for the two.
    bool has(uint64_t i) const { return i < in->count; }
};

// The page title a page-name word is about: its argument, else the page's own.
bool subject_title(const call &c, title *t) {
    // With a colon even an empty argument is the subject, so {{PAGENAME:}} writes nothing rather
    // than the page's own name.
    if (c.in->has_colon) return read_title(c.in->config, c.arg(0).p, c.arg(0).n, t);
    return read_title(c.in->config, c.in->config->title, c.in->config->title_length, t);
}

// The namespace goes through a buffer of its own so that it is escaped or encoded like the text,
// and so that its length shows whether a colon is due. In the main namespace the result is the
// bare text, without a leading ':'.
bool append_full_name(const call &c, const title &t, bool encoded) {
    wt_buf ns = {};
    bool ok = append_namespace_name(c.in->config, t.ns, &ns);
    if (ok && ns.length != 0)
        ok = append_name(c.out, ns.data, ns.length, encoded) && wt_buf_append_char(c.out, ':');
    wt_buf_free(&ns);
    return ok && append_name(c.out, t.text, t.length, encoded);
}

// Which piece of a title page_name writes. For the text "A/b/c" in a namespace with subpages, base
// is "A/b", root is "A" and sub is "c"; page is the whole text and full adds the namespace.
enum class page_part {
    page,
    full,
    base,
    root,
    sub,
    name_space,
    talk,
    subject,
    talk_space,
    subject_space
};

// A title that is too long writes nothing and still counts as handled; -1 is kept for a failed
// append. The piece is picked by moving p and n within t.text, so nothing is copied.
int page_name(const call &c, page_part part, bool encoded) {
    title t;
    if (!subject_title(c, &t)) return 1;
    const char *p = t.text;
    uint64_t n = t.length;
    // With no slash, or in a namespace without subpages, p and n stay as they are, so base, root
    // and sub all give the whole text: "A/b" in the main namespace remains "A/b".
    if (has_subpages(t.ns) && (part == page_part::base || part == page_part::sub)) {
        // The last slash is wanted here, while root below looks for the first; the two differ once
        // a page is nested more than one level deep.
        if (const void *slash = memrchr(p, '/', n)) {
            uint64_t at = static_cast<uint64_t>(static_cast<const char *>(slash) - p);
            if (part == page_part::base)
                n = at;
            else
                p += at + 1, n -= at + 1;
        }
    } else if (has_subpages(t.ns) && part == page_part::root) {
        if (const void *slash = std::memchr(p, '/', n))
            n = static_cast<uint64_t>(static_cast<const char *>(slash) - p);
    }
    bool ok = true;
    switch (part) {
        case page_part::page:
        case page_part::base:
        case page_part::root:
        case page_part::sub: ok = append_name(c.out, p, n, encoded); break;
        case page_part::full: ok = append_full_name(c, t, encoded); break;
        case page_part::talk_space:
        case page_part::subject_space:
            // The bit steps below would go astray on negative numbers: -1 & ~1 is -2, which would
            // turn Special into Media.
            if (t.ns < 0) break;  // special pages have neither
            // Talk numbers are the odd ones: 10 | 1 is 11 and 11 & ~1 is 10, while a number
            // already on the wanted side does not change. The case below then writes the name of
            // the new number.
            t.ns = part == page_part::talk_space ? t.ns | 1 : t.ns & ~1;
            [[fallthrough]];
        case page_part::name_space: {
            wt_buf ns = {};
            ok = append_namespace_name(c.in->config, t.ns, &ns) &&
                 append_name(c.out, ns.data != nullptr ? ns.data : "", ns.length, encoded);
            wt_buf_free(&ns);
            break;
        }
        case page_part::talk:
        case page_part::subject:
            if (t.ns < 0) break;  // special pages have neither
            // The same step on the number, but the text is kept: page X of the main namespace has
            // its talk page at "Talk:X", as 0 | 1 is 1.
            t.ns = part == page_part::talk ? t.ns | 1 : t.ns & ~1;
            ok = append_full_name(c, t, encoded);
            break;
    }
    return ok ? 1 : -1;
}

// Returns 1 or 0, where 0 is a failed append. Handlers report that as -1, so the result has to be
// tested as true or false and not handed on. All three pieces are HTML-escaped, as detail may be
// text from the page.
int append_error_text(const page_config *config, wt_buf *out, const char *before,
                      const char *detail, uint64_t n, const char *after) {
    bool expanded = (config->flags & WTPAGE_EXPAND_ONLY) != 0;
    return wt_buf_append_str(out,
                             expanded ? "<strong class=\"error\">" : "<span class=\"error\">") &&
           wt_buf_append_html_escaped(out, before, std::strlen(before)) &&
           wt_buf_append_html_escaped(out, detail, n) &&
           wt_buf_append_html_escaped(out, after, std::strlen(after)) &&
           wt_buf_append_str(out, expanded ? "</strong>" : "</span>");
}

int fn_expr(const call &c) {
    double value;
    bool empty;
    wt_buf message = {};
    // A result of 0 means message holds the error to show, and below 0 means failure. Value and
    // empty are read further down only when the result is above 0.
    int r = evaluate_expression(c.arg(0).p, c.arg(0).n, &value, &empty, &message);
    if (r == 0 && !append_error(c.in->config, c.out, wt_buf_cstring(&message), message.length))
        r = -1;
    wt_buf_free(&message);
    if (r < 0) return -1;
    // At r == 0 the error has already been written, and an empty expression shows nothing; both
    // count as handled.
    if (r == 0 || empty) return 1;
    return append_expression_number(value, c.out) ? 1 : -1;
}

// Argument 0 is the format and argument 1 the time, read against the configured now. #time and
// #timel both lead here, so they give the same text.
int fn_time(const call &c) {
    int64_t seconds;
    // 20 is the length in bytes of the message and has to change with it.
    if (!read_time(c.arg(1).p, c.arg(1).n, c.in->config->now, &seconds))
        return append_error(c.in->config, c.out, "Error: Invalid time.", 20) ? 1 : -1;
    return append_time_format(c.arg(0).p, c.arg(0).n, seconds, c.out, c.arg(2).p, c.arg(2).n) ? 1
                                                                                              : -1;
}

int fn_dateformat(const call &c) {
    return append_date_format(c.arg(0).p, c.arg(0).n, c.arg(1).p, c.arg(1).n, c.out) ? 1 : -1;
}

// Tags #tag may build: the extension tags a page's rules (or a wiki's usual extensions) know, and
// the HTML tags wikitext allows.
constexpr const char *k_tag_names[] = {
    "ref",
    "references",
    "nowiki",
    "pre",
    "gallery",
    "math",
    "syntaxhighlight",
    "source",
    "poem",
    "templatestyles",
    "indicator",
    "score",
    "timeline",
    "chem",
    "ce",
    "graph",
    "mapframe",
    "maplink",
    "section",
    "categorytree",
    "imagemap",
    "hiero",
    "inputbox",
    "charinsert",
    "includeonly",
    "noinclude",
    "onlyinclude",
    // The HTML tags wikitext allows, which the wiki's #tag builds too.
    "span",
    "div",
    "p",
    "b",
    "i",
    "u",
    "s",
    "strike",
    "sup",
    "sub",
    "small",
    "big",
    "code",
    "tt",
    "kbd",
    "samp",
    "var",
    "abbr",
    "cite",
    "q",
    "dfn",
    "mark",
    "del",
    "ins",
    "strong",
    "em",
    "font",
    "center",
    "blockquote",
    "bdi",
    "bdo",
    "ruby",
    "rb",
    "rt",
    "rp",
    "time",
    "data",
    "ul",
    "ol",
    "li",
    "dl",
    "dt",
    "dd",
    "table",
    "caption",
    "tr",
    "td",
    "th",
    "h1",
    "h2",
    "h3",
    "h4",
    "h5",
    "h6",
};

// Argument 0 is the tag's name, argument 1 its content, and the rest are attributes. The result is
// the tag written out as text: for the name "div", the content "x" and "id=a", it is a div element
// with id="a" around x.
int fn_tag(const call &c) {
    const function_arg &name = c.arg(0);
    bool known = false;
    // The name is written back unescaped below, which is why it has to match a listed word first.
    for (const char *tag : k_tag_names) known = known || equals_word(name.p, name.n, tag);
    if (!known) {
        // Written by hand rather than through append_error because the quotes are already entities
        // and would be escaped a second time. The name, being free text, is escaped.
        bool ok = wt_buf_append_str(c.out, "<span class=\"error\">") &&
                  wt_buf_append_str(c.out, "Unknown extension tag &quot;") &&
                  wt_buf_append_html_escaped(c.out, name.p, name.n) &&
                  wt_buf_append_str(c.out, "&quot;</span>");
        return ok ? 1 : -1;
    }
    // The notes read the refs and lists built here as the wiki evaluates them.
    bool made = (c.in->config->flags & WTPAGE_EXPAND_ONLY) == 0 &&
                (equals_word(name.p, name.n, "ref") || equals_word(name.p, name.n, "references"));
    // The mark comes straight after the name, in the closing tag as well as the opening one, so
    // that the two names still agree.
    bool ok = wt_buf_append_char(c.out, '<') && wt_buf_append(c.out, name.p, name.n) &&
              (!made || wt_buf_append_char(c.out, k_made_mark));
    for (uint64_t i = 2; ok && i < c.in->count; ++i) {
        const function_arg &a = c.arg(i);
        // The split is at the first '=', so "a=b=c" has the name a and the value "b=c". A part
        // without '=' is no attribute and is skipped.
        const void *eq = std::memchr(a.p, '=', a.n);
        if (eq == nullptr) continue;
        const char *k = a.p, *v = static_cast<const char *>(eq) + 1;
        uint64_t kn = static_cast<uint64_t>(static_cast<const char *>(eq) - a.p);
        uint64_t vn = a.n - kn - 1;
        trim_both(&k, &kn);
        trim_both(&v, &vn);
        // One matching pair of quotes is taken off, since the value gets its own below. The test
        // for two bytes stops a lone quote from pairing with itself.
        if (vn >= 2 && (v[0] == '"' || v[0] == '\'') && v[vn - 1] == v[0]) ++v, vn -= 2;
        if (kn == 0) continue;
        ok = wt_buf_append_char(c.out, ' ') && wt_buf_append_html_escaped(c.out, k, kn) &&
             wt_buf_append_str(c.out, "=\"") && wt_buf_append_html_escaped(c.out, v, vn) &&
             wt_buf_append_char(c.out, '"');
    }
    // What counts is whether the content was given, not whether it is empty: {{#tag:references}}
    // closes itself, while {{#tag:ref|}} gets an opening and a closing tag.
    if (!c.has(1)) return ok && wt_buf_append_str(c.out, "/>") ? 1 : -1;
    // The content goes in unescaped, because it is markup that is still to be read.
    ok = ok && wt_buf_append_char(c.out, '>') && wt_buf_append(c.out, c.arg(1).p, c.arg(1).n) &&
         wt_buf_append_str(c.out, "</") && wt_buf_append(c.out, name.p, name.n) &&
         (!made || wt_buf_append_char(c.out, k_made_mark)) && wt_buf_append_char(c.out, '>');
    return ok ? 1 : -1;
}

// A whole number argument (as written, any sign), or `fallback`.
int64_t whole_number(const function_arg &a, int64_t fallback) {
    const char *p = a.p;
    uint64_t n = a.n;
    if (n == 0) return fallback;
    bool negative = p[0] == '-';
    uint64_t i = negative || p[0] == '+' ? 1 : 0;
    // A sign with no digits after it is no number.
    if (i == n) return fallback;
    int64_t v = 0;
    for (; i < n; ++i) {
        if (p[i] < '0' || p[i] > '9') return fallback;
        // Growth stops once v reaches the limit, so a long run of digits cannot overflow; at most
        // one digit is added past that point. The remaining digits are still checked, and a stray
        // letter among them gives the fallback.
        if (v < k_largest_whole_number) v = v * 10 + (p[i] - '0');
    }
    return negative ? -v : v;
}

// Counts the bytes that do not continue a UTF-8 character, those whose top two bits are not 10.
// For é, stored as C3 A9, the first byte counts and the second does not, giving 1.
uint64_t code_points(const char *p, uint64_t n) {
    uint64_t count = 0;
    for (uint64_t i = 0; i < n; ++i) count += (static_cast<unsigned char>(p[i]) & 0xC0) != 0x80;
    return count;
}

int pad_with(const call &c, const function_arg &text, int64_t width, bool left,
             const wt_buf &padding);

// A width that is missing or no whole number becomes 0, which leaves the text unpadded.
int fn_pad(const call &c, bool left) {
    const function_arg &text = c.arg(0);
    int64_t width = whole_number(c.arg(1), 0);
    // The padding is a string: what the wiki sets aside in it (<nowiki/>) is no part of it.
    wt_buf padding = {};
    if (c.has(2) && !append_without_set_aside(&padding, c.arg(2).p, c.arg(2).n)) return -1;
    // The padding work is a separate function so that its several returns all come back to the one
    // release of the buffer below.
    int done = pad_with(c, text, width, left, padding);
    wt_buf_free(&padding);
    return done;
}

int pad_with(const call &c, const function_arg &text, int64_t width, bool left,
             const wt_buf &padding) {
    // An empty padding leaves the text as it is; none given pads with zeros.
    if (c.has(2) && padding.length == 0) return wt_buf_append(c.out, text.p, text.n) ? 1 : -1;
    // From here pad holds at least one byte, either the given padding or "0", so the loop below
    // moves forward on every turn. It borrows the bytes from padding, which fn_pad still owns.
    const function_arg pad =
        c.has(2) ? function_arg{padding.data, padding.length} : function_arg{"0", 1};
    // The width comes from the page, so this cap is what bounds the output.
    if (width > static_cast<int64_t>(k_widest_padding)) width = k_widest_padding;
    // Width is measured in characters, not bytes: é padded to 3 with zeros gets two of them.
    uint64_t have = code_points(text.p, text.n);
    bool ok = left || wt_buf_append(c.out, text.p, text.n);
    // The pad string repeated, its last copy cut at a character's end.
    for (uint64_t added = 0, i = 0;
         ok && have + added < static_cast<uint64_t>(width > 0 ? width : 0);) {
        // k is the byte length of the character at i, so i moves in bytes while added counts
        // characters. Padding "7" on the left to 5 with "ab" adds a, b, a, b and gives "abab7".
        uint64_t k = 1;
        while (i + k < pad.n && (static_cast<unsigned char>(pad.p[i + k]) & 0xC0) == 0x80) ++k;
        ok = wt_buf_append(c.out, pad.p + i, k);
        ++added;
        i += k;
        if (i >= pad.n) i = 0;
    }
    if (left) ok = ok && wt_buf_append(c.out, text.p, text.n);
    return ok ? 1 : -1;
}

int fn_plural(const call &c) {
    // The number as formatnum's R reads it back.
    wt_buf plain = {};
    // The 9 is the length of "formatnum". A zero result here means failure, and ok keeps the steps
    // below from running on a half-made number.
    bool ok = append_formatted(formatting_word("formatnum", 9), c.arg(0).p, c.arg(0).n, &plain,
                               number_style::unformatted) != 0;
    number_form f;
    const char *p = plain.data != nullptr ? plain.data : "";
    // Singular means a plain number that fills the whole text, with a single integer digit 1 and a
    // fraction of nothing but zeros: "1" and "1.0" qualify, "1.5", "11" and "1e0" do not. The
    // tests before f.end must come first, as f is filled by read_number_form.
    bool one = ok && read_number_form(p, plain.length, 0, true, &f) && f.end == plain.length &&
               !f.has_exponent && f.digits_end - f.digits == 1 && p[f.digits] == '1' && [&] {
                   for (uint64_t i = f.fraction; i < f.fraction_end; ++i)
                       if (p[i] != '0') return false;
                   return true;
               }();
    // p points into plain, so the buffer may go only once the digits have been checked.
    wt_buf_free(&plain);
    if (!ok) return -1;
    // With one form given, it serves for every number.
    uint64_t form = one || !c.has(2) ? 1 : 2;
    return wt_buf_append(c.out, c.arg(form).p, c.arg(form).n) ? 1 : -1;
}

int fn_urlencode(const call &c) {
    const function_arg &mode = c.arg(1);
    // Anything other than "wiki" or "path", a missing argument included, means query. For "a b"
    // the three give "a_b", "a%20b" and "a+b".
    url_mode m = equals_word(mode.p, mode.n, "wiki")   ? url_mode::wiki
                 : equals_word(mode.p, mode.n, "path") ? url_mode::path
                                                       : url_mode::query;
    // What the wiki sets aside (<nowiki/>, <pre>…</pre>) is no part of the text encoded.
    wt_buf text = {};
    bool ok = append_without_set_aside(&text, c.arg(0).p, c.arg(0).n) &&
              append_url_encoded(c.out, text.data != nullptr ? text.data : "", text.length, m);
    wt_buf_free(&text);
    return ok ? 1 : -1;
}

int fn_anchorencode(const call &c) {
    wt_buf text = {}, anchor = {};
    bool ok = append_without_set_aside(&text, c.arg(0).p, c.arg(0).n);
    if (ok) generate_anchor(text.data, text.length, &anchor);
    // generate_anchor reports a failure through the buffer's failed flag, so that is tested before
    // the anchor is used.
    ok = ok && !anchor.failed &&
         wt_buf_append(c.out, anchor.data != nullptr ? anchor.data : "", anchor.length);
    wt_buf_free(&text);
    wt_buf_free(&anchor);
    return ok ? 1 : -1;
}

// Takes a number, a name or an alias, so {{ns:6}} and {{ns:Image}} give the same name. An unknown
// namespace writes nothing and still counts as handled.
int fn_ns(const call &c, bool encoded) {
    int number;
    if (!namespace_of(c.in->config, c.arg(0).p, c.arg(0).n, &number)) return 1;
    wt_buf ns = {};
    bool ok = append_namespace_name(c.in->config, number, &ns) &&
              append_name(c.out, ns.data != nullptr ? ns.data : "", ns.length, encoded);
    wt_buf_free(&ns);
    return ok ? 1 : -1;
}

// A page's address; with a query the wiki's script's ("/index.php?title=Page&action=edit"), as
// the wiki writes it, when the edit address says where that is.
int fn_url(const call &c) {
    title t;
    // A title that is too long gives no address at all, not even the base.
    if (!read_title(c.in->config, c.arg(0).p, c.arg(0).n, &t)) return 1;
    bool query = c.has(1) && c.arg(1).n != 0;
    // Remembered so that whatever the script attempt left in the output can be cut off again
    // before the plain address is written.
    uint64_t before = c.out->length;
    // Above 0 the script's address is in place, 0 means there is none to use, and below 0 is a
    // failure.
    int script = query ? append_script_address(c.out, c.in->config) : 0;
    if (script < 0) return -1;
    bool ok = true;
    if (script == 0) {
        wt_buf_truncate(c.out, before);
        ok = wt_buf_append(c.out, c.in->config->link_base, c.in->config->link_base_length);
    }
    ok = ok && append_full_name(c, t, true);
    // The script's address already has a '?' before the title, so the query goes on with '&'; the
    // plain address has none yet. The query itself is appended as given.
    if (ok && query)
        ok = wt_buf_append_char(c.out, script != 0 ? '&' : '?') &&
             wt_buf_append(c.out, c.arg(1).p, c.arg(1).n);
    return ok ? 1 : -1;
}

// One language: its code, its name in English and its name in itself. The names are UTF-8 and are
// written out as they stand.
struct language_entry {
    const char *code;
    const char *english;
    const char *own;
};
constexpr language_entry k_languages[] = {
    {"ar", "Arabic", "العربية"},
    {"bg", "Bulgarian", "български"},
    {"ca", "Catalan", "català"},
    {"cs", "Czech", "čeština"},
    {"cy", "Welsh", "Cymraeg"},
    {"da", "Danish", "dansk"},
    {"de", "German", "Deutsch"},
    {"el", "Greek", "Ελληνικά"},
    {"en", "English", "English"},
    {"eo", "Esperanto", "Esperanto"},
    {"es", "Spanish", "español"},
    {"et", "Estonian", "eesti"},
    {"eu", "Basque", "euskara"},
    {"fa", "Persian", "فارسی"},
    {"fi", "Finnish", "suomi"},
    {"fr", "French", "français"},
    {"ga", "Irish", "Gaeilge"},
    {"he", "Hebrew", "עברית"},
    {"hi", "Hindi", "हिन्दी"},
    {"hr", "Croatian", "hrvatski"},
    {"hu", "Hungarian", "magyar"},
    {"hy", "Armenian", "հայերեն"},
    {"id", "Indonesian", "Bahasa Indonesia"},
    {"it", "Italian", "italiano"},
    {"ja", "Japanese", "日本語"},
    {"ko", "Korean", "한국어"},
    {"la", "Latin", "Latina"},
    {"lt", "Lithuanian", "lietuvių"},
    {"lv", "Latvian", "latviešu"},
    {"ms", "Malay", "Bahasa Melayu"},
    {"nl", "Dutch", "Nederlands"},
    {"no", "Norwegian", "norsk"},
    {"pl", "Polish", "polski"},
    {"pt", "Portuguese", "português"},
    {"ro", "Romanian", "română"},
    {"ru", "Russian", "русский"},
    {"sk", "Slovak", "slovenčina"},
    {"sl", "Slovenian", "slovenščina"},
    {"sr", "Serbian", "српски / srpski"},
    {"sv", "Swedish", "svenska"},
    {"th", "Thai", "ไทย"},
    {"tr", "Turkish", "Türkçe"},
    {"uk", "Ukrainian", "українська"},
    {"ur", "Urdu", "اردو"},
    {"vi", "Vietnamese", "Tiếng Việt"},
    {"zh", "Chinese", "中文"},
};

int fn_language(const call &c) {
    const function_arg &code = c.arg(0);
    // "en" is the one second argument that changes the result: {{#language:de|en}} gives German,
    // while {{#language:de}} and {{#language:de|fr}} both give Deutsch.
    bool english = equals_word(c.arg(1).p, c.arg(1).n, "en");
    for (const language_entry &l : k_languages)
        if (equals_word(code.p, code.n, l.code))
            return wt_buf_append_str(c.out, english ? l.english : l.own) ? 1 : -1;
    return wt_buf_append(c.out, code.p, code.n) ? 1 : -1;  // an unknown code is itself
}

// "/a", "./a", "../a", "." and ".." are relative to the base; the path's "." and ".." segments
// are resolved, and climbing above the first is an error.
int fn_rel2abs(const call &c) {
    const function_arg &path = c.arg(0);
    // The slash or the exact match matters: names that merely begin with dots, such as ".x" or
    // "..x", are not relative and are resolved without a base.
    bool relative =
        (path.n != 0 && path.p[0] == '/') || (path.n >= 2 && std::memcmp(path.p, "./", 2) == 0) ||
        (path.n >= 3 && std::memcmp(path.p, "../", 3) == 0) || (path.n == 1 && path.p[0] == '.') ||
        (path.n == 2 && std::memcmp(path.p, "..", 2) == 0);
    wt_buf full = {}, result = {};
    bool ok = true;
    if (relative) {
        if (c.has(1) && c.arg(1).n != 0) {
            ok = wt_buf_append(&full, c.arg(1).p, c.arg(1).n);
        } else {
            title t;
            // A copy of the call without its colon, so that subject_title gives the page's own
            // title instead of reading argument 0, which is the path here. Its output goes to
            // full, leaving the real output untouched until the path is resolved.
            call page = c;
            function_input own = *c.in;
            own.has_colon = false;
            page.in = &own;
            wt_buf *out = page.out;
            page.out = &full;
            ok = subject_title(page, &t) && append_full_name(page, t, false);
            page.out = out;
        }
        // For the path "/c" on the base "A/b" this makes "A/b//c"; the empty segment between the
        // slashes is dropped below, giving "A/b/c".
        ok = ok && wt_buf_append_char(&full, '/');
    }
    ok = ok && wt_buf_append(&full, path.p, path.n);
    const char *p = full.data != nullptr ? full.data : "";
    uint64_t n = full.length;
    // The segments are offsets into full, so full has to stay unchanged and alive until the result
    // has been put together.
    page_array<page_slice> segments;
    bool too_high = false;
    // i runs up to n itself, so the end of the text closes the last segment just as a slash would.
    for (uint64_t start = 0, i = 0; ok && i <= n; ++i) {
        if (i != n && p[i] != '/') continue;
        uint64_t len = i - start;
        // Empty and "." segments are dropped on purpose: "a//b/./c" comes out as "a/b/c".
        if (len == 0 || (len == 1 && p[start] == '.')) {
        } else if (len == 2 && p[start] == '.' && p[start + 1] == '.') {
            // The flag must be set before the pop, which may leave the list empty without that
            // being an error: "A/.." resolves to nothing, while "A/../.." climbs too high.
            // Segments that follow do not clear it.
            if (segments.size() == 0) too_high = true;
            if (segments.size() != 0) segments.pop();
        } else {
            ok = segments.push({start, len});
        }
        start = i + 1;
    }
    if (ok && too_high) {
        // The message quotes the path as it was given, not joined to its base.
        ok = append_error_text(c.in->config, c.out, "Error: Invalid depth in path: \"", path.p,
                               path.n, "\" (tried to access a node above the root node).");
    } else {
        for (uint64_t i = 0; ok && i < segments.size(); ++i)
            ok = (i == 0 || wt_buf_append_char(&result, '/')) &&
                 wt_buf_append(&result, p + segments[i].offset, segments[i].length);
        ok = ok && wt_buf_append(c.out, result.data != nullptr ? result.data : "", result.length);
    }
    ok = ok && !segments.failed;
    // The loops above stop through ok rather than by returning, so this release and the two below
    // are reached on failure too.
    segments.release();
    wt_buf_free(&full);
    wt_buf_free(&result);
    return ok ? 1 : -1;
}

// Cuts the name at its slashes and writes a run of the pieces. For "A/b/c" with count 1 and first
// 2, from is 1 and to is 2, which gives "b". The name is not read as a title, so its case and
// spaces stay as given.
int fn_titleparts(const call &c) {
    const function_arg &name = c.arg(0);
    page_array<page_slice> parts;
    // As i reaches name.n, the last piece is closed without a slash, and an empty name still makes
    // one empty piece.
    for (uint64_t start = 0, i = 0; i <= name.n; ++i) {
        if (i != name.n && name.p[i] != '/') continue;
        parts.push({start, i - start});
        start = i + 1;
    }
    int64_t total = static_cast<int64_t>(parts.size());
    int64_t count = whole_number(c.arg(1), 0), first = whole_number(c.arg(2), 1);
    // A negative start counts from the end: with 3 pieces, -1 gives from 2, the last one. 0 means
    // the same as 1, and a start before the first piece is moved up to it below.
    int64_t from = first < 0 ? total + first : first == 0 ? 0 : first - 1;
    if (from < 0) from = 0;
    // A count of 0 takes everything, a positive one that many pieces from the start, and a
    // negative one leaves pieces off the end: with 3 pieces, -1 gives to 2, so "A/b". If to is not
    // beyond from, nothing is written.
    int64_t to = count == 0 ? total : count > 0 ? from + count : total + count;
    if (to > total) to = total;
    // Pushes are not checked one by one; a failure among them shows here, before any piece is read
    // back.
    bool ok = !parts.failed;
    for (int64_t i = from; ok && i < to; ++i)
        ok = (i == from || wt_buf_append_char(c.out, '/')) &&
             wt_buf_append(c.out, name.p + parts[static_cast<uint64_t>(i)].offset,
                           parts[static_cast<uint64_t>(i)].length);
    parts.release();
    return ok ? 1 : -1;
}

// {{#special:name}} and its E form ({{#speciale:…}}, as in an address).
int fn_special(const call &c, bool encoded) {
    wt_buf title = {};
    bool ok = append_special_page_title(c.arg(0).p, c.arg(0).n, &title) &&
              append_name(c.out, title.data, title.length, encoded);
    wt_buf_free(&title);
    return ok ? 1 : -1;
}

// Writes to the page's settings and nothing to the output, so the call itself shows nothing. The
// buffer is reset each time, so the last call on a page wins. The flag is raised even for an empty
// value, which keeps that apart from one never set.
int fn_setting(const call &c, bool sort_key) {
    wt_buf *into = sort_key ? &c.settings->defaultsort : &c.settings->displaytitle;
    wt_buf_reset(into);
    (sort_key ? c.settings->has_defaultsort : c.settings->has_displaytitle) = true;
    return wt_buf_append(into, c.arg(0).p, c.arg(0).n) && wt_buf_ensure(into, 0) ? 1 : -1;
}

using handler = int (*)(const call &);

// A name and the function behind it. run returns 1 when the call is dealt with, even if it wrote
// nothing, -1 when it failed, and 0 when it has no text to offer; call_page_function passes this
// on as it is.
struct function_row {
    const char *name;  // lower case
    handler run;
    bool upper_only =
        false;  // a variable of the wiki's, written in upper case ({{Pagename}} is a call)
};

// The first matching row wins. Where one function serves several names, a lambda without captures
// fixes the extra arguments, since a row can hold nothing more than a plain function pointer. In
// the E forms that argument is encoded = true.
constexpr function_row k_functions[] = {
    {"#expr", fn_expr},
    {"#time", fn_time},
    {"#timel", fn_time},
    {"#dateformat", fn_dateformat},
    {"#formatdate", fn_dateformat},
    {"dateformat", fn_dateformat},
    {"formatdate", fn_dateformat},
    {"#tag", fn_tag},
    {"#rel2abs", fn_rel2abs},
    {"#titleparts", fn_titleparts},
    {"#language", fn_language},
    {"#special", [](const call &c) { return fn_special(c, false); }},
    {"#speciale", [](const call &c) { return fn_special(c, true); }},
    {"padleft", [](const call &c) { return fn_pad(c, true); }},
    {"padright", [](const call &c) { return fn_pad(c, false); }},
    {"plural", fn_plural},
    {"urlencode", fn_urlencode},
    {"anchorencode", fn_anchorencode},
    {"ns", [](const call &c) { return fn_ns(c, false); }},
    {"nse", [](const call &c) { return fn_ns(c, true); }},
    {"fullurl", fn_url},
    {"localurl", fn_url},
    {"canonicalurl", fn_url},
    {"pagename", [](const call &c) { return page_name(c, page_part::page, false); }, true},
    {"pagenamee", [](const call &c) { return page_name(c, page_part::page, true); }, true},
    {"fullpagename", [](const call &c) { return page_name(c, page_part::full, false); }, true},
    {"fullpagenamee", [](const call &c) { return page_name(c, page_part::full, true); }, true},
    {"basepagename", [](const call &c) { return page_name(c, page_part::base, false); }, true},
    {"basepagenamee", [](const call &c) { return page_name(c, page_part::base, true); }, true},
    {"rootpagename", [](const call &c) { return page_name(c, page_part::root, false); }, true},
    {"rootpagenamee", [](const call &c) { return page_name(c, page_part::root, true); }, true},
    {"subpagename", [](const call &c) { return page_name(c, page_part::sub, false); }, true},
    {"subpagenamee", [](const call &c) { return page_name(c, page_part::sub, true); }, true},
    {"namespace", [](const call &c) { return page_name(c, page_part::name_space, false); }, true},
    {"namespacee", [](const call &c) { return page_name(c, page_part::name_space, true); }, true},
    {"talkspace", [](const call &c) { return page_name(c, page_part::talk_space, false); }, true},
    {"talkspacee", [](const call &c) { return page_name(c, page_part::talk_space, true); }, true},
    {"subjectspace", [](const call &c) { return page_name(c, page_part::subject_space, false); },
     true},
    {"subjectspacee", [](const call &c) { return page_name(c, page_part::subject_space, true); },
     true},
    {"articlespace", [](const call &c) { return page_name(c, page_part::subject_space, false); },
     true},
    {"articlespacee", [](const call &c) { return page_name(c, page_part::subject_space, true); },
     true},
    {"talkpagename", [](const call &c) { return page_name(c, page_part::talk, false); }, true},
    {"talkpagenamee", [](const call &c) { return page_name(c, page_part::talk, true); }, true},
    {"subjectpagename", [](const call &c) { return page_name(c, page_part::subject, false); },
     true},
    {"subjectpagenamee", [](const call &c) { return page_name(c, page_part::subject, true); },
     true},
    {"articlepagename", [](const call &c) { return page_name(c, page_part::subject, false); },
     true},
    {"namespacenumber",
     [](const call &c) {
         title t;
         if (!subject_title(c, &t)) return 1;
         return wt_buf_append_uint(c.out, static_cast<uint64_t>(t.ns < 0 ? 0 : t.ns)) ? 1 : -1;
     },
     true},
    {"sitename",
     [](const call &c) {
         return wt_buf_append(c.out, c.in->config->site_name, c.in->config->site_name_length) ? 1
                                                                                              : -1;
     },
     true},
    // The wiki's address, from link_base when it is a URL; nothing for a path.
    {"server",
     [](const call &c) {
         return wt_buf_append(c.out, c.in->config->link_base, link_base_origin(c.in->config)) ? 1
                                                                                              : -1;
     }},
    {"servername",
     [](const call &c) {
         const char *base = c.in->config->link_base;
         uint64_t origin = link_base_origin(c.in->config);
         // Has to come before the search for "://", which finds nothing in a base that is only a
         // path and would return null.
         if (origin == 0) return 1;
         // Skips the scheme and its "://": with "https" the separator is at 5 and the host starts
         // at 8. The origin's length covers both, so origin - host is the length of the host
         // alone.
         uint64_t host = static_cast<uint64_t>(std::strstr(base, "://") - base) + 3;
         return wt_buf_append(c.out, base + host, origin - host) ? 1 : -1;
     }},
    {"!", [](const call &c) { return wt_buf_append_char(c.out, '|') ? 1 : -1; }},
    {"=", [](const call &c) { return wt_buf_append_char(c.out, '=') ? 1 : -1; }},
    // Its count is the wiki's database's; a name no category can have counts none.
    {"pagesincategory",
     [](const call &c) {
         // This is the one row that can return 0: for a usable category name the count is not
         // known here. An empty name, or one with a control character or a bracket, brace, bar,
         // angle sign or DEL in it, is answered with "0".
         const function_arg &name = c.arg(0);
         bool titled = name.n != 0;
         for (uint64_t i = 0; i < name.n; ++i)
             if (static_cast<unsigned char>(name.p[i]) < 0x20 ||
                 std::strchr("[]{}|<>\x7f", name.p[i]) != nullptr)
                 titled = false;
         if (titled) return 0;  // shows nothing, as the other counts
         return wt_buf_append_char(c.out, '0') ? 1 : -1;
     }},
    {"defaultsort", [](const call &c) { return fn_setting(c, true); }, true},
    {"defaultsortkey", [](const call &c) { return fn_setting(c, true); }, true},
    {"defaultcategorysort", [](const call &c) { return fn_setting(c, true); }, true},
    {"displaytitle", [](const call &c) { return fn_setting(c, false); }, true},
};

// A row marked upper_only is compared with equals_upper_word, so a page name word in another case
// finds no row and is left for the caller to treat as something else.
const function_row *find_row(const char *name, uint64_t n) {
    for (const function_row &row : k_functions)
        if (row.upper_only ? equals_upper_word(name, n, row.name) : equals_word(name, n, row.name))
            return &row;
    return nullptr;
}

}  // namespace

// Recognises names without running them. None of them has a row in k_functions, so find_row has no
// answer for them.
bool is_extension_function(const char *name, uint64_t n) {
    // Wikibase, Babel, labelled sections, CategoryTree, GeoData, the string functions, Variables,
    // Semantic MediaWiki, Arrays, LiquidThreads, the language tools and the like.
    static constexpr const char *k_names[] = {
        "#property",
        "#statements",
        "#babel",
        "#lst",
        "#lsth",
        "#lstx",
        "#section",
        "#section-h",
        "#section-x",
        "#categorytree",
        "#coordinates",
        "#mentor",
        "#target",
        "#related",
        "#commaseparatedlist",
        "#assessment",
        "#widget",
        "#ask",
        "#show",
        "#set",
        "#subobject",
        "#arraymap",
        "#var",
        "#vardefine",
        "#vardefineecho",
        "#varexists",
        "#explode",
        "#len",
        "#pos",
        "#rpos",
        "#sub",
        "#count",
        "#replace",
        "#urldecode",
        "#pad",
        "#bcp47",
        "#dir",
        "#interlanguagelink",
        "#interwikilink",
        "#useliquidthreads",
        "#lqtpagelimit",
        "#chart",
        "#invoke",
        "#ifexistsfile",
        "#displaytitle",
        "#tagname",
        "#translation",
        "#languagename",
        "#timef",
        "#timefl",
        "#noexternallanglinks",
        "#cscore",
        "#score",
        "#graph",
        "#mapframe",
        "#maplink",
        "#pageviews",
    };
    for (const char *word : k_names)
        if (std::strlen(word) == n && equals_word(name, n, word)) return true;
    return false;
}

// True says that the name is known, not that a call will write something: a time variable given a
// colon passes here, yet call_page_function returns 0 for it.
bool is_page_function(const char *name, uint64_t n) {
    return find_row(name, n) != nullptr || is_time_variable(name, n);
}

// Table rows are tried before time variables. 0 means that the name is not handled here or has no
// text to show, and a negative result is a failure, after which out may hold part of the text.
int call_page_function(const function_input &in, wt_buf *out, page_settings *settings) {
    const function_row *row = find_row(in.name, in.name_length);
    if (row == nullptr) {
        // Time variables take no argument, so with a colon the name is not one of them.
        if (in.has_colon) return 0;
        return append_time_variable(in.name, in.name_length, in.config->now, out);
    }
    call c = {&in, out, settings};
    return row->run(c);
}

// The whole message is passed as the detail, so it is escaped and needs no terminating zero. As
// with append_error_text, 0 is the failure and not -1.
int append_error(const page_config *config, wt_buf *out, const char *message, uint64_t n) {
    return append_error_text(config, out, "", message, n, "");
}

// Turns a link target into the form normalise_template_name makes, written to out. 0 means that
// there is no name to look up, as for an empty target or one that is only a "#section".
uint64_t lookup_name_of_title(const char *target, uint64_t n, char *out, uint64_t capacity) {
    if (const void *hash = std::memchr(target, '#', n))
        n = static_cast<uint64_t>(static_cast<const char *>(hash) - target);
    // Strictly below the limit, because the branch at the end puts a ':' in front: n + 1 bytes
    // must still fit in page.
    if (n == 0 || n >= k_longest_title) return 0;
    // A bare name in a transclusion means the Template namespace, while a link's bare name means
    // the main one. The ':' put in front says so; a title that already has a colon is passed on
    // unchanged.
    if (std::memchr(target, ':', n) != nullptr)
        return normalise_template_name(target, n, out, capacity);
    char page[k_longest_title];
    page[0] = ':';
    std::memcpy(page + 1, target, n);
    return normalise_template_name(page, n + 1, out, capacity);
}
