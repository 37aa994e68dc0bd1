// page_templates.cpp - templates, parser functions, magic variables and {{{parameters}}}: matched
// with one stack (linear, any depth), removed whole, and the templates' names counted.
#include "page_templates.h"

#include "page_limits.h"
#include "page_magic.h"
#include "page_tags.h"

#include "wt_page_contract.h"

namespace {

constexpr uint64_t k_no_child = UINT64_MAX;
constexpr uint64_t k_equals_mark = 1ull << 63;

// Words that are not templates though written like one: magic variables (alone) and functions
// (before a colon). The variables are the wiki's in capitals only ({{Pagename}} calls a
// template), but for a few; the functions are read in any case.
constexpr literal k_magic_variables[] = {
    WT_LITERAL("pagename"),
    WT_LITERAL("fullpagename"),
    WT_LITERAL("basepagename"),
    WT_LITERAL("subpagename"),
    WT_LITERAL("rootpagename"),
    WT_LITERAL("talkpagename"),
    WT_LITERAL("pagenamee"),
    WT_LITERAL("fullpagenamee"),
    WT_LITERAL("basepagenamee"),
    WT_LITERAL("subpagenamee"),
    WT_LITERAL("rootpagenamee"),
    WT_LITERAL("talkpagenamee"),
    WT_LITERAL("subjectpagename"),
    WT_LITERAL("subjectpagenamee"),
    WT_LITERAL("articlepagename"),
    WT_LITERAL("namespace"),
    WT_LITERAL("namespacee"),
    WT_LITERAL("namespacenumber"),
    WT_LITERAL("talkspace"),
    WT_LITERAL("talkspacee"),
    WT_LITERAL("subjectspace"),
    WT_LITERAL("subjectspacee"),
    WT_LITERAL("articlespace"),
    WT_LITERAL("articlespacee"),
    WT_LITERAL("sitename"),
    WT_LITERAL("currentyear"),
    WT_LITERAL("currentmonth"),
    WT_LITERAL("currentmonthname"),
    WT_LITERAL("currentday"),
    WT_LITERAL("currentday2"),
    WT_LITERAL("currentdayname"),
    WT_LITERAL("currenttime"),
    WT_LITERAL("currenthour"),
    WT_LITERAL("currentweek"),
    WT_LITERAL("currenttimestamp"),
    WT_LITERAL("localyear"),
    WT_LITERAL("localmonth"),
    WT_LITERAL("localday"),
    WT_LITERAL("localtime"),
    WT_LITERAL("currentmonth1"),
    WT_LITERAL("currentmonthabbrev"),
    WT_LITERAL("currentdow"),
    WT_LITERAL("localmonth1"),
    WT_LITERAL("localmonthname"),
    WT_LITERAL("localmonthabbrev"),
    WT_LITERAL("localday2"),
    WT_LITERAL("localdayname"),
    WT_LITERAL("localdow"),
    WT_LITERAL("localhour"),
    WT_LITERAL("localweek"),
    WT_LITERAL("localtimestamp"),
    WT_LITERAL("revisionid"),
    WT_LITERAL("revisionday"),
    WT_LITERAL("revisionmonth"),
    WT_LITERAL("revisionyear"),
    WT_LITERAL("revisionuser"),
    WT_LITERAL("revisiontimestamp"),
    WT_LITERAL("numberofarticles"),
    WT_LITERAL("numberofpages"),
    WT_LITERAL("numberoffiles"),
    WT_LITERAL("numberofusers"),
    WT_LITERAL("numberofedits"),
    WT_LITERAL("pagesize"),
    WT_LITERAL("protectionlevel"),
    WT_LITERAL("pagesinnamespace"),
    WT_LITERAL("contentlanguage"),
    WT_LITERAL("seitenname"),
    WT_LITERAL("artikelname"),
    WT_LITERAL("namensraum"),
    WT_LITERAL("jahr"),
    WT_LITERAL("monat"),
    WT_LITERAL("tag"),
    WT_LITERAL("sortierung"),
    WT_LITERAL("currentmonthnamegen"),
    WT_LITERAL("localmonthnamegen"),
    WT_LITERAL("currentmonth2"),
    WT_LITERAL("localmonth2"),
};
constexpr literal k_any_case_variables[] = {
    WT_LITERAL("server"),     WT_LITERAL("servername"),
    WT_LITERAL("scriptpath"), WT_LITERAL("noexternallanguagelinks"),
    WT_LITERAL("!"),          WT_LITERAL("="),
};
// Functions only with their colon ({{lc:x}}): without one ({{safesubst|1}}) the name calls a
// template. #special needs its '#': {{Special:Search}} is a page.
constexpr literal k_colon_functions[] = {
    WT_LITERAL("formatnum"),    WT_LITERAL("lc"),
    WT_LITERAL("uc"),           WT_LITERAL("lcfirst"),
    WT_LITERAL("ucfirst"),      WT_LITERAL("urlencode"),
    WT_LITERAL("anchorencode"), WT_LITERAL("fullurl"),
    WT_LITERAL("localurl"),     WT_LITERAL("canonicalurl"),
    WT_LITERAL("filepath"),     WT_LITERAL("ns"),
    WT_LITERAL("nse"),          WT_LITERAL("int"),
    WT_LITERAL("padleft"),      WT_LITERAL("padright"),
    WT_LITERAL("plural"),       WT_LITERAL("grammar"),
    WT_LITERAL("gender"),       WT_LITERAL("formatdate"),
    WT_LITERAL("dateformat"),   WT_LITERAL("tag"),
    WT_LITERAL("subst"),        WT_LITERAL("safesubst"),
    WT_LITERAL("msg"),          WT_LITERAL("msgnw"),
    WT_LITERAL("raw"),          WT_LITERAL("pagesincategory"),
    WT_LITERAL("language"),     WT_LITERAL("dir"),
};
// Functions with their colon in capitals only: {{DEFAULTSORT}} and {{Defaultsort:x}} call
// templates.
constexpr literal k_upper_colon_functions[] = {
    WT_LITERAL("displaytitle"),
    WT_LITERAL("defaultsort"),
    WT_LITERAL("defaultsortkey"),
    WT_LITERAL("defaultcategorysort"),
};

constexpr uint64_t longest_of(const literal *words, uint64_t count) {
    uint64_t longest = 0;
    for (uint64_t i = 0; i < count; ++i)
        if (words[i].length > longest) longest = words[i].length;
    return longest;
}
constexpr uint64_t k_longest_variable =
    longest_of(k_magic_variables, sizeof k_magic_variables / sizeof k_magic_variables[0]);
constexpr uint64_t k_longest_any_case_variable =
    longest_of(k_any_case_variables, sizeof k_any_case_variables / sizeof k_any_case_variables[0]);
constexpr uint64_t k_longest_colon_function =
    longest_of(k_colon_functions, sizeof k_colon_functions / sizeof k_colon_functions[0]);

bool is_in(const literal *words, uint64_t count, const char *p, uint64_t length, bool upper) {
    for (uint64_t i = 0; i < count; ++i)
        if (words[i].length == length && (upper ? equals_upper_word(p, length, words[i].text)
                                                : equals_word(p, length, words[i].text)))
            return true;
    return false;
}

// Whether p[0, length) holds a lower-case ASCII letter: then it is none of the words written in
// capitals, and the list need not be read (most template names are "Cite web", "Infobox x").
bool holds_lower_case(const char *p, uint64_t length) {
    for (uint64_t i = 0; i < length; ++i)
        if (p[i] >= 'a' && p[i] <= 'z') return true;
    return false;
}

// A magic word that stands alone, without a colon ({{PAGENAME}}, {{!}}).
bool is_variable_word(const char *p, uint64_t length) {
    return (length <= k_longest_variable && !holds_lower_case(p, length) &&
            is_in(k_magic_variables, std::size(k_magic_variables), p, length, true)) ||
           (length <= k_longest_any_case_variable &&
            is_in(k_any_case_variables, std::size(k_any_case_variables), p, length, false));
}

bool is_magic_word(const char *p, uint64_t length) {
    return is_variable_word(p, length) ||
           (length <= k_longest_colon_function &&
            is_in(k_colon_functions, std::size(k_colon_functions), p, length, false)) ||
           is_in(k_upper_colon_functions, std::size(k_upper_colon_functions), p, length, true);
}

// Names and values are trimmed as a wiki trims them ('_' is a space in names only).
void trim(const char **p, uint64_t *n, bool (*space)(char) = is_trim_space) {
    trim_by(p, n, space);
}

// Counts the template a name slice names; parser functions, magic words and names built from
// other templates are not counted.
void count_template(page_state *state, const char *name, uint64_t length) {
    char normal[k_longest_title];
    uint64_t n = normalise_template_name(name, length, normal, sizeof normal);
    if (n != 0 && state->templates.add(normal, n) == UINT64_MAX) state->failed = true;
}

void record(page_state *state, page_array<replacement> *list, const replacement &r) {
    // A later-closing one holds those recorded inside it: it replaces them.
    while (list->size() != 0 && list->back().start >= r.start) list->pop();
    if (!list->push(r)) state->failed = true;
}

// Whether a name without nested braces can name a page: no brackets, braces or tags, and no line
// break inside what is left once its comments are gone and it is trimmed ("{{X\n<!-- -->\n|a}}"
// names X). Braces with any other name are text on a wiki.
bool is_title(const char *src, uint64_t start, uint64_t end) {
    bool named = false, broken = false;  // text seen; a line break after it
    for (uint64_t i = start; i < end; ++i) {
        char c = src[i];
        if (c == '<' && end - i >= 4 && std::memcmp(src + i, "<!--", 4) == 0) {
            const void *close = memmem(src + i + 4, end - i - 4, "-->", 3);
            if (close == nullptr) return false;
            i = static_cast<uint64_t>(static_cast<const char *>(close) - src) + 2;
            continue;
        }
        if (c == '\n') {
            broken = named;
            continue;
        }
        if (is_trim_space(c)) continue;
        if (broken || c == '<' || c == '>' || c == '[' || c == ']' || c == '{' || c == '}')
            return false;
        named = true;
    }
    return true;
}

// Whether a construct's name is a function's ("#if:", "formatnum:"): its argument may hold
// anything.
bool names_function(const char *src, uint64_t start, uint64_t end) {
    const void *colon = std::memchr(src + start, ':', end - start);
    if (colon == nullptr) return false;
    return is_function_name(
        src + start, static_cast<uint64_t>(static_cast<const char *>(colon) - (src + start)));
}

// A closed construct and its parts go into the tree (unless its name is no title: it is text
// then); its marks are used up either way.
void record_node(const char *src, brace_matcher *m, const brace_open &entry, uint64_t open,
                 uint64_t end, uint64_t width) {
    template_tree *tree = m->tree;
    uint64_t name_start = open + width;
    // The first mark is the name's '|': a '=' only counts after one.
    uint64_t name_end = m->marks.size() > entry.marks ? m->marks[entry.marks] : end - width;
    if (name_end < name_start) name_end = name_start;
    bool dynamic_name = entry.first_child < name_end;
    // A name built from other templates is checked before the first and after the last of them
    // (what lies between is theirs): each byte is looked at for one name only.
    uint64_t head_end = name_end, tail_start = name_end;
    if (dynamic_name) {
        const void *brace = std::memchr(src + name_start, '{', name_end - name_start);
        const void *last = memrchr(src + name_start, '}', name_end - name_start);
        if (brace != nullptr)
            head_end = static_cast<uint64_t>(static_cast<const char *>(brace) - src);
        if (last != nullptr)
            tail_start = static_cast<uint64_t>(static_cast<const char *>(last) - src) + 1;
    }
    if (width == 2 && !names_function(src, name_start, head_end) &&
        (!is_title(src, name_start, head_end) || !is_title(src, tail_start, name_end))) {
        m->marks.bytes.length = entry.marks * sizeof(uint64_t);
        tree->as_written.push({open, end - open});
        return;
    }
    template_node node = {
        open, end, entry.nodes, tree->parts.size(), 0, static_cast<uint8_t>(width), entry.in_note};
    template_part part = {open + width, end - width, UINT64_MAX};
    for (uint64_t i = entry.marks; i < m->marks.size(); ++i) {
        uint64_t mark = m->marks[i];
        if ((mark & k_equals_mark) != 0) {
            part.equals = mark & ~k_equals_mark;
            continue;
        }
        part.end = mark;
        if (!tree->parts.push(part)) return;
        ++node.part_count;
        part = {mark + 1, end - width, UINT64_MAX};
    }
    if (part.start > part.end) part.start = part.end;  // "{{{x}}": a bar can sit in the brace
    if (tree->parts.push(part)) ++node.part_count;
    m->marks.bytes.length = entry.marks * sizeof(uint64_t);
    tree->nodes.push(node);
}

// {{formatnum:…}} and the case words stand on the page as their result, when their argument is
// plain text.
void show_formatting_word(page_state *state, uint64_t open, uint64_t end) {
    const char *name = state->src + open + 2;
    const void *colon = std::memchr(name, ':', end - 2 - (open + 2));
    if (colon == nullptr) return;
    uint64_t name_length = static_cast<uint64_t>(static_cast<const char *>(colon) - name);
    if (formatting_word(name, name_length) < 0) return;
    uint64_t arg = open + 2 + name_length + 1;
    for (uint64_t i = arg; i < end - 2; ++i)
        if (state->src[i] == '<' || state->src[i] == '[' || state->src[i] == '\n' ||
            state->src[i] == '|')
            return;
    if (!state->tags.push({open, end, replacement_kind::formatted, {arg, end - 2 - arg}}))
        state->failed = true;
}

// Closes `width` braces of the top run at end; what is left of the run stays open around it.
void close_one(page_state *state, brace_matcher *m, uint64_t end, uint64_t width) {
    brace_open entry = m->open.back();
    uint64_t open = entry.open + entry.count - width;
    if (entry.count - width >= 2) {
        brace_open &rest = m->open.back();
        rest.count -= width;
        rest.first_child = open;
        rest.use = UINT64_MAX;
        rest.equals_seen = false;
    } else {
        m->open.pop();
    }
    if (m->tree != nullptr) {
        record_node(state->src, m, entry, open, end, width);
        return;
    }
    // The name's bytes, normalised only once the construct is known to be one the page renders.
    uint64_t name_start = 0, name_end = 0;
    if (width == 2 && entry.use != UINT64_MAX) {
        // The name runs to the first '|'; a template inside it first makes it no fixed name.
        uint64_t start = open + 2;
        uint64_t limit = entry.first_child < end - 2 ? entry.first_child : end - 2;
        const void *bar = std::memchr(state->src + start, '|', limit - start);
        uint64_t stop = bar != nullptr
                            ? static_cast<uint64_t>(static_cast<const char *>(bar) - state->src)
                            : limit;
        bool fixed = bar != nullptr || entry.first_child == k_no_child;
        if (fixed && stop > start) {
            const char *trimmed = state->src + start;
            uint64_t trimmed_length = stop - start;
            trim(&trimmed, &trimmed_length, is_title_space);
            // Counted at the end, in opening order.
            if (trimmed_length <= k_longest_title)
                state->template_uses[entry.use] =
                    static_cast<uint64_t>(trimmed - state->src) << 8 | trimmed_length;
            name_start = start;
            name_end = stop;
        }
    }
    // What closed inside this one is part of it; this one waits for its own enclosing braces.
    bool holds_calls = m->pending.size() != entry.pending;
    m->pending.bytes.length = entry.pending * sizeof(page_slice);
    if (m->count_only) return;
    // Outermost, or outermost within a shown ref: removed now, and perhaps rendered.
    bool outermost = m->open.size() == 0;
    bool in_ref = !outermost && m->ref_floor != 0 && entry.open >= m->ref_floor &&
                  m->open.back().open < m->ref_floor;
    if (!outermost && !in_ref) {
        if (!m->pending.push({open, end - open})) state->failed = true;
        return;
    }
    mark_removed(state, open, end);
    if (width == 2 && !holds_calls) show_formatting_word(state, open, end);
    if (name_end == name_start || (state->config->flags & WTPAGE_DROP_REFERENCES) != 0) return;
    char name[k_longest_title];
    uint64_t name_length =
        normalise_template_name(state->src + name_start, name_end - name_start, name, sizeof name);
    if (name_length == 0) return;
    if (is_citation_name(state->config, name, name_length))
        record(state, &state->citations, {open, end, replacement_kind::citation, {0, 0}});
    else if (outermost && is_note_list_name(state->config, name, name_length))
        record(state, &state->note_lists, {open, end, replacement_kind::note_list, {0, 0}});
}

bool push_open(page_state *state, brace_matcher *m, uint64_t pos, uint64_t count) {
    // A template's name is counted in the order templates open; a tree counts nothing. Only a
    // run's innermost construct can have a name of its own.
    uint64_t use = UINT64_MAX, nodes = 0;
    if (m->tree != nullptr) {
        nodes = m->tree->nodes.size();
    } else {
        use = state->template_uses.size();
        if (!state->template_uses.push(0)) return false;
    }
    return m->open.push({pos, k_no_child, m->pending.size(), use, count, false, m->marks.size(),
                         nodes, m->links, m->in_note});
}

// The top construct, when a mark at the current link depth belongs to it.
brace_open *mark_owner(brace_matcher *m) {
    if (m->tree == nullptr || m->open.size() == 0) return nullptr;
    brace_open *top = &m->open.back();
    return top->links == m->links ? top : nullptr;
}

}  // namespace

uint64_t normalise_template_name(const char *name, uint64_t length, char *out, uint64_t capacity) {
    trim(&name, &length, is_title_space);
    if (length == 0 || length > capacity || name[0] == '#') return 0;
    const void *colon = std::memchr(name, ':', length);
    if (colon != nullptr) {
        uint64_t prefix = static_cast<uint64_t>(static_cast<const char *>(colon) - name);
        uint64_t word_end = prefix;
        while (word_end != 0 && is_title_space(name[word_end - 1])) --word_end;
        if (equals_word(name, word_end, "template") || equals_word(name, word_end, "vorlage")) {
            name += prefix + 1;
            length -= prefix + 1;
            while (length != 0 && is_title_space(*name)) ++name, --length;
            if (length == 0) return 0;
        } else if (is_magic_word(name, word_end)) {
            return 0;
        }
    } else if (is_variable_word(name, length)) {
        return 0;
    }
    uint64_t n = 0;
    bool pending_space = false;
    for (uint64_t i = 0; i < length; ++i) {
        if (is_title_space(name[i])) {
            pending_space = n != 0;
            continue;
        }
        // No space after a main-namespace call's ':' ("{{: home}}" is ":Home").
        if (pending_space && !(n == 1 && out[0] == ':')) out[n++] = ' ';
        pending_space = false;
        out[n++] = name[i];
    }
    // The title's first letter is upper-case, past the ':' of a main-namespace page.
    uint64_t first = n > 1 && out[0] == ':' ? 1 : 0;
    out[first] = ascii_upper(out[first]);
    return n;
}

bool is_function_name(const char *name, uint64_t length) {
    trim(&name, &length);
    return length != 0 && (name[0] == '#' || is_magic_word(name, length));
}

bool is_variable_name(const char *name, uint64_t length) {
    trim(&name, &length);
    return is_variable_word(name, length);
}

void open_braces(page_state *state, brace_matcher *m, uint64_t pos, uint64_t count) {
    if (count < 2) return;
    if (m->open.size() != 0 && m->open.back().first_child == k_no_child)
        m->open.back().first_child = pos;
    if (!push_open(state, m, pos, count)) state->failed = true;
}

uint64_t close_braces(page_state *state, brace_matcher *m, uint64_t pos, uint64_t count) {
    uint64_t used = 0;
    // Braces close nothing while a link opened inside the top construct is open: as on a wiki,
    // "{{a|[[b}}" is text unless the link closes first.
    while (m->open.size() != 0 && count - used >= 2 &&
           (m->tree == nullptr || m->open.back().links == m->links)) {
        uint64_t open = m->open.back().count;
        uint64_t width = open >= 3 && count - used >= 3 ? 3 : 2;
        used += width;
        close_one(state, m, pos + used, width);
    }
    return used;
}

void note_bar(brace_matcher *m, uint64_t pos) {
    if (brace_open *owner = mark_owner(m)) {
        owner->equals_seen = false;
        if (!m->marks.push(pos)) m->open.failed = true;
    }
}

void note_equals(brace_matcher *m, uint64_t pos) {
    brace_open *owner = mark_owner(m);
    // The name's '=' is part of the name; a part's later ones are part of its value.
    if (owner == nullptr || m->marks.size() == owner->marks || owner->equals_seen) return;
    owner->equals_seen = true;
    if (!m->marks.push(pos | k_equals_mark)) m->open.failed = true;
}

void finish_braces(page_state *state, brace_matcher *m) {
    // Never-closed braces are text; templates closed inside them still go.
    for (uint64_t i = 0; i < m->pending.size(); ++i)
        mark_removed(state, m->pending[i].offset, m->pending[i].offset + m->pending[i].length);
    m->open.release();
    m->pending.release();
}

void count_templates_in(page_state *state, uint64_t start, uint64_t end) {
    brace_matcher m = {};
    m.count_only = true;
    const char *src = state->src;
    for (uint64_t pos = start; pos < end;) {
        pos = find_first_of<'{', '}'>(src, pos, end);
        if (pos >= end) break;
        char c = src[pos];
        uint64_t run = 1;
        if (c == '{' || c == '}') {
            while (pos + run < end && src[pos + run] == c) ++run;
            if (c == '{')
                open_braces(state, &m, pos, run);
            else
                close_braces(state, &m, pos, run);
        }
        pos += run;
    }
    if (m.open.failed || m.pending.failed) state->failed = true;
    m.open.release();
    m.pending.release();
}

void count_template_uses(page_state *state) {
    for (uint64_t i = 0; i < state->template_uses.size(); ++i) {
        uint64_t name = state->template_uses[i];
        if (name != 0) count_template(state, state->src + (name >> 8), name & 0xFF);
    }
}

namespace {

// split_templates with the matcher's arrays and the closings' stacks the caller's (emptied here,
// left holding what the split leaves).
int split_into(const char *src, uint64_t start, uint64_t end, template_tree *tree,
               brace_matcher *matcher, page_array<uint64_t> *closing_stack,
               page_array<note_content> *closing_note_stack) {
    // The tag rules read the text through a page state of their own.
    page_state text = {};
    text.src = src;
    text.length = end;
    tag_memo tags = {};
    brace_matcher &m = *matcher;
    m.count_only = false;
    m.ref_floor = 0;
    m.open.bytes.length = 0;
    m.pending.bytes.length = 0;
    m.tree = tree;
    m.marks.bytes.length = 0;
    m.links = 0;
    m.in_note = note_content::none;
    // Closing tags of the references open around pos: their content is split on its own, so
    // what a call outside sees of them is none of its parts (as inside a link).
    page_array<uint64_t> &closings = *closing_stack;
    closings.bytes.length = 0;
    // Parallel to closings: the innermost note content in each.
    page_array<note_content> &closing_notes = *closing_note_stack;
    closing_notes.bytes.length = 0;
    // The language converter's "-{" open: the link depths they stand at. Like a link, one holds
    // what opened before it open until its "}-"; "]]" does not close it, nor "}-" a link.
    page_array<uint64_t> converters;
    auto converter_on_top = [&] { return converters.size() != 0 && converters.back() == m.links; };
    for (uint64_t pos = start; pos < end && !text.failed && !tree->failed();) {
        pos = find_first_of<'{', '}', '|', '=', '[', ']', '<'>(src, pos, end);
        if (pos >= end) break;
        char c = src[pos];
        uint64_t run = 1;
        switch (c) {
            case '{':
            case '}':
                while (pos + run < end && src[pos + run] == c) ++run;
                if (c == '{' && run == 1 && pos > start && src[pos - 1] == '-') {
                    ++m.links;
                    if (!converters.push(m.links)) text.failed = true;
                } else if (c == '{') {
                    open_braces(&text, &m, pos, run);
                } else if (close_braces(&text, &m, pos, run) < run && pos + run < end &&
                           src[pos + run] == '-' && converter_on_top() &&
                           (m.open.size() == 0 || m.open.back().links < m.links)) {
                    --m.links;
                    converters.pop();
                    ++run;
                }
                break;
            case '|': note_bar(&m, pos); break;
            case '=': note_equals(&m, pos); break;
            case '[':
                if (pos + 1 < end && src[pos + 1] == '[') {
                    ++m.links;
                    run = 2;
                }
                break;
            case ']':
                // "]]" closes a link only when no construct opened inside it is still open.
                if (pos + 1 < end && src[pos + 1] == ']' && m.links != 0 && !converter_on_top() &&
                    (m.open.size() == 0 || m.open.back().links < m.links)) {
                    --m.links;
                    run = 2;
                }
                break;
            default: {
                // A closing tag skipped inside a comment still ends its reference.
                bool closes = false;
                while (closings.size() != 0 && closings.back() <= pos) {
                    closes = closes || closings.back() == pos;
                    closings.pop();
                    closing_notes.pop();
                    m.in_note =
                        closing_notes.size() != 0 ? closing_notes.back() : note_content::none;
                    --m.links;
                    while (converters.size() != 0 && converters.back() > m.links) converters.pop();
                    // What opened inside the reference and is still open is text: a
                    // reference's content is split on its own.
                    while (m.open.size() != 0 && m.open.back().links > m.links) {
                        m.marks.bytes.length = m.open.back().marks * sizeof(uint64_t);
                        m.open.pop();
                    }
                }
                if (closes) {
                    const void *gt = std::memchr(src + pos, '>', end - pos);
                    run =
                        gt != nullptr
                            ? static_cast<uint64_t>(static_cast<const char *>(gt) - (src + pos)) + 1
                            : end - pos;
                    break;
                }
                tag_extent tag = read_tag_extent(&text, &tags, pos);
                if (tag.skip != 0) run = tag.skip;
                if (tag.closing != 0) {
                    // An inner one ends with the outer one at the latest.
                    uint64_t closing = closings.size() != 0 && closings.back() < tag.closing
                                           ? closings.back()
                                           : tag.closing;
                    ++m.links;
                    // <ref> and <references> ("<ref" either way); other tags keep the one
                    // around them.
                    if (end - pos > 4 && equal_folded(src + pos + 1, "ref", 3))
                        m.in_note = end - pos > 5 && ascii_lower(src[pos + 4]) == 'e'
                                        ? note_content::list
                                        : note_content::ref;
                    if (!closings.push(closing) || !closing_notes.push(m.in_note))
                        text.failed = true;
                }
                break;
            }
        }
        pos += run;
    }
    for (uint64_t i = 0; i < m.open.size(); ++i)
        tree->never_closed.push({m.open[i].open, m.open[i].count});
    bool ok = !text.failed && !m.open.failed && !m.marks.failed && !closings.failed &&
              !closing_notes.failed && !tree->failed() && !converters.failed;
    converters.release();
    return ok ? 1 : 0;
}

}  // namespace

int split_templates(const char *src, uint64_t start, uint64_t end, template_tree *tree) {
    brace_matcher m = {};
    page_array<uint64_t> closings;
    page_array<note_content> closing_notes;
    int ok = split_into(src, start, end, tree, &m, &closings, &closing_notes);
    m.open.release();
    m.pending.release();
    m.marks.release();
    closings.release();
    closing_notes.release();
    return ok;
}

int read_template_call(const char *src, const template_tree &tree, uint64_t node,
                       template_call *call) {
    const template_node &n = tree.nodes[node];
    const template_part &name_part = tree.parts[n.first_part];
    const char *name = src + name_part.start;
    uint64_t name_length = name_part.end - name_part.start;
    call->kind = template_kind::template_call;
    call->args.bytes.length = 0;
    uint64_t number = 0;
    // A function's colon argument is its first positional one.
    const void *colon = std::memchr(name, ':', name_length);
    uint64_t prefix = colon != nullptr
                          ? static_cast<uint64_t>(static_cast<const char *>(colon) - name)
                          : name_length;
    // Without a colon only a magic variable is a function, and it takes no parameters
    // ({{PAGENAME}}); {{formatdate|...}} calls a template.
    if (colon != nullptr ? is_function_name(name, prefix)
                         : n.part_count == 1 && is_variable_name(name, prefix)) {
        call->kind = template_kind::function;
        if (colon != nullptr) {
            uint64_t arg = name_part.start + prefix + 1;
            call->args.push({{arg, 0}, ++number, {arg, name_part.end - arg}});
        }
        name_length = prefix;
    }
    trim(&name, &name_length);
    call->name = {static_cast<uint64_t>(name - src), name_length};
    for (uint64_t i = 1; i < n.part_count; ++i) {
        const template_part &part = tree.parts[n.first_part + i];
        if (part.equals == UINT64_MAX) {
            call->args.push({{part.start, 0}, ++number, {part.start, part.end - part.start}});
            continue;
        }
        const char *key = src + part.start;
        uint64_t key_length = part.equals - part.start;
        const char *value = src + part.equals + 1;
        uint64_t value_length = part.end - part.equals - 1;
        trim(&key, &key_length);
        trim(&value, &value_length);
        call->args.push({{static_cast<uint64_t>(key - src), key_length},
                         0,
                         {static_cast<uint64_t>(value - src), value_length}});
    }
    return call->args.failed ? 0 : 1;
}

int split_template_call(const char *src, uint64_t open, uint64_t end, template_call *call,
                        template_split_scratch *scratch) {
    template_tree &tree = scratch->tree;
    page_array<page_slice> *slices[] = {&tree.as_written, &tree.never_closed};
    tree.nodes.bytes.length = 0;
    tree.parts.bytes.length = 0;
    for (page_array<page_slice> *list : slices) list->bytes.length = 0;
    int ok = split_into(src, open, end, &tree, &scratch->matcher, &scratch->closings,
                        &scratch->closing_notes);
    if (!ok) call->args.failed = true;  // memory, not "no template": the caller must know
    uint64_t last = tree.nodes.size();
    bool whole = ok && last != 0 && tree.nodes[last - 1].open == open &&
                 tree.nodes[last - 1].end == end && tree.nodes[last - 1].width == 2;
    return whole && read_template_call(src, tree, last - 1, call);
}

// Templates that list the notes where they stand, beside the caller's.
constexpr const char *k_note_list_templates[] = {"reflist", "references", "einzelnachweise"};

bool is_note_list_name(const page_config *config, const char *name, uint64_t length) {
    if ((config->flags & WTPAGE_NO_BUILTIN_CITATIONS) != 0) return false;
    for (const char *word : k_note_list_templates)
        if (equals_word(name, length, word)) return true;
    return in_word_list(name, length, config->note_list_names);
}

// {{cite web}}, {{Cite_news}}, any {{cite ...}}, {{citation}}, {{Internetquelle}}, {{Literatur}}.
bool is_citation_name(const page_config *config, const char *name, uint64_t length) {
    if ((config->flags & WTPAGE_NO_BUILTIN_CITATIONS) != 0) return false;
    return (length > 5 && equals_word(name, 5, "cite ")) || equals_word(name, length, "citation") ||
           equals_word(name, length, "internetquelle") || equals_word(name, length, "literatur");
}
