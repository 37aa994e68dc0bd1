// page_templates.cpp - templates, parser functions, magic variables and {{{parameters}}}: matched
// with one stack (linear, any depth), removed whole, and the templates' names counted.
#include "page_scan.h"

#include "wt_scan.h"

namespace {

constexpr uint64_t k_no_name_end = UINT64_MAX;
constexpr uint64_t k_longest_name = 255;

// Words that are not templates though written like one: magic variables (alone) and functions
// (before a colon). Compared in lower case.
constexpr const char *k_magic_words[] = {"pagename",
                                         "fullpagename",
                                         "basepagename",
                                         "subpagename",
                                         "rootpagename",
                                         "talkpagename",
                                         "pagenamee",
                                         "fullpagenamee",
                                         "namespace",
                                         "namespacee",
                                         "namespacenumber",
                                         "sitename",
                                         "server",
                                         "servername",
                                         "scriptpath",
                                         "currentyear",
                                         "currentmonth",
                                         "currentmonthname",
                                         "currentday",
                                         "currentday2",
                                         "currentdayname",
                                         "currenttime",
                                         "currenthour",
                                         "currentweek",
                                         "currenttimestamp",
                                         "localyear",
                                         "localmonth",
                                         "localday",
                                         "localtime",
                                         "revisionid",
                                         "revisionday",
                                         "revisionmonth",
                                         "revisionyear",
                                         "revisionuser",
                                         "revisiontimestamp",
                                         "numberofarticles",
                                         "numberofpages",
                                         "numberoffiles",
                                         "numberofusers",
                                         "numberofedits",
                                         "pagesize",
                                         "protectionlevel",
                                         "displaytitle",
                                         "defaultsort",
                                         "defaultsortkey",
                                         "defaultcategorysort",
                                         "formatnum",
                                         "lc",
                                         "uc",
                                         "lcfirst",
                                         "ucfirst",
                                         "urlencode",
                                         "anchorencode",
                                         "fullurl",
                                         "localurl",
                                         "canonicalurl",
                                         "filepath",
                                         "ns",
                                         "nse",
                                         "int",
                                         "padleft",
                                         "padright",
                                         "plural",
                                         "grammar",
                                         "gender",
                                         "formatdate",
                                         "dateformat",
                                         "tag",
                                         "subst",
                                         "safesubst",
                                         "msg",
                                         "msgnw",
                                         "raw",
                                         "special",
                                         "speciale",
                                         "pagesincategory",
                                         "pagesinnamespace",
                                         "language",
                                         "dir",
                                         "contentlanguage",
                                         "noexternallanguagelinks",
                                         "!",
                                         "=",
                                         "seitenname",
                                         "artikelname",
                                         "namensraum",
                                         "jahr",
                                         "monat",
                                         "tag",
                                         "sortierung"};

constexpr uint64_t k_longest_magic_word = 24;

bool is_magic_word(const char *p, uint64_t length) {
    if (length > k_longest_magic_word) return false;
    for (const char *word : k_magic_words)
        if (std::strlen(word) == length && equals_word(p, length, word)) return true;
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
    if (entry.width == 2 && !entry.dynamic_name) {
        uint64_t name_start = entry.open + 2;
        uint64_t name_end = entry.name_end != k_no_name_end ? entry.name_end : end - 2;
        if (name_end > name_start)
            count_template(state, state->src + name_start, name_end - name_start);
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
    if (m->open.size() != 0 && m->open.back().name_end == k_no_name_end)
        m->open.back().dynamic_name = true;
    // "{{{" opens a parameter; a longer run opens templates around it, innermost last.
    uint64_t params = count % 2 == 1 ? 1 : 0;
    uint64_t templates = (count - params * 3) / 2;
    if (count == 1) return;
    for (uint64_t i = 0; i < templates; ++i) {
        if (!m->open.push({pos + 2 * i, k_no_name_end, m->pending.size(), 2, i + 1 < templates}))
            state->failed = true;
    }
    if (params != 0 &&
        !m->open.push({pos + 2 * templates, k_no_name_end, m->pending.size(), 3, false}))
        state->failed = true;
    if (templates != 0 && params != 0) m->open[m->open.size() - 2].dynamic_name = true;
}

void close_braces(page_state *state, brace_matcher *m, uint64_t pos, uint64_t count) {
    uint64_t used = 0;
    while (m->open.size() != 0 && count - used >= 2) {
        uint64_t width = m->open.back().width == 3 && count - used >= 3 ? 3 : 2;
        used += width;
        close_one(state, m, pos + used);
    }
}

void note_bar(brace_matcher *m, uint64_t pos) {
    if (m->open.size() != 0 && m->open.back().name_end == k_no_name_end)
        m->open.back().name_end = pos;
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
        pos = find_first_of<'{', '}', '|'>(src, pos, end);
        if (pos >= end) break;
        char c = src[pos];
        uint64_t run = 1;
        if (c == '{' || c == '}') {
            while (pos + run < end && src[pos + run] == c) ++run;
            if (c == '{')
                open_braces(state, &m, pos, run);
            else
                close_braces(state, &m, pos, run);
        } else if (c == '|') {
            note_bar(&m, pos);
        }
        pos += run;
    }
    if (m.open.failed || m.pending.failed) state->failed = true;
    m.open.release();
    m.pending.release();
}
