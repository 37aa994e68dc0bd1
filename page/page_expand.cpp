// page_expand.cpp - templates expanded from the caller's lookup: the template tree of each text
// is walked once, parameters are replaced from the calling frame, and a handful of parser
// functions are evaluated. Every byte written, and every template text read, counts against one
// budget, so no page can make the work grow past a fixed multiple of its size.
#include "page_expand.h"

#include <cstdio>

#include "page_arrays.h"
#include "page_expr.h"
#include "page_functions.h"
#include "page_invoke.h"
#include "page_limits.h"
#include "page_links.h"
#include "page_magic.h"
#include "page_messages.h"
#include "page_note_marks.h"
#include "page_own_view.h"
#include "page_state.h"
#include "page_templates.h"
#include "page_text.h"
#include "page_titles.h"
#include "page_wiki_escape.h"
#include "wt_page_contract.h"

namespace {

#define WT_DIGITS_OF(n) #n
#define WT_DIGITS(n) WT_DIGITS_OF(n)
// The report's words for a call past WTPAGE_EXPANSION_DEPTH, with its number.
#define WT_TOO_DEEP "templates nested deeper than " WT_DIGITS(WTPAGE_EXPANSION_DEPTH) ": "

struct frame {
    const frame *parent;
    const char *name;  // normalised
    uint64_t name_length;
    uint64_t depth;  // 1 for a template the page calls
    page_names keys;
    wt_buf values;                  // the arguments' values, expanded, back to back
    page_array<page_slice> slices;  // parallel to keys
};

struct expander {
    const page_config *config;
    uint64_t produced;  // bytes written and template text read, every expansion together
    uint64_t budget;
    uint64_t nesting;
    uint64_t expanded;
    uint64_t unsupported;            // functions met that show nothing here (#invoke, #tag, …)
    unsigned long long invoke_work;  // the invoke hook's, per page
    uint64_t script_errors;          // shown so far: each error box's id is numbered
    bool stopped;                    // the budget ran out: nothing more is expanded
    page_names errors;
    page_settings settings;  // DEFAULTSORT and DISPLAYTITLE
    bool failed;
};

// A text being expanded and its tree.
struct text_tree {
    const char *text;
    const template_tree *tree;
    const char *as_written;  // per byte of text: 1 for a brace the page must show, or nullptr
};

void report(expander *e, const char *what, const char *name, uint64_t n) {
    if (e->errors.keys.size() >= k_most_errors) return;
    wt_buf message = {};
    bool ok = wt_buf_append_str(&message, what) && wt_buf_append(&message, name, n);
    if (!ok || e->errors.add(message.data, message.length) == UINT64_MAX) e->failed = true;
    wt_buf_free(&message);
}

// Counts n bytes of work; false once the budget is spent (and says so once).
bool spend(expander *e, uint64_t n) {
    e->produced += n;
    if (e->produced <= e->budget || e->stopped) return !e->stopped;
    e->stopped = true;
    char figure[32];
    int k =
        std::snprintf(figure, sizeof figure, "%llu", static_cast<unsigned long long>(e->budget));
    report(e, "expansion stopped: the expanded text passed its cap of bytes ", figure,
           static_cast<uint64_t>(k));
    return false;
}

bool put(expander *e, wt_buf *out, const char *p, uint64_t n) {
    spend(e, n);
    if (!wt_buf_append(out, p, n)) e->failed = true;
    return !e->failed;
}

bool expand_only(const expander *e) { return (e->config->flags & WTPAGE_EXPAND_ONLY) != 0; }

// Braces the page shows as text rather than reading them again: as character references (the
// expanded wikitext shows them as they are).
bool put_braces(expander *e, wt_buf *out, char brace, uint64_t count) {
    const char *shown = brace == '{' ? "&#123;" : "&#125;";
    for (uint64_t i = 0; i < count; ++i)
        if (!(expand_only(e) ? put(e, out, &brace, 1) : put(e, out, shown, 6))) return false;
    return true;
}

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// Where the comment opening at p[i] ends: past its "-->", or at `to` when it is never closed.
uint64_t comment_end(const char *p, uint64_t i, uint64_t to) {
    const void *close = memmem(p + i + 4, to - i - 4, "-->", 3);
    return close != nullptr ? static_cast<uint64_t>(static_cast<const char *>(close) - p) + 3 : to;
}

// For a comment p[*start, end) whose line holds nothing else but blanks and comments (the line
// starting at or after `floor`): where that line ends, past its line feed, with *start moved back
// over the blanks before the comment. 0 when the line holds more. Only a line's first comment
// looks ahead, so each line is read once.
uint64_t comment_line_end(const char *p, uint64_t floor, uint64_t *start, uint64_t end,
                          uint64_t to) {
    uint64_t blanks = *start;
    while (blanks > floor && is_blank(p[blanks - 1])) --blanks;
    if (blanks == 0 || p[blanks - 1] != '\n') return 0;
    uint64_t k = end;
    for (;;) {
        while (k < to && is_blank(p[k])) ++k;
        if (to - k < 4 || std::memcmp(p + k, "<!--", 4) != 0) break;
        k = comment_end(p, k, to);
    }
    if (k >= to || p[k] != '\n') return 0;
    *start = blanks;
    return k + 1;
}

// Copies text[from, to) with its comments left out (a comment is nothing to a condition or a
// name), and the braces of constructs that are text shown as written. What <nowiki>, <pre> and
// the code tags hold stays as it is, comments and all.
bool put_gap(expander *e, const text_tree &t, uint64_t from, uint64_t to, wt_buf *out) {
    const char *p = t.text;
    uint64_t done = from;
    verbatim_memo verbatim = {};
    for (uint64_t i = from; i < to; ++i) {
        if (t.as_written == nullptr) {
            // Only comments and tags to look for: the next '<'.
            const void *hit = std::memchr(p + i, '<', to - i);
            if (hit == nullptr) break;
            i = static_cast<uint64_t>(static_cast<const char *>(hit) - p);
        }
        if (uint64_t end = p[i] == '<' ? verbatim_end(p, to, i, &verbatim) : 0; end != 0) {
            i = end - 1;
            continue;
        }
        bool comment = p[i] == '<' && to - i >= 4 && std::memcmp(p + i, "<!--", 4) == 0;
        bool shown = t.as_written != nullptr && t.as_written[i] != 0;
        if (!comment && !shown) continue;
        uint64_t end = shown ? i + 1 : comment_end(p, i, to), start = i;
        // A line of comments alone goes whole, its line feed too: the lines around it join.
        uint64_t line_end = shown ? 0 : comment_line_end(p, done, &start, end, to);
        if (!put(e, out, p + done, start - done)) return false;
        if (shown && !put_braces(e, out, p[i], 1)) return false;
        done = line_end != 0 ? line_end : end;
        i = done - 1;
    }
    return put(e, out, p + done, to - done);
}

// The direct children of a node (or, with node == nodes.size(), the roots), in document order.
bool children_of(const template_tree &tree, uint64_t node, page_array<uint64_t> *out) {
    uint64_t bottom = node < tree.nodes.size() ? tree.nodes[node].descendants : 0;
    for (uint64_t i = node; i > bottom; i = tree.before(i - 1))
        if (!out->push(i - 1)) return false;
    for (uint64_t a = 0, b = out->size(); a + 1 < b; ++a, --b) {
        uint64_t t = (*out)[a];
        (*out)[a] = (*out)[b - 1];
        (*out)[b - 1] = t;
    }
    return true;
}

struct kids {
    const page_array<uint64_t> *ids;
    uint64_t next;
};

bool expand_node(expander *e, const text_tree &t, uint64_t node, const frame *f, wt_buf *out);

// Expands text[start, end): the children that lie inside it expanded, the rest copied.
bool expand_slice(expander *e, const text_tree &t, kids *k, uint64_t start, uint64_t end,
                  const frame *f, wt_buf *out) {
    const template_tree &tree = *t.tree;
    while (k->next < k->ids->size() && tree.nodes[(*k->ids)[k->next]].open < start) ++k->next;
    uint64_t pos = start;
    while (k->next < k->ids->size() && tree.nodes[(*k->ids)[k->next]].end <= end) {
        const template_node &child = tree.nodes[(*k->ids)[k->next]];
        if (!put_gap(e, t, pos, child.open, out)) return false;
        if (!expand_node(e, t, (*k->ids)[k->next], f, out)) return false;
        pos = child.end;
        ++k->next;
    }
    return put_gap(e, t, pos, end, out);
}

// A slice expanded into `scratch` and trimmed.
bool expand_trimmed(expander *e, const text_tree &t, kids *k, uint64_t start, uint64_t end,
                    const frame *f, wt_buf *scratch, const char **p, uint64_t *n) {
    wt_buf_reset(scratch);
    if (!expand_slice(e, t, k, start, end, f, scratch)) return false;
    *p = scratch->data != nullptr ? scratch->data : "";
    *n = scratch->length;
    trim_both(p, n);
    return true;
}

// A number's significant digits (leading and trailing zeros left out) and where its point goes
// among them: equal numbers have the same, whatever their form ("1e3", "1000.0").
struct significant {
    const char *p;
    number_form f;
    uint64_t first, last;  // into the digits, integer and fraction ones together
    int64_t point;
    char at(uint64_t k) const {
        uint64_t whole = f.digits_end - f.digits;
        return k < whole ? p[f.digits + k] : p[f.fraction + k - whole];
    }
};

// Whether p[0, n) is a number in full, as #ifeq and #switch read one ("1a" is not).
bool read_significant(const char *p, uint64_t n, significant *s) {
    if (!read_number_form(p, n, 0, true, &s->f) || s->f.end != n) return false;
    s->p = p;
    s->first = 0;
    s->last = (s->f.digits_end - s->f.digits) + (s->f.fraction_end - s->f.fraction);
    while (s->first < s->last && s->at(s->first) == '0') ++s->first;
    while (s->last > s->first && s->at(s->last - 1) == '0') --s->last;
    s->point = static_cast<int64_t>(s->f.digits_end - s->f.digits) + s->f.exponent -
               static_cast<int64_t>(s->first);
    return true;
}

// Two arguments compare as numbers when both are numbers ("01" equals "1.0" and "1e3" equals
// "1000"), else byte by byte.
bool same_value(const char *a, uint64_t an, const char *b, uint64_t bn) {
    significant x, y;
    if (!read_significant(a, an, &x) || !read_significant(b, bn, &y))
        return an == bn && std::memcmp(a, b, an) == 0;
    bool x_zero = x.first == x.last, y_zero = y.first == y.last;
    if (x_zero || y_zero) return x_zero && y_zero;
    if (x.f.negative != y.f.negative || x.point != y.point || x.last - x.first != y.last - y.first)
        return false;
    for (uint64_t k = 0; k < x.last - x.first; ++k)
        if (x.at(x.first + k) != y.at(y.first + k)) return false;
    return true;
}

// The parser functions: arguments are the colon's (arg 0) and the parts after it.
struct function_call {
    const text_tree *t;
    const template_node *node;
    uint64_t arg0;  // where the colon's argument starts
    kids *k;
    bool has_colon;
};

bool part_range(const function_call &c, uint64_t i, uint64_t *start, uint64_t *end) {
    if (i == 0) {
        *start = c.arg0;
        *end = c.t->tree->parts[c.node->first_part].end;
        return true;
    }
    if (i >= c.node->part_count) return false;
    const template_part &part = c.t->tree->parts[c.node->first_part + i];
    *start = part.start;
    *end = part.end;
    return true;
}

// Appends argument i, expanded and trimmed (nothing when there is none).
bool put_arg(expander *e, const function_call &c, uint64_t i, const frame *f, wt_buf *out) {
    uint64_t start, end;
    if (!part_range(c, i, &start, &end)) return true;
    wt_buf value = {};
    const char *p;
    uint64_t n;
    bool ok = expand_trimmed(e, *c.t, c.k, start, end, f, &value, &p, &n) && put(e, out, p, n);
    wt_buf_free(&value);
    return ok;
}

// A slice expanded and trimmed, and then with its character references decoded and trimmed again:
// what #ifeq and #switch compare ("&amp;" equals "&").
bool expand_compared(expander *e, const text_tree &t, kids *k, uint64_t start, uint64_t end,
                     const frame *f, wt_buf *scratch, wt_buf *decoded, const char **p,
                     uint64_t *n) {
    if (!expand_trimmed(e, t, k, start, end, f, scratch, p, n)) return false;
    wt_buf_reset(decoded);
    if (!append_decoded_entities(decoded, *p, *n)) {
        e->failed = true;
        return false;
    }
    *p = decoded->data != nullptr ? decoded->data : "";
    *n = decoded->length;
    trim_both(p, n);
    return true;
}

bool put_value_of(expander *e, const function_call &c, kids *k, const template_part &part,
                  const frame *f, wt_buf *out) {
    wt_buf value = {};
    const char *v;
    uint64_t vn;
    bool ok = expand_trimmed(e, *c.t, k, part.equals + 1, part.end, f, &value, &v, &vn) &&
              put(e, out, v, vn);
    wt_buf_free(&value);
    return ok;
}

// The first value whose case equals the subject; cases without '=' fall through to the next value;
// a last case without '=' is the default, else a "#default" one (or one after a "#default"
// case without '=').
bool expand_invoke(expander *e, const function_call &c, const frame *f, wt_buf *out);

bool evaluate_switch(expander *e, const function_call &c, const frame *f, wt_buf *out) {
    wt_buf subject = {}, subject_decoded = {}, key = {}, key_decoded = {};
    const char *s, *p;
    uint64_t sn, n;
    bool ok = expand_compared(e, *c.t, c.k, c.arg0, c.t->tree->parts[c.node->first_part].end, f,
                              &subject, &subject_decoded, &s, &sn);
    bool found = false, default_next = false, last_fell_through = false, done = false;
    uint64_t fallback = 0;  // the part whose value is the default, or 0
    for (uint64_t i = 1; ok && !done && i < c.node->part_count; ++i) {
        const template_part &part = c.t->tree->parts[c.node->first_part + i];
        bool has_value = part.equals != UINT64_MAX;
        if (has_value && found) {
            ok = put_value_of(e, c, c.k, part, f, out);
            done = true;
            break;
        }
        ok = expand_compared(e, *c.t, c.k, part.start, has_value ? part.equals : part.end, f, &key,
                             &key_decoded, &p, &n);
        if (!ok) break;
        bool match = same_value(p, n, s, sn);
        last_fell_through = !has_value;
        if (!has_value) {
            found = found || match;
            if (!match && equals_word(p, n, "#default")) default_next = true;
        } else if (match) {
            ok = put_value_of(e, c, c.k, part, f, out);
            done = true;
        } else if (default_next || equals_word(p, n, "#default")) {
            fallback = i;
            default_next = false;
        }
    }
    if (ok && !done && last_fell_through) {
        const char *v = key.data != nullptr ? key.data : "";
        uint64_t vn = key.length;
        trim_both(&v, &vn);
        ok = put(e, out, v, vn);
    } else if (ok && !done && fallback != 0) {
        kids again = {c.k->ids, 0};
        ok = put_value_of(e, c, &again, c.t->tree->parts[c.node->first_part + fallback], f, out);
    }
    wt_buf_free(&subject);
    wt_buf_free(&subject_decoded);
    wt_buf_free(&key);
    wt_buf_free(&key_decoded);
    return ok;
}

// Whether a text holds the wiki's mark of an error: an element of class "error".
bool shows_error(const char *p, uint64_t n) {
    for (uint64_t i = 0; i < n; ++i) {
        const void *hit = memmem(p + i, n - i, "class=\"error\"", 13);
        if (hit == nullptr) return false;
        uint64_t at = static_cast<uint64_t>(static_cast<const char *>(hit) - p);
        // Inside a tag: a '<' before it on the same tag, no '>' between.
        uint64_t k = at;
        while (k != 0 && p[k - 1] != '<' && p[k - 1] != '>') --k;
        if (k != 0 && p[k - 1] == '<') return true;
        i = at;
    }
    return false;
}

// The text of the page a title names, as the lookup has it; false when it does not know it.
bool find_page(const expander *e, const char *p, uint64_t n, const char **body, size_t *length) {
    char name[k_longest_title];
    uint64_t nn = lookup_name_of_title(p, n, name, sizeof name);
    *body = nullptr;
    *length = 0;
    if (nn == 0 || e->config->template_lookup == nullptr ||
        e->config->template_lookup(e->config->template_context, name, nn, body, length) == 0 ||
        (*body == nullptr && *length != 0))
        return false;
    if (*body == nullptr) *body = "";
    return true;
}

bool page_exists(expander *e, const char *p, uint64_t n) {
    const char *body;
    size_t length;
    return find_page(e, p, n, &body, &length);
}

// A function of page_functions' table: every argument expanded and trimmed first.
bool evaluate_page_function(expander *e, const function_call &c, const char *name, uint64_t n,
                            const frame *f, wt_buf *out) {
    uint64_t count = c.node->part_count != 0 ? c.node->part_count : 1;
    page_array<page_slice> slices;
    page_array<function_arg> args;
    wt_buf values = {}, scratch = {};
    bool ok = true;
    for (uint64_t i = 0; ok && i < count; ++i) {
        uint64_t start, end;
        const char *p = "";
        uint64_t pn = 0;
        if (part_range(c, i, &start, &end))
            ok = expand_trimmed(e, *c.t, c.k, start, end, f, &scratch, &p, &pn);
        page_slice s = {values.length, pn};
        ok = ok && wt_buf_append(&values, p, pn) && slices.push(s);
    }
    for (uint64_t i = 0; ok && i < slices.size(); ++i)
        ok = args.push(
            {values.data != nullptr ? values.data + slices[i].offset : "", slices[i].length});
    if (ok && (slices.failed || args.failed)) e->failed = true;
    if (ok && !e->failed) {
        function_input in = {e->config, name, n, c.has_colon, args.data(), args.size()};
        uint64_t before = out->length;
        int r = call_page_function(in, out, &e->settings);
        if (r < 0) e->failed = true;
        if (r > 0) spend(e, out->length - before);
    }
    slices.release();
    args.release();
    wt_buf_free(&values);
    wt_buf_free(&scratch);
    return ok && !e->failed;
}

bool find_template(expander *e, char *name, uint64_t *n, const char **body, size_t *body_length);
bool put_missing_link(expander *e, const char *name, uint64_t n, wt_buf *out);
bool put_as_written(expander *e, const text_tree &t, const template_node &node, kids *k,
                    const wt_buf *name, const frame *f, wt_buf *out);
bool expand_text(expander *e, const char *text, uint64_t length, const frame *f, wt_buf *out);

// {{msgnw:Name}}: the template's wikitext as it is written, shown as text, not read.
bool put_template_source(expander *e, const char *p, uint64_t n, wt_buf *out) {
    char name[k_longest_title];
    uint64_t nn = normalise_template_name(p, n, name, sizeof name);
    const char *body = nullptr;
    size_t body_length = 0;
    if (nn == 0) return true;
    wt_buf source = {}, shown = {};
    bool ok = true;
    if (find_template(e, name, &nn, &body, &body_length))
        ok = spend(e, body_length) &&
             wt_buf_append(&source, body != nullptr ? body : "", body_length);
    else if (e->failed || !put_missing_link(e, name, nn, &source))
        ok = false;
    ok = ok &&
         append_wiki_escaped(&shown, source.data != nullptr ? source.data : "", source.length) &&
         put(e, out, shown.data, shown.length);
    if (source.failed) e->failed = true;
    wt_buf_free(&source);
    if (shown.failed) e->failed = true;
    wt_buf_free(&shown);
    return ok || !e->failed;
}

// {{int:key|arg…}}: the message (the lookup's MediaWiki:Key page, else the built-in text) with its
// $1, $2, … replaced, then expanded where the call stands; "⧼key⧽" for one the wiki lacks.
bool evaluate_message(expander *e, const function_call &c, const frame *f, wt_buf *out) {
    uint64_t start, end, count = c.node->part_count != 0 ? c.node->part_count : 1;
    wt_buf key = {}, values = {}, scratch = {}, text = {};
    const char *p = "";
    uint64_t pn = 0;
    bool ok = part_range(c, 0, &start, &end) &&
              expand_trimmed(e, *c.t, c.k, start, end, f, &key, &p, &pn);
    if (ok && pn == 0) {
        wt_buf_free(&key);
        return put_as_written(e, *c.t, *c.node, c.k, nullptr, f, out);  // the wiki's "not found"
    }
    page_array<page_slice> slices;
    for (uint64_t i = 1; ok && i < count; ++i) {
        const char *v = "";
        uint64_t vn = 0;
        if (part_range(c, i, &start, &end))
            ok = expand_trimmed(e, *c.t, c.k, start, end, f, &scratch, &v, &vn);
        page_slice s = {values.length, vn};
        ok = ok && wt_buf_append(&values, v, vn) && slices.push(s);
    }
    page_array<message_argument> args;
    for (uint64_t i = 0; ok && i < slices.size(); ++i)
        ok = args.push(
            {values.data != nullptr ? values.data + slices[i].offset : "", slices[i].length});
    char title[k_longest_title];
    uint64_t tn = ok ? message_page_title(p, pn, title, sizeof title) : 0;
    const char *body = nullptr;
    size_t body_length = 0;
    uint64_t default_length = 0;
    if (!ok) {
    } else if (tn != 0 && find_page(e, title, tn, &body, &body_length)) {
        ok = append_message_text(body, body_length, args.data(), args.size(), &text);
    } else if (default_message(p, pn, &body, &default_length)) {
        ok = append_message_text(body, default_length, args.data(), args.size(), &text);
    } else {
        ok = append_missing_message(p, pn, &text);
    }
    if (!ok || slices.failed || args.failed || values.failed) e->failed = true;
    ok = ok && !e->failed && spend(e, text.length) &&
         expand_text(e, text.data != nullptr ? text.data : "", text.length, f, out);
    slices.release();
    args.release();
    wt_buf_free(&key);
    wt_buf_free(&values);
    wt_buf_free(&scratch);
    wt_buf_free(&text);
    return ok || !e->failed;
}

bool evaluate_function(expander *e, const function_call &c, const char *name, uint64_t n,
                       const frame *f, wt_buf *out) {
    wt_buf a = {}, b = {};
    const char *p, *q;
    uint64_t pn, qn, start, end;
    bool ok = true;
    if (equals_word(name, n, "#if")) {
        ok = part_range(c, 0, &start, &end) &&
             expand_trimmed(e, *c.t, c.k, start, end, f, &a, &p, &pn) &&
             put_arg(e, c, pn != 0 ? 1 : 2, f, out);
    } else if (equals_word(name, n, "#ifeq")) {
        wt_buf a_decoded = {}, b_decoded = {};
        ok = part_range(c, 0, &start, &end) &&
             expand_compared(e, *c.t, c.k, start, end, f, &a, &a_decoded, &p, &pn);
        if (ok && part_range(c, 1, &start, &end))
            ok = expand_compared(e, *c.t, c.k, start, end, f, &b, &b_decoded, &q, &qn);
        else
            q = "", qn = 0;
        ok = ok && put_arg(e, c, same_value(p, pn, q, qn) ? 2 : 3, f, out);
        wt_buf_free(&a_decoded);
        wt_buf_free(&b_decoded);
    } else if (equals_word(name, n, "#switch")) {
        ok = evaluate_switch(e, c, f, out);
    } else if (equals_word(name, n, "#invoke")) {
        ok = expand_invoke(e, c, f, out);
    } else if (int word = formatting_word(name, n); word >= 0) {
        ok = part_range(c, 0, &start, &end) &&
             expand_trimmed(e, *c.t, c.k, start, end, f, &a, &p, &pn);
        // formatnum's R reads a number back, NOSEP leaves out its separators.
        number_style style = number_style::grouped;
        if (ok && part_range(c, 1, &start, &end)) {
            ok = expand_trimmed(e, *c.t, c.k, start, end, f, &b, &q, &qn);
            if (ok && qn == 1 && q[0] == 'R') style = number_style::unformatted;
            if (ok && qn == 5 && std::memcmp(q, "NOSEP", 5) == 0)
                style = number_style::no_separators;
        }
        uint64_t before = out->length;
        if (ok && !append_formatted(word, p, pn, out, style)) e->failed = true;
        ok = ok && !e->failed;
        if (ok) spend(e, out->length - before);
    } else if (equals_word(name, n, "#ifexpr")) {
        ok = part_range(c, 0, &start, &end) &&
             expand_trimmed(e, *c.t, c.k, start, end, f, &a, &p, &pn);
        double value = 0;
        bool empty = true;
        int r = ok ? evaluate_expression(p, pn, &value, &empty, &b) : 1;
        wt_buf shown = {};
        if (r == 0 && !append_error(e->config, &shown, wt_buf_cstring(&b), b.length)) r = -1;
        if (r < 0) e->failed = true;
        if (r == 0) ok = put(e, out, shown.data, shown.length);  // the error shows
        wt_buf_free(&shown);
        if (r == 1) ok = put_arg(e, c, !empty && value != 0 ? 1 : 2, f, out);
    } else if (equals_word(name, n, "#iferror")) {
        ok = part_range(c, 0, &start, &end) &&
             expand_trimmed(e, *c.t, c.k, start, end, f, &a, &p, &pn);
        if (ok && shows_error(p, pn))
            ok = put_arg(e, c, 1, f, out);
        else if (ok && c.node->part_count >= 3)
            ok = put_arg(e, c, 2, f, out);
        else if (ok)
            ok = put(e, out, p, pn);
    } else if (equals_word(name, n, "#ifexist")) {
        ok = part_range(c, 0, &start, &end) &&
             expand_trimmed(e, *c.t, c.k, start, end, f, &a, &p, &pn);
        ok = ok && put_arg(e, c, ok && page_exists(e, p, pn) ? 1 : 2, f, out);
    } else if (equals_word(name, n, "int")) {
        ok = evaluate_message(e, c, f, out);
    } else if (equals_word(name, n, "msgnw")) {
        ok = part_range(c, 0, &start, &end) &&
             expand_trimmed(e, *c.t, c.k, start, end, f, &a, &p, &pn) &&
             put_template_source(e, p, pn, out);
    } else if (is_page_function(name, n)) {
        ok = evaluate_page_function(e, c, name, n, f, out);
    } else if (name[0] == '#' && !is_extension_function(name, n)) {
        // A name no wiki gives a function is no call: {{#foo:bar}} shows as written.
        ok = put_as_written(e, *c.t, *c.node, c.k, nullptr, f, out);
    } else {
        // Any other function shows nothing: it needs a wiki's database, a module or is not worth
        // having.
        ++e->unsupported;
    }
    wt_buf_free(&a);
    wt_buf_free(&b);
    return ok;
}

bool tag_at(const char *p, uint64_t n, uint64_t i, const char *word) {
    uint64_t k = std::strlen(word);
    return i + k <= n && equals_word(p + i, k, word);
}

// The first `word` tag in p[from, n), or n.
uint64_t find_tag(const char *p, uint64_t n, uint64_t from, const char *word) {
    for (uint64_t i = from; i < n; ++i) {
        const void *hit = std::memchr(p + i, '<', n - i);
        if (hit == nullptr) break;
        i = static_cast<uint64_t>(static_cast<const char *>(hit) - p);
        if (tag_at(p, n, i, word)) return i;
    }
    return n;
}

// p[0, n) without its <noinclude> parts, <includeonly> tags dropped.
bool append_included(const char *p, uint64_t n, wt_buf *out) {
    uint64_t done = 0;
    for (uint64_t i = 0; i < n; ++i) {
        const void *hit = std::memchr(p + i, '<', n - i);
        if (hit == nullptr) break;
        i = static_cast<uint64_t>(static_cast<const char *>(hit) - p);
        uint64_t skip_to = i;
        if (tag_at(p, n, i, "<noinclude>")) {
            uint64_t close = find_tag(p, n, i, "</noinclude>");
            skip_to = close < n ? close + 12 : n;
        } else if (tag_at(p, n, i, "</noinclude>")) {
            skip_to = i + 12;
        } else if (tag_at(p, n, i, "<includeonly>")) {
            skip_to = i + 13;
        } else if (tag_at(p, n, i, "</includeonly>")) {
            skip_to = i + 14;
        }
        if (skip_to == i) continue;
        if (!wt_buf_append(out, p + done, i - done)) return false;
        done = skip_to;
        i = skip_to - 1;
    }
    return wt_buf_append(out, p + done, n - done);
}

// What a template's text gives when included: only its <onlyinclude> parts when it has any, else
// all of it; either without <noinclude> parts.
bool included_text(const char *p, uint64_t n, wt_buf *out) {
    uint64_t only = find_tag(p, n, 0, "<onlyinclude>");
    if (only == n) return append_included(p, n, out) && wt_buf_ensure(out, 0);
    while (only < n) {
        uint64_t start = only + 13, stop = find_tag(p, n, start, "</onlyinclude>");
        if (!append_included(p + start, stop - start, out)) return false;
        only = stop < n ? find_tag(p, n, stop, "<onlyinclude>") : n;
    }
    return wt_buf_ensure(out, 0);
}

bool expand_text(expander *e, const char *text, uint64_t length, const frame *f, wt_buf *out) {
    template_tree tree;
    page_array<uint64_t> roots;
    bool ok =
        split_templates(text, 0, length, &tree) && children_of(tree, tree.nodes.size(), &roots);
    // The braces of constructs that name no page, and of those never closed, marked for put_gap.
    wt_buf shown = {};
    if (ok && (tree.as_written.size() != 0 || tree.never_closed.size() != 0)) {
        ok = wt_buf_ensure(&shown, length);
        if (ok) std::memset(shown.data, 0, length);
        for (uint64_t i = 0; ok && i < tree.as_written.size(); ++i) {
            page_slice s = tree.as_written[i];
            shown.data[s.offset] = shown.data[s.offset + 1] = 1;
            shown.data[s.offset + s.length - 2] = shown.data[s.offset + s.length - 1] = 1;
        }
        for (uint64_t i = 0; ok && i < tree.never_closed.size(); ++i) {
            page_slice s = tree.never_closed[i];
            std::memset(shown.data + s.offset, 1, s.length);
        }
    }
    if (!ok) e->failed = true;
    text_tree t = {text, &tree, shown.data};
    kids k = {&roots, 0};
    ok = ok && expand_slice(e, t, &k, 0, length, f, out);
    tree.release();
    roots.release();
    wt_buf_free(&shown);
    return ok;
}

// A call the page renders itself (a citation, a list of notes) that the lookup does not know: left
// for the page, its arguments expanded.
bool keep_call(expander *e, const text_tree &t, const template_node &node, kids *k,
               const char *name, uint64_t n, const frame *f, wt_buf *out) {
    bool ok = put(e, out, "{{", 2) && put(e, out, name, n);
    for (uint64_t i = 1; ok && i < node.part_count; ++i) {
        const template_part &part = t.tree->parts[node.first_part + i];
        ok = put(e, out, "|", 1) && expand_slice(e, t, k, part.start, part.end, f, out);
    }
    return ok && put(e, out, "}}", 2);
}

// A construct shown as written: its braces as text, what it holds expanded. `name`, when given,
// is its name already expanded; its other parts are expanded here.
bool put_as_written(expander *e, const text_tree &t, const template_node &node, kids *k,
                    const wt_buf *name, const frame *f, wt_buf *out) {
    bool ok = put_braces(e, out, '{', node.width);
    for (uint64_t i = 0; ok && i < node.part_count; ++i) {
        const template_part &part = t.tree->parts[node.first_part + i];
        if (i != 0) ok = put(e, out, "|", 1);
        if (i == 0 && name != nullptr)
            ok = ok && put(e, out, name->data != nullptr ? name->data : "", name->length);
        else
            ok = ok && expand_slice(e, t, k, part.start, part.end, f, out);
    }
    return ok && put_braces(e, out, '}', node.width);
}

// Whether a name can name a page: not empty, no more than a title's bytes, and none of the bytes
// no title holds (braces shown as written among them).
bool names_a_page(const char *p, uint64_t n) {
    // "#x" is a section of no page: {{#foo}} is text.
    if (n == 0 || n > k_longest_title || p[0] == '#') return false;
    for (uint64_t i = 0; i < n; ++i) {
        unsigned char c = static_cast<unsigned char>(p[i]);
        if (c < 0x20 || c == 0x7F || c == '[' || c == ']' || c == '{' || c == '}' || c == '|' ||
            c == '<' || c == '>')
            return false;
    }
    return memmem(p, n, "&#123;", 6) == nullptr && memmem(p, n, "&#125;", 6) == nullptr;
}

// "safesubst:" (1) or "subst:" (2) starting p[0, n) after white space, any case; 0 for neither.
// *skip is where the rest starts.
int subst_prefix(const char *p, uint64_t n, uint64_t *skip) {
    uint64_t i = 0;
    while (i < n && is_wiki_space(p[i])) ++i;
    if (n - i >= 10 && equals_word(p + i, 10, "safesubst:")) {
        *skip = i + 10;
        return 1;
    }
    if (n - i >= 6 && equals_word(p + i, 6, "subst:")) {
        *skip = i + 6;
        return 2;
    }
    *skip = 0;
    return 0;
}

// A page of the MediaWiki namespace the lookup does not have: the built-in text of the message
// it would override, as the wiki shows {{MediaWiki:Mainpage}}.
bool default_message_page(const char *name, uint64_t n, const char **body, size_t *length) {
    const void *colon = std::memchr(name, ':', n);
    if (colon == nullptr) return false;
    const char *ns = name;
    uint64_t ns_length = static_cast<uint64_t>(static_cast<const char *>(colon) - name);
    const char *key = name + ns_length + 1;
    uint64_t key_length = n - ns_length - 1;
    trim_by(&ns, &ns_length, is_title_space);
    trim_by(&key, &key_length, is_title_space);
    uint64_t text_length = 0;
    if (!equals_word(ns, ns_length, "mediawiki") ||
        !default_message(key, key_length, body, &text_length))
        return false;
    *length = text_length;
    return true;
}

// The text of template `name`, redirects followed; `name` becomes the last one's. False when it
// is missing, or its redirects loop or chain too far (reported).
bool find_template(expander *e, char *name, uint64_t *n, const char **body, size_t *body_length) {
    page_names seen;
    bool found = false;
    for (int hops = 0;; ++hops) {
        *body = nullptr;
        *body_length = 0;
        found = e->config->template_lookup != nullptr &&
                e->config->template_lookup(e->config->template_context, name, *n, body,
                                           body_length) != 0 &&
                (*body != nullptr || *body_length == 0);
        if (!found && hops == 0) found = default_message_page(name, *n, body, body_length);
        redirect_link r;
        if (!found || *body == nullptr || !read_redirect(*body, *body_length, e->config, &r)) break;
        char next[k_longest_title];
        uint64_t nn =
            lookup_name_of_title(*body + r.target.offset, r.target.length, next, sizeof next);
        if (nn == 0) break;  // names nothing: the text is the template's
        if (seen.add(name, *n) == UINT64_MAX) e->failed = true;
        bool loops = seen.find(next, nn) != UINT64_MAX;
        if (loops || hops == k_most_redirects) {
            report(e, loops ? "template redirect loop: " : "template redirects chained too far: ",
                   seen.key_text(0), seen.key_length(0));
            found = false;
            break;
        }
        std::memcpy(name, next, nn);
        *n = nn;
    }
    if (seen.any_failed()) e->failed = true;
    seen.release();
    return found;
}

bool being_expanded(const frame *f, const char *name, uint64_t n) {
    for (const frame *up = f; up != nullptr; up = up->parent)
        if (up->name_length == n && std::memcmp(up->name, name, n) == 0) return true;
    return false;
}

// The arguments of a call from its part `first` on, expanded into `callee` as a template gets
// them: numbered ones as written, named ones trimmed, the last one given of a name winning.
bool add_arguments(expander *e, const text_tree &t, const template_node &node, uint64_t first,
                   kids *k, const frame *f, frame *callee) {
    wt_buf key = {};
    bool ok = true;
    uint64_t number = 0;
    for (uint64_t i = first; ok && i < node.part_count; ++i) {
        const template_part &part = t.tree->parts[node.first_part + i];
        const char *p;
        uint64_t pn;
        wt_buf_reset(&key);
        uint64_t value_start = callee->values.length;
        if (part.equals == UINT64_MAX) {
            char digits[24];
            int kn = std::snprintf(digits, sizeof digits, "%llu",
                                   static_cast<unsigned long long>(++number));
            ok = wt_buf_append(&key, digits, static_cast<uint64_t>(kn)) &&
                 expand_slice(e, t, k, part.start, part.end, f, &callee->values);
            p = key.data;
            pn = key.length;
        } else {
            wt_buf value = {};
            const char *v;
            uint64_t vn;
            ok = expand_trimmed(e, t, k, part.start, part.equals, f, &key, &p, &pn) &&
                 expand_trimmed(e, t, k, part.equals + 1, part.end, f, &value, &v, &vn) &&
                 wt_buf_append(&callee->values, v, vn);
            wt_buf_free(&value);
        }
        if (!ok) break;
        page_slice slice = {value_start, callee->values.length - value_start};
        uint64_t index = callee->keys.add(p != nullptr ? p : "", pn);
        if (index == UINT64_MAX) {
            ok = false;
        } else if (index == callee->slices.size()) {
            ok = callee->slices.push(slice);
        } else {
            callee->slices[index] = slice;  // the last one given wins
        }
    }
    wt_buf_free(&key);
    return ok;
}

// Whether a lookup name is its page's whole title: ":X" (a main page) or "Ns:X" with one of the
// site's namespaces; any other "X" is Template:X.
bool names_its_page(const expander *e, const char *name, uint64_t n) {
    if (n != 0 && name[0] == ':') return true;
    const void *colon = std::memchr(name, ':', n);
    return colon != nullptr &&
           is_known_namespace(e->config, name,
                              static_cast<uint64_t>(static_cast<const char *>(colon) - name));
}

// A call of a template already being expanded: reported, and shown where it stands as the wiki
// shows it, linking the page by its title.
bool cut_loop(expander *e, const char *name, uint64_t n, wt_buf *out) {
    report(e, "template loop cut: ", name, n);
    bool prefixed = names_its_page(e, name, n);
    const char *title = name[0] == ':' ? name + 1 : name;
    uint64_t length = name[0] == ':' ? n - 1 : n;
    static const char before[] = "<span class=\"error\">Template loop detected: [[";
    static const char after[] = "]]</span>";
    return put(e, out, before, sizeof before - 1) && (prefixed || put(e, out, "Template:", 9)) &&
           put(e, out, title, length) && put(e, out, after, sizeof after - 1);
}

// Where a template the lookup does not know is called: with WTPAGE_MARK_MISSING_TEMPLATES and
// in the expanded wikitext a link to it, as the wiki's ({{:Page}} calls a page of the main
// namespace); nothing otherwise.
bool put_missing_link(expander *e, const char *name, uint64_t n, wt_buf *out) {
    if (!expand_only(e) && (e->config->flags & WTPAGE_MARK_MISSING_TEMPLATES) == 0) return true;
    if (names_its_page(e, name, n)) {
        // The title as the wiki shows it: its first letter upper-case past the namespace.
        const char *colon = static_cast<const char *>(std::memchr(name + 1, ':', n - 1));
        uint64_t first = name[0] == ':'     ? 1
                         : colon != nullptr ? static_cast<uint64_t>(colon - name) + 1
                                            : n;
        char upper = first < n ? ascii_upper(name[first]) : '\0';
        return put(e, out, name[0] == ':' ? "[[" : "[[:", name[0] == ':' ? 2 : 3) &&
               put(e, out, name, first) && (first == n || put(e, out, &upper, 1)) &&
               put(e, out, name + first + (first < n), n - first - (first < n)) &&
               put(e, out, "]]", 2);
    }
    return put(e, out, "[[:Template:", 12) && put(e, out, name, n) && put(e, out, "]]", 2);
}

bool call_template(expander *e, const text_tree &t, const template_node &node, kids *k,
                   const char *called, uint64_t called_length, const frame *f, wt_buf *out) {
    uint64_t depth = f != nullptr ? f->depth + 1 : 1;
    if (depth > WTPAGE_EXPANSION_DEPTH) {
        report(e, WT_TOO_DEEP "not expanded at ", called, called_length);
        return true;
    }
    // A loop is cut before the lookup is asked again (and again after redirects).
    if (being_expanded(f, called, called_length)) return cut_loop(e, called, called_length, out);
    char name[k_longest_title];
    uint64_t n = called_length;
    std::memcpy(name, called, n);
    const char *body = nullptr;
    size_t body_length = 0;
    bool found = find_template(e, name, &n, &body, &body_length);
    if (e->failed) return false;
    // Citations and lists of notes the page renders itself.
    bool page_renders = is_citation_name(e->config, called, called_length) ||
                        is_note_list_name(e->config, called, called_length);
    if (!found) {
        if (page_renders) return keep_call(e, t, node, k, called, called_length, f, out);
        return put_missing_link(e, name, n, out);
    }
    if (being_expanded(f, name, n)) return cut_loop(e, name, n, out);
    if (!spend(e, body_length)) return true;
    frame callee = {f, name, n, depth, {}, {}, {}};
    wt_buf included = {}, own = {};
    bool ok = included_text(body != nullptr ? body : "", body_length, &included);
    if (!ok) e->failed = true;
    ok = ok && add_arguments(e, t, node, 1, k, f, &callee);
    if (ok && callee.keys.any_failed()) ok = false;
    if (!ok) e->failed = true;
    uint64_t expanded = e->expanded++, unsupported = e->unsupported;
    ok = ok && expand_text(e, included.data != nullptr ? included.data : "", included.length,
                           &callee, page_renders ? &own : out);
    if (ok && page_renders) {
        // One that needs what is not here (a module, a tag function) would show less than the
        // page's own rendering: that is used instead.
        if (e->unsupported == unsupported) {
            ok = put(e, out, own.data != nullptr ? own.data : "", own.length);
        } else {
            e->expanded = expanded;
            kids again = {k->ids, 0};
            ok = keep_call(e, t, node, &again, called, called_length, f, out);
        }
    }
    wt_buf_free(&included);
    wt_buf_free(&own);
    wt_buf_free(&callee.values);
    callee.keys.release();
    callee.slices.release();
    return ok && !e->failed;
}

// The invoke hook's view of a frame's arguments.
bool frame_arguments(const frame *f, page_array<wtpage_invoke_argument> *out) {
    for (uint64_t i = 0; f != nullptr && i < f->keys.keys.size(); ++i) {
        page_slice v = f->slices[i];
        wtpage_invoke_argument a = {f->keys.key_text(i), static_cast<size_t>(f->keys.key_length(i)),
                                    f->values.data != nullptr ? f->values.data + v.offset : "",
                                    static_cast<size_t>(v.length)};
        if (!out->push(a)) return false;
    }
    return true;
}

struct invoke_scope {
    expander *e;
    const frame *f;
};

// frame:preprocess and its kin: text expanded in a frame of the given arguments, below the
// #invoke's own.
int preprocess_for_invoke(const wtpage_invoke_call *call, const char *, size_t,
                          const wtpage_invoke_argument *arguments, size_t count, const char *text,
                          size_t length, wtpage_invoke_write write, void *sink) {
    const invoke_scope *scope = static_cast<const invoke_scope *>(call->internal);
    expander *e = scope->e;
    uint64_t depth = (scope->f != nullptr ? scope->f->depth : 0) + 1;
    if (depth > WTPAGE_EXPANSION_DEPTH) {
        report(e, WT_TOO_DEEP "not expanded at #invoke:", call->module, call->module_length);
        return 1;
    }
    frame inner = {scope->f, "", 0, depth, {}, {}, {}};
    bool ok = true;
    for (size_t i = 0; ok && i < count; ++i) {
        uint64_t start = inner.values.length;
        const wtpage_invoke_argument &a = arguments[i];
        ok = a.value_length == 0 || wt_buf_append(&inner.values, a.value, a.value_length);
        uint64_t index =
            ok ? inner.keys.add(a.name_length != 0 ? a.name : "", a.name_length) : UINT64_MAX;
        page_slice slice = {start, a.value_length};
        if (index == UINT64_MAX)
            ok = false;
        else if (index == inner.slices.size())
            ok = inner.slices.push(slice);
        else
            inner.slices[index] = slice;
    }
    wt_buf result = {};
    ok = ok && !inner.keys.any_failed() &&
         expand_text(e, text != nullptr ? text : "", length, &inner, &result);
    ok = ok && write(sink, result.data != nullptr ? result.data : "", result.length) != 0;
    wt_buf_free(&result);
    wt_buf_free(&inner.values);
    inner.keys.release();
    inner.slices.release();
    if (!ok) e->failed = true;
    return ok ? 1 : 0;
}

// mw.title's exists and getContent: the page as #ifexist sees it.
int page_text_for_invoke(const wtpage_invoke_call *call, const char *title, size_t title_length,
                         const char **text, size_t *length) {
    const invoke_scope *scope = static_cast<const invoke_scope *>(call->internal);
    return title != nullptr && find_page(scope->e, title, title_length, text, length) ? 1 : 0;
}

bool expand_invoke(expander *e, const function_call &c, const frame *f, wt_buf *out) {
    if (e->config->invoke == nullptr) {
        ++e->unsupported;  // shows nothing here
        return true;
    }
    wt_buf module = {}, function = {}, error = {};
    const char *m = "", *fn = "";
    uint64_t mn = 0, fnn = 0, start, end;
    frame invoked = {f, "", 0, (f != nullptr ? f->depth : 0) + 1, {}, {}, {}};
    page_array<wtpage_invoke_argument> args, parent_args;
    bool ok = part_range(c, 0, &start, &end) &&
              expand_trimmed(e, *c.t, c.k, start, end, f, &module, &m, &mn);
    if (ok && part_range(c, 1, &start, &end))
        ok = expand_trimmed(e, *c.t, c.k, start, end, f, &function, &fn, &fnn);
    ok = ok && add_arguments(e, *c.t, *c.node, 2, c.k, f, &invoked) && !invoked.keys.any_failed() &&
         frame_arguments(&invoked, &args) && frame_arguments(f, &parent_args);
    invoke_scope scope = {e, f};
    wtpage_invoke_call call = {m,
                               static_cast<size_t>(mn),
                               fn,
                               static_cast<size_t>(fnn),
                               args.data(),
                               static_cast<size_t>(args.size()),
                               nullptr,
                               0,
                               parent_args.data(),
                               static_cast<size_t>(parent_args.size()),
                               e->config->title,
                               static_cast<size_t>(e->config->title_length),
                               preprocess_for_invoke,
                               &scope,
                               &e->invoke_work,
                               page_text_for_invoke,
                               e->config->given_now,
                               e->config->given_site_name};
    uint64_t before = out->length;
    ok = ok && run_invoke(e->config, &call, f != nullptr ? f->name : nullptr,
                          f != nullptr ? f->name_length : 0, &e->script_errors, out, &error);
    if (ok && error.length != 0) {
        report(e, "", error.data, error.length);
        ++e->unsupported;  // a citation whose module failed is better rendered by the page
    }
    if (ok) spend(e, out->length - before);
    if (!ok) e->failed = true;
    wt_buf_free(&module);
    wt_buf_free(&function);
    wt_buf_free(&error);
    wt_buf_free(&invoked.values);
    invoked.keys.release();
    invoked.slices.release();
    args.release();
    parent_args.release();
    return ok && !e->failed;
}

bool expand_parameter(expander *e, const text_tree &t, const template_node &node, kids *k,
                      const frame *f, wt_buf *out) {
    const template_part &name_part = t.tree->parts[node.first_part];
    wt_buf name = {};
    const char *p;
    uint64_t n;
    bool ok = expand_trimmed(e, t, k, name_part.start, name_part.end, f, &name, &p, &n);
    uint64_t index =
        ok && f != nullptr && node.in_note == note_content::none ? f->keys.find(p, n) : UINT64_MAX;
    if (index != UINT64_MAX) {
        page_slice v = f->slices[index];
        ok = put(e, out, f->values.data + v.offset, v.length);
    } else if (ok && node.part_count >= 2) {
        const template_part &fallback = t.tree->parts[node.first_part + 1];
        ok = expand_slice(e, t, k, fallback.start, fallback.end, f, out);
    } else if (ok) {
        ok = put_as_written(e, t, node, k, &name, f, out);  // neither value nor default
    }
    wt_buf_free(&name);
    return ok;
}

// A template's name, expanded, called: a prefix "safesubst:" dropped, "subst:" and names of no
// page shown as written.
bool expand_template_call(expander *e, const text_tree &t, const template_node &node, kids *k,
                          uint64_t name_start, const frame *f, wt_buf *out) {
    const template_part &name_part = t.tree->parts[node.first_part];
    wt_buf name = {};
    const char *p;
    uint64_t n, skip;
    bool ok = expand_trimmed(e, t, k, name_start, name_part.end, f, &name, &p, &n);
    int subst = ok ? subst_prefix(p, n, &skip) : 0;
    if (subst == 1) {
        p += skip;
        n -= skip;
        trim_both(&p, &n);
    }
    char normal[k_longest_title];
    if (!ok) {
    } else if (subst == 2 || !names_a_page(p, n)) {
        ok = put_as_written(e, t, node, k, &name, f, out);
    } else if (uint64_t nn = normalise_template_name(p, n, normal, sizeof normal); nn != 0) {
        ok = call_template(e, t, node, k, normal, nn, f, out);
    }
    wt_buf_free(&name);
    return ok;
}

bool expand_call(expander *e, const text_tree &t, const template_node &node, kids *k,
                 const frame *f, wt_buf *out) {
    const template_tree &tree = *t.tree;
    const template_part &name_part = tree.parts[node.first_part];
    // A function is named by the raw text before its colon.
    uint64_t raw_end = k->ids->size() != 0 && tree.nodes[(*k->ids)[0]].open < name_part.end
                           ? tree.nodes[(*k->ids)[0]].open
                           : name_part.end;
    uint64_t skip, start = name_part.start;
    int subst = subst_prefix(t.text + start, raw_end - start, &skip);
    // A page being shown keeps "subst:" as written; "safesubst:" calls what follows it.
    if (subst == 2) return put_as_written(e, t, node, k, nullptr, f, out);
    start += skip;
    const char *raw = t.text + start;
    const void *colon = std::memchr(raw, ':', raw_end - start);
    uint64_t prefix = colon != nullptr
                          ? static_cast<uint64_t>(static_cast<const char *>(colon) - raw)
                          : raw_end - start;
    const char *fn = raw;
    uint64_t fn_length = prefix;
    trim_both(&fn, &fn_length);
    if (!is_function_name(fn, fn_length) || (colon == nullptr && !is_variable_name(fn, fn_length)))
        return expand_template_call(e, t, node, k, start, f, out);
    // "msg:" and "raw:" only say that a template is meant: {{raw:PAGENAME}} calls one.
    if (equals_word(fn, fn_length, "msg") || equals_word(fn, fn_length, "raw"))
        return expand_template_call(e, t, node, k, start + prefix + 1, f, out);
    function_call c = {&t, &node, start + prefix + (colon != nullptr ? 1 : 0), k, colon != nullptr};
    if (colon == nullptr) c.arg0 = name_part.end;
    return evaluate_function(e, c, fn, fn_length, f, out);
}

// Whether a call's braces start a line: the wiki's rule for what block markup it gives.
bool at_line_start(const char *text, uint64_t open) {
    while (open != 0 && text[open - 1] == '{') --open;
    return open != 0 && text[open - 1] == '\n';
}

bool starts_block(const char *p, uint64_t n) {
    return n != 0 && (p[0] == '*' || p[0] == '#' || p[0] == ':' || p[0] == ';' ||
                      (n >= 2 && p[0] == '{' && p[1] == '|'));
}

bool expand_node(expander *e, const text_tree &t, uint64_t index, const frame *f, wt_buf *out) {
    const template_tree &tree = *t.tree;
    const template_node &node = tree.nodes[index];
    if (e->stopped || e->nesting >= k_deepest_nesting) {
        if (!e->stopped) report(e, "constructs nested too deep: not expanded", "", 0);
        return true;
    }
    ++e->nesting;
    page_array<uint64_t> ids;
    bool ok = children_of(tree, index, &ids);
    if (!ok) e->failed = true;
    kids k = {&ids, 0};
    uint64_t before = out->length;
    if (ok && node.width == 3) {
        ok = expand_parameter(e, t, node, &k, f, out);
    } else if (ok) {
        ok = expand_call(e, t, node, &k, f, out);
        // Refs a call gives inside a written ref's content are read with its note's text.
        if (ok && node.in_note == note_content::ref && !expand_only(e) &&
            !shorten_later_refs(out, before))
            e->failed = true;
        // A list, an indent or a table a call gives after text starts a line of its own.
        if (ok && !at_line_start(t.text, node.open) &&
            starts_block(out->data + before, out->length - before)) {
            ok = put(e, out, "\n", 1);
            if (ok) {
                std::memmove(out->data + before + 1, out->data + before, out->length - before - 1);
                out->data[before] = '\n';
            }
        }
    }
    ids.release();
    --e->nesting;
    return ok && !e->failed;
}

}  // namespace

int expand_templates(const char *text, uint64_t length, const page_config *config, wt_buf *out,
                     wt_buf *report_json, wt_buf *settings) {
    expander e = {};
    e.config = config;
    e.budget = k_budget_per_byte * length + k_budget_base;
    // The page as it shows itself: its <noinclude> tags and <includeonly> parts go here, where
    // the lines they stood on stay (as the wiki's preprocessor leaves them).
    wt_buf own = {};
    bool ok = append_own_view(text, length, &own) &&
              expand_text(&e, own.data != nullptr ? own.data : "", own.length, nullptr, out) &&
              wt_buf_ensure(out, 0);
    wt_buf_free(&own);
    ok = ok && !e.failed && !e.errors.any_failed() &&
         wt_buf_append_str(report_json, "{\"expanded\":") &&
         wt_buf_append_uint(report_json, e.expanded) &&
         wt_buf_append_str(report_json, ",\"errors\":[");
    for (uint64_t i = 0; ok && i < e.errors.keys.size(); ++i)
        ok = (i == 0 || wt_buf_append_char(report_json, ',')) &&
             wt_buf_append_json_string(report_json, e.errors.key_text(i), e.errors.key_length(i));
    ok = ok && wt_buf_append_str(report_json, "]}");
    const page_settings &s = e.settings;
    if (ok && s.has_defaultsort)
        ok = wt_buf_append_str(settings, ",\"defaultsort\":") &&
             wt_buf_append_json_string(settings, wt_buf_cstring(&e.settings.defaultsort),
                                       s.defaultsort.length);
    if (ok && s.has_displaytitle)
        ok = wt_buf_append_str(settings, ",\"displaytitle\":") &&
             wt_buf_append_json_string(settings, wt_buf_cstring(&e.settings.displaytitle),
                                       s.displaytitle.length);
    ok = ok && wt_buf_ensure(settings, 0);
    e.errors.release();
    wt_buf_free(&e.settings.defaultsort);
    wt_buf_free(&e.settings.displaytitle);
    return ok ? 1 : 0;
}
