// page_options.cpp - defaults and validation of wtpage_options.
#include "page_options.h"

#include "page_time.h"
#include "wt_page_contract.h"

#include <cstddef>
#include <cstring>

namespace {

constexpr unsigned k_known_flags = WTPAGE_RENDER_FILES | WTPAGE_NO_METADATA |
                                   WTPAGE_TEMPLATES_JSON | WTPAGE_TEMPLATES_ONLY |
                                   WTPAGE_MARK_MISSING_TEMPLATES | WTPAGE_EXPAND_ONLY |
                                   WTPAGE_DROP_TABLES | WTPAGE_DROP_REFERENCES;

// Every field of wtpage_options, in order. A host built with a shorter struct passes its smaller
// size: the fields wholly inside it are read, the rest (one the size cuts too) keep their defaults.
struct field_extent {
    size_t offset;
    size_t length;
};
#define WT_FIELD(name) \
    { offsetof(wtpage_options, name), sizeof(wtpage_options::name) }
constexpr field_extent k_fields[] = {WT_FIELD(size),
                                     WT_FIELD(format),
                                     WT_FIELD(flags),
                                     WT_FIELD(title),
                                     WT_FIELD(link_base),
                                     WT_FIELD(redirect_words),
                                     WT_FIELD(category_names),
                                     WT_FIELD(file_names),
                                     WT_FIELD(language_codes),
                                     WT_FIELD(infobox_names),
                                     WT_FIELD(template_lookup),
                                     WT_FIELD(template_context),
                                     WT_FIELD(note_list_names),
                                     WT_FIELD(invoke),
                                     WT_FIELD(invoke_context),
                                     WT_FIELD(site_name),
                                     WT_FIELD(now),
                                     WT_FIELD(interwiki)};
#undef WT_FIELD

constexpr bool fields_cover_the_struct() {
    size_t end = 0;
    for (const field_extent &f : k_fields) {
        if (f.offset != end) return false;
        end = f.offset + f.length;
    }
    return end == sizeof(wtpage_options);
}
static_assert(fields_cover_the_struct(), "k_fields must list every field of wtpage_options");

bool words_are_valid(const wtpage_words &list) {
    if (list.count == 0) return true;
    if (list.words == nullptr) return false;
    for (size_t i = 0; i < list.count; ++i)
        if (list.words[i] == nullptr || list.words[i][0] == '\0') return false;
    return true;
}

// The length of `prefix` (lower-case ASCII) when `text` starts with it in any case, else 0.
size_t ascii_prefix(const char *text, const char *prefix) {
    size_t i = 0;
    for (; prefix[i] != '\0'; ++i) {
        // A shorter text stops at its NUL, which matches no prefix byte.
        if (ascii_lower(text[i]) != prefix[i]) return 0;
    }
    return i;
}

// What a host may hold: a name, an IPv4 or [IPv6] address, a port, or an IDN's UTF-8 bytes.
// Credentials ("user@") are left out: they would dress another site's link as this one's.
bool is_host_byte(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
           c == '-' || c == ':' || c == '[' || c == ']' || c >= 0x80;
}

// The base starts every internal href, so it decides where the links go: a path of this site
// ("/wiki/"; "//host" would leave it, as would "/\host" in a browser) or an http(s) URL naming
// its host. Anything else (a script URL, an empty or relative base) is refused, and so are the
// bytes that end an attribute or that browsers drop or fold inside a URL.
const char *link_base_problem(const char *base) {
    size_t length = std::strlen(base);
    for (size_t i = 0; i < length; ++i) {
        unsigned char c = static_cast<unsigned char>(base[i]);
        if (c <= ' ' || c == 0x7F || c == '"' || c == '\'' || c == '<' || c == '>' || c == '\\' ||
            c == '`')
            return "options.link_base holds a space, a control byte, a quote, '<', '>', '\\' "
                   "or '`'";
    }
    if (base[0] == '/' && base[1] != '/') return nullptr;
    size_t scheme = ascii_prefix(base, "https://");
    if (scheme == 0) scheme = ascii_prefix(base, "http://");
    if (scheme != 0) {
        size_t host = std::strcspn(base + scheme, "/?#");
        bool host_ok = host != 0 && std::strchr(".-:", base[scheme]) == nullptr;
        for (size_t i = 0; i < host && host_ok; ++i)
            host_ok = is_host_byte(static_cast<unsigned char>(base[scheme + i]));
        if (host_ok) return nullptr;
    }
    return "options.link_base is neither a path (\"/wiki/\", not \"//...\") nor an http:// or "
           "https:// URL with a host";
}

// Whether every interwiki entry is "prefix=URL" with a URL link_base would take.
bool interwiki_is_valid(const wtpage_words &list) {
    if (!words_are_valid(list)) return false;
    for (size_t i = 0; i < list.count; ++i) {
        const char *entry = list.words[i];
        const char *equals = std::strchr(entry, '=');
        if (equals == nullptr || equals == entry || link_base_problem(equals + 1) != nullptr)
            return false;
    }
    return true;
}

}  // namespace

extern "C" WTPAGE_API void wtpage_options_init(wtpage_options *options, size_t size) {
    if (options == nullptr || size < sizeof options->size) return;
    if (size > sizeof(wtpage_options)) size = sizeof(wtpage_options);
    wtpage_options defaults;
    std::memset(&defaults, 0, sizeof defaults);
    defaults.size = size;
    defaults.format = WTPAGE_FORMAT_HTML;
    std::memcpy(options, &defaults, size);  // a smaller host struct ends there
}

const char *read_options(const wtpage_options *options, page_config *config) {
    wtpage_options full;
    wtpage_options_init(&full, sizeof full);
    if (options != nullptr) {
        // A struct larger than this library's comes from a newer header: told so, not misread.
        size_t size = options->size;
        if (size < sizeof options->size || size > sizeof full)
            return "options.size is smaller than its own field or larger than this library's "
                   "wtpage_options (call wtpage_options_init)";
        for (const field_extent &f : k_fields)
            if (f.offset + f.length <= size)
                std::memcpy(reinterpret_cast<char *>(&full) + f.offset,
                            reinterpret_cast<const char *>(options) + f.offset, f.length);
        full.size = sizeof full;
    }
    options = &full;
    if (options->format != WTPAGE_FORMAT_HTML && options->format != WTPAGE_FORMAT_TEXT)
        return "options.format is neither WTPAGE_FORMAT_HTML nor WTPAGE_FORMAT_TEXT";
    if ((options->flags & ~k_known_flags) != 0) return "options.flags holds an unknown flag";
    if ((options->flags & WTPAGE_TEMPLATES_ONLY) != 0 &&
        (options->flags & WTPAGE_TEMPLATES_JSON) == 0)
        return "WTPAGE_TEMPLATES_ONLY needs WTPAGE_TEMPLATES_JSON";
    if (!words_are_valid(options->redirect_words) || !words_are_valid(options->category_names) ||
        !words_are_valid(options->file_names) || !words_are_valid(options->language_codes) ||
        !words_are_valid(options->infobox_names) || !words_are_valid(options->note_list_names))
        return "a word list of the options holds a null or empty word, or a null array";
    if (options->link_base != nullptr)
        if (const char *why = link_base_problem(options->link_base)) return why;
    if (!interwiki_is_valid(options->interwiki))
        return "options.interwiki holds an entry that is not \"prefix=URL\" with a path of the "
               "site or an http:// or https:// URL, as link_base takes";
    config->format = options->format;
    config->flags = options->flags;
    config->title = options->title != nullptr ? options->title : "";
    config->title_length = std::strlen(config->title);
    config->link_base = options->link_base != nullptr ? options->link_base : "/wiki/";
    config->link_base_length = std::strlen(config->link_base);
    config->redirect_words = options->redirect_words;
    config->category_names = options->category_names;
    config->file_names = options->file_names;
    config->language_codes = options->language_codes;
    config->infobox_names = options->infobox_names;
    config->template_lookup = options->template_lookup;
    config->template_context = options->template_context;
    config->note_list_names = options->note_list_names;
    config->invoke = options->invoke;
    config->invoke_context = options->invoke_context;
    config->now = options->now != 0 ? options->now : k_default_page_time;
    config->site_name = options->site_name != nullptr ? options->site_name : "Wikipedia";
    config->site_name_length = std::strlen(config->site_name);
    config->interwiki = options->interwiki;
    return nullptr;
}
