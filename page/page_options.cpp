// page_options.cpp - defaults and validation of wtpage_options.
#include "page_options.h"

#include "page_time.h"
#include "wt_page_contract.h"

#include <cstddef>
#include <cstring>

namespace {

// Turns the options struct a host passes in into a page_config whose values have been checked and
// whose gaps are filled with defaults. read_options starts from the defaults wtpage_options_init
// writes, lays the host's fields over them using the k_fields table, then runs the checks and
// fills the config. The checks return null or a fixed message, and the first problem found ends
// the work. The two placeholder matchers, edit_url_field and image_url_field, are also visible to
// other files, so that a pattern can be read by the same rule that checked it.
constexpr unsigned k_known_flags =
    WTPAGE_RENDER_FILES | WTPAGE_NO_METADATA | WTPAGE_TEMPLATES_JSON | WTPAGE_TEMPLATES_ONLY |
    WTPAGE_MARK_MISSING_TEMPLATES | WTPAGE_EXPAND_ONLY | WTPAGE_DROP_TABLES |
    WTPAGE_DROP_REFERENCES | WTPAGE_DROP_FILES | WTPAGE_NO_BUILTIN_CITATIONS;

// Every field of wtpage_options, in order. A host built with a shorter struct passes its smaller
// size: the fields wholly inside it are read, the rest (one the size cuts too) keep their defaults.
struct field_extent {
    size_t offset;
    size_t length;
};
// Offset and length come from the same field name, so an entry cannot pair one field's position
// with another's size.
#define WT_FIELD(name) \
    { offsetof(wtpage_options, name), sizeof(wtpage_options::name) }
// The order must follow the struct's declaration, since fields_cover_the_struct compares each
// offset with the end of the entry before it. A field added to wtpage_options needs its entry
// here, or the build stops.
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
                                     WT_FIELD(interwiki),
                                     WT_FIELD(image_url),
                                     WT_FIELD(page_exists),
                                     WT_FIELD(page_exists_context),
                                     WT_FIELD(edit_url)};
#undef WT_FIELD

// Walks the table at compile time, expecting each field to start exactly where the last one ended.
// A missing or misplaced entry, or padding between two fields, breaks that chain. Only a gap at
// the end, shorter than the struct's alignment, is accepted.
constexpr bool fields_cover_the_struct() {
    size_t end = 0;
    for (const field_extent &f : k_fields) {
        if (f.offset != end) return false;
        end = f.offset + f.length;
    }
    // A 32-bit target pads the struct's end up to its 8-byte alignment.
    return end <= sizeof(wtpage_options) && sizeof(wtpage_options) - end < alignof(wtpage_options);
}
static_assert(fields_cover_the_struct(), "k_fields must list every field of wtpage_options");

// An empty list is valid even when its array is null, because the count is tested first. Otherwise
// one null or empty word fails the whole list.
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
    // The parameter is unsigned so that UTF-8 bytes compare as 0x80 and above; as a signed char
    // they would be negative and fail that test.
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
           c == '-' || c == ':' || c == '[' || c == ']' || c >= 0x80;
}

// Two kinds of failure, with no text attached, let link_base_problem, image_url_problem and
// edit_url_problem share check_address while each names its own option in the message.
enum class address_problem : uint8_t { none, bytes, form };

// An address a link or image starts with decides where it goes: a path of this site ("/wiki/";
// "//host" would leave it, as would "/\\host" in a browser) or an http(s) URL naming its host.
// Anything else (a script URL, an empty or relative one) is refused, and so are the bytes that end
// an attribute or that browsers drop or fold inside a URL.
address_problem check_address(const char *base) {
    // The byte check covers the whole address before its form is looked at, so the path test below
    // never meets a backslash after the first slash.
    size_t length = std::strlen(base);
    for (size_t i = 0; i < length; ++i) {
        unsigned char c = static_cast<unsigned char>(base[i]);
        if (c <= ' ' || c == 0x7F || c == '"' || c == '\'' || c == '<' || c == '>' || c == '\\' ||
            c == '`')
            return address_problem::bytes;
    }
    // A lone "/" passes, since its second byte is the closing NUL. An empty string fails here and
    // matches neither scheme, so it ends as a form problem.
    if (base[0] == '/' && base[1] != '/') return address_problem::none;
    size_t scheme = ascii_prefix(base, "https://");
    if (scheme == 0) scheme = ascii_prefix(base, "http://");
    if (scheme != 0) {
        size_t host = std::strcspn(base + scheme, "/?#");
        bool host_ok = host != 0 && std::strchr(".-:", base[scheme]) == nullptr;
        for (size_t i = 0; i < host && host_ok; ++i)
            host_ok = is_host_byte(static_cast<unsigned char>(base[scheme + i]));
        if (host_ok) return address_problem::none;
    }
    return address_problem::form;
}

const char *link_base_problem(const char *base) {
    switch (check_address(base)) {
        case address_problem::none: return nullptr;
        case address_problem::bytes:
            return "options.link_base holds a space, a control byte, a quote, '<', '>', '\\' "
                   "or '`'";
        case address_problem::form: break;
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

// After the address check, every brace has to belong to a known placeholder, and at least one
// placeholder must be present. Placeholders may repeat or be mixed.
const char *image_url_problem(const char *pattern) {
    switch (check_address(pattern)) {
        case address_problem::none: break;
        case address_problem::bytes:
            return "options.image_url holds a space, a control byte, a quote, '<', '>', '\\' "
                   "or '`'";
        case address_problem::form:
            return "options.image_url is neither a path (\"/images/{name}\", not \"//...\") nor "
                   "an http:// or https:// URL with a host";
    }
    bool named = false;
    for (const char *p = pattern; *p != '\0'; ++p) {
        if (*p == '}')
            return "options.image_url holds a '}' that closes no {name}, {path} or {md5}";
        if (*p != '{') continue;
        size_t n = image_url_field(p);
        if (n == 0) return "options.image_url holds a '{' that starts no {name}, {path} or {md5}";
        named = true;
        // Moves to the placeholder's closing '}', and the loop's own step then passes it. For
        // "{path}" n is 6 and p advances by 5. The '}' test above therefore sees only braces that
        // close nothing.
        p += n - 1;
    }
    return named ? nullptr : "options.image_url holds none of {name}, {path} and {md5}";
}

// Follows the same scheme as image_url_problem, with {title} as the only placeholder allowed and
// required.
const char *edit_url_problem(const char *pattern) {
    switch (check_address(pattern)) {
        case address_problem::none: break;
        case address_problem::bytes:
            return "options.edit_url holds a space, a control byte, a quote, '<', '>', '\\' "
                   "or '`'";
        case address_problem::form:
            return "options.edit_url is neither a path (\"/index.php?title={title}\", not "
                   "\"//...\") nor an http:// or https:// URL with a host";
    }
    bool named = false;
    for (const char *p = pattern; *p != '\0'; ++p) {
        if (*p == '}') return "options.edit_url holds a '}' that closes no {title}";
        if (*p != '{') continue;
        if (edit_url_field(p) == 0) return "options.edit_url holds a '{' that starts no {title}";
        named = true;
        p += edit_url_field(p) - 1;
    }
    return named ? nullptr : "options.edit_url holds no {title}";
}

}  // namespace

// strncmp stops at a NUL, so p may point near the end of its string. The array's size counts the
// terminator, hence the minus 1, which gives 7.
size_t edit_url_field(const char *p) {
    static constexpr char k_title_field[] = "{title}";
    return std::strncmp(p, k_title_field, sizeof k_title_field - 1) == 0 ? sizeof k_title_field - 1
                                                                         : 0;
}

// No placeholder is the start of another, so the order of the list does not affect the match.
size_t image_url_field(const char *p) {
    static constexpr const char *k_image_fields[] = {"{name}", "{path}", "{md5}"};
    for (const char *field : k_image_fields)
        if (std::strncmp(p, field, std::strlen(field)) == 0) return std::strlen(field);
    return 0;
}

// Writes no more than the size the caller states, so a host built with a shorter struct keeps the
// memory behind it intact. A null pointer, or a size too small for the size field itself, leaves
// everything untouched.
extern "C" WTPAGE_API void wtpage_options_init(wtpage_options *options, size_t size) {
    if (options == nullptr || size < sizeof options->size) return;
    // The clamped value is also what gets stored in options->size, so a host with a larger struct
    // ends up with this library's size, and the bytes beyond it are not written.
    if (size > sizeof(wtpage_options)) size = sizeof(wtpage_options);
    wtpage_options defaults;
    // Zeroing gives null pointers, empty word lists and no flags, which read_options takes as "not
    // given".
    std::memset(&defaults, 0, sizeof defaults);
    defaults.size = size;
    defaults.format = WTPAGE_FORMAT_HTML;
    std::memcpy(options, &defaults, size);  // a smaller host struct ends there
}

// The config is written only after every check has passed, so a failure leaves it as it was.
// Strings, word arrays and contexts are kept as pointers, not copied, so the host's data must
// outlive the config.
const char *read_options(const wtpage_options *options, page_config *config) {
    wtpage_options full;
    wtpage_options_init(&full, sizeof full);
    if (options != nullptr) {
        // A struct larger than this library's comes from a newer header: told so, not misread.
        size_t size = options->size;
        if (size < sizeof options->size || size > sizeof full)
            return "options.size is smaller than its own field or larger than this library's "
                   "wtpage_options (call wtpage_options_init)";
        // A field counts only when it ends within the given size. One at offset 16 with length 8
        // is skipped for a size of 20, as 24 is past it, and keeps its default.
        for (const field_extent &f : k_fields)
            if (f.offset + f.length <= size)
                std::memcpy(reinterpret_cast<char *>(&full) + f.offset,
                            reinterpret_cast<const char *>(options) + f.offset, f.length);
        // The copy has just put the host's smaller size here; the merged struct is complete, so it
        // gets the full size back.
        full.size = sizeof full;
    }
    // From here on options means the local merged copy, so every field can be read whatever size
    // the host passed, or if it passed null.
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
    // Null means the option was not given and skips the check; an empty string is not null and is
    // refused.
    if (options->link_base != nullptr)
        if (const char *why = link_base_problem(options->link_base)) return why;
    if (!interwiki_is_valid(options->interwiki))
        return "options.interwiki holds an entry that is not \"prefix=URL\" with a path of the "
               "site or an http:// or https:// URL, as link_base takes";
    if (options->image_url != nullptr)
        if (const char *why = image_url_problem(options->image_url)) return why;
    if (options->edit_url != nullptr)
        if (const char *why = edit_url_problem(options->edit_url)) return why;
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
    // Zero stands for "not given", so a host cannot ask for time 0 itself.
    config->now = options->now != 0 ? options->now : k_default_page_time;
    config->site_name = options->site_name != nullptr ? options->site_name : "Wikipedia";
    config->site_name_length = std::strlen(config->site_name);
    config->given_now = options->now;
    config->given_site_name = options->site_name;
    config->interwiki = options->interwiki;
    config->image_url = options->image_url;
    // The pointer stays null when no pattern was given, so the length is set to 0 without calling
    // strlen on it.
    config->image_url_length = options->image_url != nullptr ? std::strlen(options->image_url) : 0;
    config->page_exists = options->page_exists;
    config->page_exists_context = options->page_exists_context;
    config->edit_url = options->edit_url;
    config->edit_url_length = options->edit_url != nullptr ? std::strlen(options->edit_url) : 0;
    return nullptr;
}
