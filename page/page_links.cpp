// page_links.cpp - what "[[...]]" holds on real pages besides links: files and images (figures,
// page_figures renders them; or removed), categories and interlanguage links (to the metadata),
// and the redirect at a page's start. Namespace names come from page_titles.cpp's tables and
// the options.
#include "page_links.h"

#include "page_limits.h"
#include "page_titles.h"

#include "page_figures.h"
#include "wt_page_contract.h"

namespace {

// Settles what each "[[" and "]]" of a page stands for. Opening brackets of a category or language
// link are resolved at once, up to their closing ones; the others go on the matcher's stack, and
// the matching "]]" pops them and finishes a file, as a figure or as a removed range with its
// caption noted. Results are offsets into the page's text, collected in the page state, and
// running out of memory sets its failed flag instead of being returned. The brackets must be
// reported in page order, or the stack pairs them wrongly.
constexpr const char *k_redirect_words[] = {"redirect", "weiterleitung"};

template <size_t N>
bool in_table(const char *p, uint64_t length, const char *const (&table)[N]) {
    for (const char *word : table)
        if (equals_word(p, length, word)) return true;
    return false;
}

// Treats '_' as a blank, as titles do, so " Foo_" gives "Foo". A span of blanks gives length 0.
page_slice trimmed(const char *src, uint64_t start, uint64_t end) {
    while (start < end && (is_wiki_space(src[start]) || src[start] == '_')) ++start;
    while (end > start && (is_wiki_space(src[end - 1]) || src[end - 1] == '_')) --end;
    return {start, end - start};
}

// The memo sits in the matcher, so it carries over from one "[[" to the next.
uint64_t next_double_close(page_state *state, link_matcher *m, uint64_t from) {
    return find_closer(state->src, state->length, &m->next_close, from, WT_LITERAL("]]"));
}

}  // namespace

// Cuts the text at each '|' outside inner links and templates, and the last part that reads as a
// caption wins. In "x.jpg|A [[b|c]] d" the second bar is met with links at 1, so the caption is "A
// [[b|c]] d".
page_slice file_caption(const char *src, uint64_t inner_start, uint64_t inner_end) {
    page_slice caption = {inner_end, 0};
    int links = 0, braces = 0;
    uint64_t part_start = UINT64_MAX;  // the first part is the file's name
    for (uint64_t i = inner_start; i <= inner_end; ++i) {
        // One step past the end acts as a closing '|', so the last part goes through the same
        // branch as the others.
        char c = i < inner_end ? src[i] : '|';
        if (c == '[' && i + 1 < inner_end && src[i + 1] == '[')
            ++links, ++i;
        else if (c == ']' && i + 1 < inner_end && src[i + 1] == ']' && links > 0)
            --links, ++i;
        else if (c == '{' && i + 1 < inner_end && src[i + 1] == '{')
            ++braces, ++i;
        else if (c == '}' && i + 1 < inner_end && src[i + 1] == '}' && braces > 0)
            --braces, ++i;
        else if (c == '|' && links == 0 && braces == 0) {
            if (part_start != UINT64_MAX) {
                page_slice part = trimmed(src, part_start, i);
                if (part.length != 0 && read_file_option(src + part.offset, part.length).kind ==
                                            file_option_kind::caption)
                    caption = part;
            }
            part_start = i + 1;
        }
    }
    return caption;
}

uint64_t open_link(page_state *state, link_matcher *m, uint64_t pos) {
    const char *src = state->src;
    uint64_t p = pos + 2;
    while (p < state->length && is_link_word_space(src[p])) ++p;
    uint64_t word_start = p;
    // Bytes from 0x80 up are let in for names in other scripts. A word over the limit stops short
    // of its colon and so counts as no prefix.
    while (p < state->length && p - word_start < k_longest_namespace_word &&
           ((src[p] >= 'a' && src[p] <= 'z') || (src[p] >= 'A' && src[p] <= 'Z') || src[p] == '-' ||
            src[p] == ' ' || src[p] == '_' || static_cast<unsigned char>(src[p]) >= 0x80))
        ++p;
    uint64_t word_end = p;
    while (word_end > word_start && is_link_word_space(src[word_end - 1])) --word_end;
    // A link that starts with a colon, "[[:Category:Foo]]", has an empty word here and stays an
    // ordinary link.
    bool has_colon = p < state->length && src[p] == ':' && word_end > word_start;
    const char *word = src + word_start;
    uint64_t word_length = word_end - word_start;
    const page_config *config = state->config;
    bool is_category = has_colon && is_category_namespace(config, word, word_length);
    bool is_language = has_colon && !is_category && is_language_code(config, word, word_length);
    if (is_category || is_language) {
        uint64_t close = next_double_close(state, m, p);
        // Without a near "]]" on the same line this is no category or language link, and it falls
        // through to be pushed like the rest.
        if (close < state->length && close - pos <= k_longest_meta_link &&
            std::memchr(src + pos + 2, '\n', close - pos - 2) == nullptr) {
            // What follows the bar, such as a category's sort key, is not kept.
            const void *bar = std::memchr(src + p + 1, '|', close - p - 1);
            uint64_t title_end = bar != nullptr
                                     ? static_cast<uint64_t>(static_cast<const char *>(bar) - src)
                                     : close;
            page_slice title = trimmed(src, p + 1, title_end);
            // Codes and titles are pushed in pairs, so one index serves both arrays.
            bool ok = is_category ? state->categories.push(title)
                                  : state->language_codes.push({word_start, word_length}) &&
                                        state->language_titles.push(title);
            if (!ok) state->failed = true;
            mark_removed(state, pos, close + 2);
            // "[[Category:Foo]]" at 0 has its "]]" at 14 and returns 16. Its "]]" is consumed here
            // because nothing was pushed for it: close_link would pop an outer link instead.
            return close + 2 - pos;
        }
    }
    bool is_file = has_colon && is_file_namespace(config, word, word_length);
    uint64_t file = UINT64_MAX;
    // Outside a gallery two nested files get an entry and a third does not; inside one the gallery
    // counts as a level, so a single file does.
    if (is_file && (config->flags & WTPAGE_DROP_FILES) == 0 &&
        m->open_files + (m->in_gallery ? 1 : 0) < k_deepest_file) {
        file = state->files.size();
        // Pushed at the opening, so an outer file precedes those in its caption. The end and the
        // content's length stay 0 until close_link fills them.
        if (!state->files.push({pos, 0, replacement_kind::figure, {p + 1, 0}}))
            state->failed = true;
    }
    // Ordinary links are pushed too, or their "]]" would close the file around them.
    if (!m->open.push({pos, is_file, file})) state->failed = true;
    if (is_file) ++m->open_files;
    return 2;
}

void close_link(page_state *state, link_matcher *m, uint64_t pos) {
    if (m->open.size() == 0) return;
    link_open entry = m->open.back();
    m->open.pop();
    if (!entry.is_file) return;
    // Lowered before the test below, which asks how many files still enclose this one.
    --m->open_files;
    if ((state->config->flags & WTPAGE_DROP_FILES) == 0) {
        if (entry.file == UINT64_MAX) {
            mark_removed(state, entry.open, pos + 2);  // nested too deep
        } else if (entry.file < state->files.size()) {
            // In "[[File:A.png|x]]" at 0 the content starts at 7 and "]]" is at 14, so the content
            // is 7 bytes and the end is 16.
            replacement &file = state->files[entry.file];
            file.end = pos + 2;
            file.content.length = pos - file.content.offset;
        }
        return;
    }
    if (m->open_files != 0) return;  // a file inside a caption goes with the outer one
    // Finds the namespace's colon: is_file was set on seeing it, and the word before it holds
    // none.
    const char *colon =
        static_cast<const char *>(std::memchr(state->src + entry.open, ':', pos - entry.open));
    uint64_t inner_start = static_cast<uint64_t>(colon - state->src) + 1;
    page_slice caption = file_caption(state->src, inner_start, pos);
    mark_removed(state, entry.open, pos + 2);
    if (!state->hidden_captions.push({entry.open, pos + 2, replacement_kind::figure, caption}))
        state->failed = true;
}

bool read_redirect(const char *src, uint64_t length, const page_config *config,
                   redirect_link *out) {
    uint64_t p = 0;
    while (p < length && is_wiki_space(src[p])) ++p;
    if (p >= length || src[p] != '#') return false;
    // Written before the rest is checked, so the result counts only when true is returned.
    out->hash = p++;
    uint64_t word_start = p;
    while (p < length && p - word_start < k_longest_redirect_word &&
           ((src[p] >= 'a' && src[p] <= 'z') || (src[p] >= 'A' && src[p] <= 'Z')))
        ++p;
    const char *word = src + word_start;
    uint64_t word_length = p - word_start;
    if (!in_table(word, word_length, k_redirect_words) &&
        !in_word_list(word, word_length, config->redirect_words))
        return false;
    while (p < length && (src[p] == ' ' || src[p] == '\t' || src[p] == ':')) ++p;
    if (p + 2 > length || src[p] != '[' || src[p + 1] != '[') return false;
    uint64_t close = find_marker(src, p + 2, length, "]]", 2);
    if (close >= length || close - p > k_longest_meta_link ||
        std::memchr(src + p, '\n', close - p) != nullptr)
        return false;
    const void *bar = std::memchr(src + p + 2, '|', close - p - 2);
    uint64_t target_end =
        bar != nullptr ? static_cast<uint64_t>(static_cast<const char *>(bar) - src) : close;
    // "#REDIRECT [[A|b]]" gives hash 0, link 10, end 17 and the target "A" at 12.
    out->link = p;
    out->end = close + 2;
    out->target = trimmed(src, p + 2, target_end);
    return true;
}

void scan_redirect(page_state *state) {
    redirect_link r;
    if (!read_redirect(state->src, state->length, state->config, &r)) return;
    state->redirect = r.target;
    state->has_redirect = state->redirect.length != 0;
    state->redirect_end = r.end;
    if (!state->has_redirect) return;
    // Just the text before the "[[" goes; the link itself stays in the page. With an empty target
    // nothing is removed, though redirect_end is set.
    mark_removed(state, r.hash, r.link);
    if (!state->tags.push({r.hash, r.link, replacement_kind::redirect_note, {r.link, 0}}))
        state->failed = true;
}
