// page_existence.cpp - see page_existence.h.
#include "page_existence.h"

#include <cstring>

#include "page_limits.h"
#include "page_titles.h"
#include "page_url.h"

namespace {

// Decides how a link to a wiki page is opened, and where it leads. A canonical title is first
// sorted by page_link_kind_of, which asks the host's page_exists callback, and the resulting kind
// then selects the tag that append_page_link_open writes. Links to missing pages go to an address
// built from the configured edit_url or, without one, from the origin of link_base and the default
// path here. The scratch buffer passed in for sorting is overwritten, so it must hold nothing the
// caller still needs.
constexpr char k_default_edit_path[] = "/index.php?title={title}&action=edit&redlink=1";

// Counts the bytes before the first '#': "Help:A#B" gives 6, and a bare "#B" gives 0.
uint64_t title_length_of(const char *canonical, uint64_t length) {
    const void *hash = std::memchr(canonical, '#', length);
    return hash != nullptr ? static_cast<uint64_t>(static_cast<const char *>(hash) - canonical)
                           : length;
}

constexpr char k_upload_path[] = "/index.php?title=Special:Upload&wpDestFile=";

// The length of the namespace prefix `lower_prefix` ("media:") canonical starts with, else 0.
uint64_t prefix_length(const char *canonical, uint64_t length, const char *lower_prefix) {
    uint64_t n = std::strlen(lower_prefix);
    // The length is tested first so that the comparison stays inside a title shorter than the
    // prefix.
    return length >= n && equal_folded(canonical, lower_prefix, n) ? n : 0;
}

// Special pages are not stored pages: a missing one has no edit address, and none links to
// itself.
bool is_special_page(const char *canonical, uint64_t length) {
    static constexpr char k_special[] = "special:";
    // sizeof counts the terminating NUL, hence the - 1: eight characters are compared.
    return length >= sizeof k_special - 1 &&
           equal_folded(canonical, k_special, sizeof k_special - 1);
}

// Whether `canonical` names the page being rendered. A wiki title has at most k_longest_title
// bytes; a longer options.title is no page any link could name, and is never canonicalised.
bool is_this_page(const page_config *config, const char *canonical, uint64_t length,
                  wt_buf *scratch) {
    if (config->title_length == 0 || config->title_length > 4 * k_longest_title) return false;
    wt_buf_reset(scratch);
    // False can mean a different title or a failed append, so page_link_kind_of looks at
    // scratch->failed afterwards.
    return append_canonical_target(scratch, config, config->title, config->title_length) &&
           scratch->length == length && std::memcmp(scratch->data, canonical, length) == 0;
}

// Copies the pattern HTML-escaped and puts the title, written by append_page_path, in place of
// each field. Only the default path gets the origin of link_base in front; a configured edit_url
// is used as it stands.
int append_edit_href(wt_buf *out, const page_config *config, const char *title, uint64_t length) {
    const char *pattern = config->edit_url;
    uint64_t pattern_length = config->edit_url_length;
    if (pattern == nullptr) {
        if (!wt_buf_append_html_escaped(out, config->link_base, link_base_origin(config))) return 0;
        pattern = k_default_edit_path;
        pattern_length = sizeof k_default_edit_path - 1;
    }
    for (uint64_t i = 0; i < pattern_length;) {
        uint64_t field = pattern[i] == '{' ? edit_url_field(pattern + i) : 0;
        if (field != 0) {
            if (!append_page_path(out, title, length)) return 0;
            i += field;
            continue;
        }
        uint64_t run = i;
        while (run < pattern_length && pattern[run] != '{') ++run;
        if (!wt_buf_append_html_escaped(out, pattern + i, run - i)) return 0;
        i = run;
    }
    return !out->failed;
}

}  // namespace

uint64_t link_base_origin(const page_config *config) {
    const char *base = config->link_base;
    const char *scheme = std::strstr(base, "://");
    // A base starting with '/' may still contain "://" further on, in a query for instance, but
    // has no scheme of its own. With 0, the addresses built from it start at the path.
    if (scheme == nullptr || base[0] == '/') return 0;
    uint64_t host = static_cast<uint64_t>(scheme - base) + 3;
    return host + std::strcspn(base + host, "/?#");
}

// Returns 1 when the address was written, 0 when the pattern does not have "?title=" right before
// its first field, and -1 when appending failed. The default pattern yields the origin followed by
// "/index.php?title=". Unlike append_edit_href, this writes the bytes without HTML escaping.
int append_script_address(wt_buf *out, const page_config *config) {
    const char *pattern = config->edit_url;
    uint64_t pattern_length = config->edit_url_length;
    uint64_t origin = 0;
    if (pattern == nullptr) {
        origin = link_base_origin(config);
        pattern = k_default_edit_path;
        pattern_length = sizeof k_default_edit_path - 1;
    }
    // Without any field this ends at pattern_length, and the test below then looks at the
    // pattern's tail.
    uint64_t field = 0;
    while (field < pattern_length && !(pattern[field] == '{' && edit_url_field(pattern + field)))
        ++field;
    static constexpr char k_title_query[] = "?title=";
    constexpr uint64_t k_query_length = sizeof k_title_query - 1;
    // Checked first because the subtraction is unsigned and would wrap for a field nearer the
    // start than 7 bytes.
    if (field < k_query_length ||
        std::memcmp(pattern + field - k_query_length, k_title_query, k_query_length) != 0)
        return 0;
    return wt_buf_append(out, config->link_base, origin) && wt_buf_append(out, pattern, field) ? 1
                                                                                               : -1;
}

// Every doubtful case, running out of memory included, comes out as known, so a link is marked
// missing only when the host returned 0 for it.
page_link_kind page_link_kind_of(const page_config *config, const char *canonical, uint64_t length,
                                 wt_buf *scratch) {
    // This comes before the self test, so without a callback even a link to the page itself is
    // known.
    if (config->page_exists == nullptr) return page_link_kind::known;
    uint64_t title = title_length_of(canonical, length);
    if (title == 0) return page_link_kind::known;  // a section of this page
    bool special = is_special_page(canonical, title);
    // A title with a fragment is not compared: a link to a section of this page has to keep its
    // address, which the self form lacks.
    if (!special && title == length && is_this_page(config, canonical, length, scratch))
        return page_link_kind::self;
    if (scratch->failed) return page_link_kind::known;
    // The host is asked about the title as the wiki shows it: spaces, not the URL form's '_'; a
    // "Media:" link about its file.
    uint64_t media = prefix_length(canonical, title, "media:");
    wt_buf_reset(scratch);
    // "Media:A_b.png" is asked about as "File:A b.png": the 6-byte prefix is skipped here and the
    // underscore replaced below.
    if ((media != 0 && !wt_buf_append_str(scratch, "File:")) ||
        !wt_buf_append(scratch, canonical + media, title - media) || !wt_buf_ensure(scratch, 0))
        return page_link_kind::known;
    for (uint64_t i = 0; i < scratch->length; ++i)
        if (scratch->data[i] == '_') scratch->data[i] = ' ';
    int exists = config->page_exists(config->page_exists_context, scratch->data,
                                     static_cast<size_t>(scratch->length));
    if (exists != 0) return page_link_kind::known;
    return media != 0 ? page_link_kind::missing_file : page_link_kind::missing;
}

// Writes the opening tag only. The appends stop at the first failure, so on a 0 result `out` may
// end in a partial tag.
int append_page_link_open(wt_buf *out, const page_config *config, const char *canonical,
                          uint64_t length, page_link_kind kind) {
    switch (kind) {
        case page_link_kind::self:
            return wt_buf_append_str(out, "<a class=\"mw-selflink selflink\">");
        case page_link_kind::known:
            return wt_buf_append_str(out, "<a href=\"") &&
                   append_internal_href(out, config, canonical, length) &&
                   wt_buf_append_str(out, "\" title=\"") &&
                   append_title_text(out, canonical, length) && wt_buf_append_str(out, "\">");
        case page_link_kind::missing_file: {
            // The upload address and the tooltip take the bare file name: "Media:A.png#x" gives
            // "A.png", without prefix or fragment.
            uint64_t title = title_length_of(canonical, length);
            uint64_t media = prefix_length(canonical, title, "media:");
            return wt_buf_append_str(out, "<a href=\"") &&
                   wt_buf_append_html_escaped(out, config->link_base, link_base_origin(config)) &&
                   wt_buf_append_html_escaped(out, k_upload_path, sizeof k_upload_path - 1) &&
                   append_page_path(out, canonical + media, title - media) &&
                   wt_buf_append_str(out, "\" class=\"new\" title=\"") &&
                   append_title_text(out, canonical + media, title - media) &&
                   wt_buf_append_str(out, "\">");
        }
        case page_link_kind::missing: break;
    }
    // Reached only for missing. A special page keeps its ordinary address here, while other titles
    // go to the edit address.
    uint64_t title = title_length_of(canonical, length);
    // A missing page's fragment leads nowhere: the link is to the page alone.
    bool ok =
        wt_buf_append_str(out, "<a href=\"") &&
        (is_special_page(canonical, title) ? append_internal_href(out, config, canonical, title)
                                           : append_edit_href(out, config, canonical, title));
    return ok && wt_buf_append_str(out, "\" class=\"new\" title=\"") &&
           append_title_text(out, canonical, title) &&
           wt_buf_append_str(out, " (page does not exist)\">");
}
