// page_templates.cpp - templates, parser functions, magic variables and {{{parameters}}}: matched
// with one stack (linear, any depth), removed whole, and the templates' names counted.
#include "page_scan.h"

#include "wt_parser_internal.h"
#include "wt_scan.h"

namespace {

constexpr uint64_t k_no_child = UINT64_MAX;
constexpr uint64_t k_longest_name = 255;

// Words that are not templates though written like one: magic variables (alone) and functions
// (before a colon). Compared in lower case.
constexpr literal k_magic_words[] = {
    WT_LITERAL("pagename"),
    WT_LITERAL("fullpagename"),
    WT_LITERAL("basepagename"),
    WT_LITERAL("subpagename"),
    WT_LITERAL("rootpagename"),
    WT_LITERAL("talkpagename"),
    WT_LITERAL("pagenamee"),
    WT_LITERAL("fullpagenamee"),
    WT_LITERAL("namespace"),
    WT_LITERAL("namespacee"),
    WT_LITERAL("namespacenumber"),
    WT_LITERAL("sitename"),
    WT_LITERAL("server"),
    WT_LITERAL("servername"),
    WT_LITERAL("scriptpath"),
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
    WT_LITERAL("displaytitle"),
    WT_LITERAL("defaultsort"),
    WT_LITERAL("defaultsortkey"),
    WT_LITERAL("defaultcategorysort"),
    WT_LITERAL("formatnum"),
    WT_LITERAL("lc"),
    WT_LITERAL("uc"),
    WT_LITERAL("lcfirst"),
    WT_LITERAL("ucfirst"),
    WT_LITERAL("urlencode"),
    WT_LITERAL("anchorencode"),
    WT_LITERAL("fullurl"),
    WT_LITERAL("localurl"),
    WT_LITERAL("canonicalurl"),
    WT_LITERAL("filepath"),
    WT_LITERAL("ns"),
    WT_LITERAL("nse"),
    WT_LITERAL("int"),
    WT_LITERAL("padleft"),
    WT_LITERAL("padright"),
    WT_LITERAL("plural"),
    WT_LITERAL("grammar"),
    WT_LITERAL("gender"),
    WT_LITERAL("formatdate"),
    WT_LITERAL("dateformat"),
    WT_LITERAL("tag"),
    WT_LITERAL("subst"),
    WT_LITERAL("safesubst"),
    WT_LITERAL("msg"),
    WT_LITERAL("msgnw"),
    WT_LITERAL("raw"),
    WT_LITERAL("special"),
    WT_LITERAL("speciale"),
    WT_LITERAL("pagesincategory"),
    WT_LITERAL("pagesinnamespace"),
    WT_LITERAL("language"),
    WT_LITERAL("dir"),
    WT_LITERAL("contentlanguage"),
    WT_LITERAL("noexternallanguagelinks"),
    WT_LITERAL("!"),
    WT_LITERAL("="),
    WT_LITERAL("seitenname"),
    WT_LITERAL("artikelname"),
    WT_LITERAL("namensraum"),
    WT_LITERAL("jahr"),
    WT_LITERAL("monat"),
    WT_LITERAL("tag"),
    WT_LITERAL("sortierung"),
};

constexpr uint64_t k_longest_magic_word = 24;

bool is_magic_word(const char *p, uint64_t length) {
    if (length > k_longest_magic_word) return false;
    for (const literal &word : k_magic_words)
        if (word.length == length && equals_word(p, length, word.text)) return true;
    return false;
}

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '_'; }

// Counts the template a name slice names, normalised as wikis do: trimmed, '_' and runs of
// spaces as one space, the first letter upper-case, no "Template:" prefix. Parser functions,
// magic words and names built from other templates are not counted.
void count_template(page_state *state, const char *name, uint64_t length) {
    while (length != 0 && is_space(*name)) ++name, --length;
    while (length != 0 && is_space(name[length - 1])) --length;
    if (length == 0 || length > k_longest_name || name[0] == '#') return;
    const void *colon = std::memchr(name, ':', length);
    if (colon != nullptr) {
        uint64_t prefix = static_cast<uint64_t>(static_cast<const char *>(colon) - name);
        uint64_t word_end = prefix;
        while (word_end != 0 && is_space(name[word_end - 1])) --word_end;
        if (equals_word(name, word_end, "template") || equals_word(name, word_end, "vorlage")) {
            name += prefix + 1;
            length -= prefix + 1;
            while (length != 0 && is_space(*name)) ++name, --length;
            if (length == 0) return;
        } else if (is_magic_word(name, word_end)) {
            return;
        }
    } else if (is_magic_word(name, length)) {
        return;
    }
    char normal[k_longest_name];
    uint64_t n = 0;
    bool pending_space = false;
    for (uint64_t i = 0; i < length; ++i) {
        if (is_space(name[i])) {
            pending_space = n != 0;
            continue;
        }
        if (pending_space) normal[n++] = ' ';
        pending_space = false;
        normal[n++] = name[i];
    }
    if (normal[0] >= 'a' && normal[0] <= 'z') normal[0] = static_cast<char>(normal[0] - 'a' + 'A');
    if (state->templates.add(normal, n) == UINT64_MAX) state->failed = true;
}

void close_one(page_state *state, brace_matcher *m, uint64_t end) {
    brace_open entry = m->open.back();
    m->open.pop();
    if (entry.width == 2) {
        // The name runs to the first '|'; a template inside it first makes it no fixed name.
        uint64_t name_start = entry.open + 2;
        uint64_t limit = entry.first_child < end - 2 ? entry.first_child : end - 2;
        const void *bar = std::memchr(state->src + name_start, '|', limit - name_start);
        uint64_t name_end = bar != nullptr
                                ? static_cast<uint64_t>(static_cast<const char *>(bar) - state->src)
                                : limit;
        bool fixed = bar != nullptr || entry.first_child == k_no_child;
        if (fixed && name_end > name_start)
            state->template_uses[entry.use] = {name_start, name_end - name_start};
    }
    // What closed inside this one is part of it; this one waits for its own enclosing braces.
    m->pending.bytes.length = entry.pending * sizeof(page_slice);
    if (m->count_only) return;
    if (m->open.size() == 0)
        mark_removed(state, entry.open, end);
    else if (!m->pending.push({entry.open, end - entry.open}))
        state->failed = true;
}

}  // namespace

void open_braces(page_state *state, brace_matcher *m, uint64_t pos, uint64_t count) {
    if (count < 2) return;
    if (m->open.size() != 0 && m->open.back().first_child == k_no_child)
        m->open.back().first_child = pos;
    // "{{{" opens a parameter; a longer run opens templates around it, innermost last.
    uint64_t params = count % 2 == 1 ? 1 : 0;
    uint64_t templates = (count - params * 3) / 2;
    for (uint64_t i = 0; i < templates + params; ++i) {
        uint64_t at = pos + 2 * i;
        // Each brace pair of the run opens inside the one before it.
        uint64_t child = i + 1 < templates + params ? at + 2 : k_no_child;
        bool is_template = i < templates;
        uint64_t use = state->template_uses.size();
        if ((is_template && !state->template_uses.push({UINT64_MAX, 0})) ||
            !m->open.push(
                {at, child, m->pending.size(), use, static_cast<uint8_t>(is_template ? 2 : 3)}))
            state->failed = true;
    }
}

void close_braces(page_state *state, brace_matcher *m, uint64_t pos, uint64_t count) {
    uint64_t used = 0;
    while (m->open.size() != 0 && count - used >= 2) {
        uint64_t width = m->open.back().width == 3 && count - used >= 3 ? 3 : 2;
        used += width;
        close_one(state, m, pos + used);
    }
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
        page_slice name = state->template_uses[i];
        if (name.offset != UINT64_MAX) count_template(state, state->src + name.offset, name.length);
    }
}
