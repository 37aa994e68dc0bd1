// page_interwiki.cpp - the interwiki map: the common prefixes of Wikimedia's wikis, the options'
// own, and each language code to its Wikipedia.
#include "page_interwiki.h"

#include "page_limits.h"
#include "page_options.h"
#include "page_titles.h"
#include "page_url.h"
#include "wt_page_contract.h"

namespace {

// Recognises links to other wikis and writes their opening anchor. A link target is cut at its
// first colon after any leading ones, the word before it is refused if it is a namespace, and
// otherwise it is looked up to give a site: a URL pattern or a language code. The anchor is then
// written from that site and the rest of the target. Nothing is copied or kept between calls: the
// results point into the target, the configuration and the built-in table, so these must outlive
// them.
struct interwiki_entry {
    const char *prefix;
    const char *pattern;
};

constexpr interwiki_entry k_interwiki[] = {
    {"wikipedia", "https://en.wikipedia.org/wiki/$1"},
    {"w", "https://en.wikipedia.org/wiki/$1"},
    {"wiktionary", "https://en.wiktionary.org/wiki/$1"},
    {"wikt", "https://en.wiktionary.org/wiki/$1"},
    {"commons", "https://commons.wikimedia.org/wiki/$1"},
    {"meta", "https://meta.wikimedia.org/wiki/$1"},
    {"m", "https://meta.wikimedia.org/wiki/$1"},
    {"mediawikiwiki", "https://www.mediawiki.org/wiki/$1"},
    {"mw", "https://www.mediawiki.org/wiki/$1"},
    {"wikibooks", "https://en.wikibooks.org/wiki/$1"},
    {"b", "https://en.wikibooks.org/wiki/$1"},
    {"wikiquote", "https://en.wikiquote.org/wiki/$1"},
    {"q", "https://en.wikiquote.org/wiki/$1"},
    {"wikisource", "https://en.wikisource.org/wiki/$1"},
    {"s", "https://en.wikisource.org/wiki/$1"},
    {"wikinews", "https://en.wikinews.org/wiki/$1"},
    {"n", "https://en.wikinews.org/wiki/$1"},
    {"wikiversity", "https://en.wikiversity.org/wiki/$1"},
    {"v", "https://en.wikiversity.org/wiki/$1"},
    {"wikivoyage", "https://en.wikivoyage.org/wiki/$1"},
    {"voy", "https://en.wikivoyage.org/wiki/$1"},
    {"wikidata", "https://www.wikidata.org/wiki/$1"},
    {"d", "https://www.wikidata.org/wiki/$1"},
    {"species", "https://species.wikimedia.org/wiki/$1"},
    {"wikispecies", "https://species.wikimedia.org/wiki/$1"},
    {"foundation", "https://foundation.wikimedia.org/wiki/$1"},
    {"wmf", "https://foundation.wikimedia.org/wiki/$1"},
    {"phabricator", "https://phabricator.wikimedia.org/$1"},
    {"phab", "https://phabricator.wikimedia.org/$1"},
};

constexpr literal k_title_slot = WT_LITERAL("$1");

// Whether an options entry "prefix=URL" has this prefix (any ASCII case); the URL if so.
bool entry_matches(const char *entry, const char *name, uint64_t length, const char **url) {
    uint64_t k = 0;
    for (; k < length && entry[k] != '\0' && entry[k] != '='; ++k) {
        char a = entry[k], b = name[k];
        if (a >= 'A' && a <= 'Z') a = static_cast<char>(a - 'A' + 'a');
        if (b >= 'A' && b <= 'Z') b = static_cast<char>(b - 'A' + 'a');
        if (a != b) return false;
    }
    // Both must end together. For the entry "wikt=URL", the name "wik" stops at k = 3, where the
    // entry still has 't', and the name "wikts" stops at the '=' with k = 4, short of its 5.
    if (k != length || entry[k] != '=') return false;
    *url = entry + k + 1;
    return true;
}

// Cuts the title at its first '#', because the two sides are encoded differently: "Foo_bar#Part"
// gives 7 bytes to append_url_path and 4 to append_fragment_anchor. A later '#' stays in the
// fragment.
int append_title_part(wt_buf *out, const char *title, uint64_t length) {
    const void *hash = std::memchr(title, '#', length);
    uint64_t path =
        hash != nullptr ? static_cast<uint64_t>(static_cast<const char *>(hash) - title) : length;
    if (!append_url_path(out, title, path)) return 0;
    if (hash == nullptr) return 1;
    return wt_buf_append_char(out, '#') &&
           append_fragment_anchor(out, title + path + 1, length - path - 1);
}

}  // namespace

// Clears the site first, so on success exactly one of pattern and language is set, which is how
// append_interwiki_href tells the two apart; on failure both stay null.
bool find_interwiki(const page_config *config, const char *name, uint64_t length,
                    interwiki_site *site) {
    *site = {};
    // Without this an options entry that starts with '=' would match the empty name.
    if (length == 0) return false;
    for (size_t i = 0; i < config->interwiki.count; ++i) {
        const char *url = nullptr;
        if (entry_matches(config->interwiki.words[i], name, length, &url)) {
            // The pattern is the tail of the options' own string, up to its NUL; with two entries
            // for one prefix the earlier wins.
            site->pattern = url;
            site->pattern_length = std::strlen(url);
            return true;
        }
    }
    for (const interwiki_entry &entry : k_interwiki) {
        if (equals_word(name, length, entry.prefix)) {
            site->pattern = entry.pattern;
            site->pattern_length = std::strlen(entry.pattern);
            return true;
        }
    }
    if (!is_language_code(config, name, length)) return false;
    // It becomes a host name: letters, digits and '-' only.
    for (uint64_t i = 0; i < length; ++i) {
        char c = name[i];
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
              c == '-'))
            return false;
    }
    // Points into the caller's name, its letters still in the case they were written;
    // append_interwiki_href lowers them.
    site->language = name;
    site->language_length = length;
    return true;
}

// Needs a site that find_interwiki accepted, since a cleared one has neither language nor pattern.
// On failure, part of the address may already be in the buffer.
int append_interwiki_href(wt_buf *out, const interwiki_site &site, const char *title,
                          uint64_t length) {
    if (site.language != nullptr) {
        // A language code is ASCII letters and '-' (the scan and the options' words): a host label.
        if (!wt_buf_append_str(out, "https://")) return 0;
        for (uint64_t i = 0; i < site.language_length; ++i) {
            char c = site.language[i];
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
            if (!wt_buf_append_html_escaped(out, &c, 1)) return 0;
        }
        return wt_buf_append_str(out, ".wikipedia.org/wiki/") &&
               append_title_part(out, title, length);
    }
    const char *pattern = site.pattern;
    uint64_t n = site.pattern_length;
    uint64_t slot = find_marker(pattern, 0, n, k_title_slot);
    // The pattern may come from the options and lands inside an attribute, so an '&' in its query
    // has to be escaped.
    if (!wt_buf_append_html_escaped(out, pattern, slot)) return 0;
    if (!append_title_part(out, title, length)) return 0;
    if (slot == n) return 1;
    uint64_t rest = slot + k_title_slot.length;
    return wt_buf_append_html_escaped(out, pattern + rest, n - rest);
}

// For ":fr:Foo_bar" the leading colon is skipped, the prefix is "fr" (offset 1, 2 bytes) and the
// title "Foo_bar" (offset 4, 7 bytes).
bool read_interwiki_target(const page_config *config, const char *target, uint64_t length,
                           interwiki_link *link) {
    uint64_t i = 0;
    while (i < length && (target[i] == ':' || target[i] == '_')) ++i;
    // Searches from i, or the leading colon of ":fr:Foo" would be taken for the one that ends the
    // prefix.
    const void *colon = std::memchr(target + i, ':', length - i);
    if (colon == nullptr) return false;
    uint64_t name_end = static_cast<uint64_t>(static_cast<const char *>(colon) - target);
    uint64_t name_start = i;
    uint64_t end = name_end;
    while (end > name_start && target[end - 1] == '_') --end;
    char spelled[k_longest_namespace_word + 1];
    uint64_t name_length = end - name_start;
    // Accepts 1 to 32 bytes. The buffer is passed with its length and has no NUL.
    if (name_length == 0 || name_length >= sizeof spelled) return false;
    // The spaces are for the namespace check; the interwiki lookup below gets the target's own
    // bytes.
    for (uint64_t k = 0; k < name_length; ++k)
        spelled[k] = target[name_start + k] == '_' ? ' ' : target[name_start + k];
    if (is_known_namespace(config, spelled, name_length)) return false;
    // A failed lookup has already cleared link->site and leaves the other fields as they were, so
    // the link means something only when this function returns true.
    if (!find_interwiki(config, target + name_start, name_length, &link->site)) return false;
    uint64_t title = name_end + 1;
    while (title < length && target[title] == '_') ++title;
    link->prefix = target + name_start;
    link->prefix_length = name_length;
    link->title = target + title;
    // May be 0: "w:" is a link with an empty title.
    link->title_length = length - title;
    return true;
}

// Leaves the anchor open: the caller writes the link's text and the closing tag.
int append_interwiki_open(wt_buf *out, const interwiki_link &link) {
    if (!wt_buf_append_str(out, "<a href=\"") ||
        !append_interwiki_href(out, link.site, link.title, link.title_length) ||
        !wt_buf_append_str(out, "\" class=\"extiw\" title=\"") ||
        !wt_buf_append_html_escaped(out, link.prefix, link.prefix_length) ||
        !wt_buf_append_char(out, ':'))
        return 0;
    // The tooltip shows the title with spaces, while the href above keeps the '_' of the URL form.
    for (uint64_t i = 0; i < link.title_length; ++i) {
        char c = link.title[i] == '_' ? ' ' : link.title[i];
        if (!wt_buf_append_html_escaped(out, &c, 1)) return 0;
    }
    return wt_buf_append_str(out, "\">");
}
