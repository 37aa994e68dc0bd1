// page_variants.cpp - the wiki's language variants: the languages that convert between scripts,
// their variants, and text converted by letter tables (page_variant_tables.inc).
#include "page_variants.h"

#include "page_tags.h"

namespace {

// One rule of a letter table: at each point of the text the longest `from` that matches is
// written as its `to`; text no rule matches stays.
struct variant_rule {
    const char *from;
    const char *to;
};

// The letter table of a target variant, and the table run before it (lower case first), if any.
struct variant_table {
    const char *variant;
    const variant_rule *rules;
    uint32_t count;
    const variant_rule *first;
    uint32_t first_count;
};

#include "page_variant_tables.inc"

// A language that converts between its variants. A variant's `bcp47` is the code the wiki also
// accepts for it (in lower case), when that differs from the code itself.
struct variant_name {
    const char *code;
    const char *bcp47;
};
struct variant_language {
    const char *code;
    const variant_name *variants;
    uint32_t count;
};

constexpr variant_name k_ban[] = {{"ban", nullptr},
                                  {"ban-bali", nullptr},
                                  {"ban-x-dharma", nullptr},
                                  {"ban-x-palmleaf", nullptr},
                                  {"ban-x-pku", nullptr}};
constexpr variant_name k_crh[] = {{"crh", nullptr}, {"crh-cyrl", nullptr}, {"crh-latn", nullptr}};
constexpr variant_name k_gan[] = {{"gan", nullptr}, {"gan-hans", nullptr}, {"gan-hant", nullptr}};
constexpr variant_name k_iu[] = {{"iu", nullptr}, {"ike-cans", nullptr}, {"ike-latn", nullptr}};
constexpr variant_name k_kk[] = {{"kk", nullptr},      {"kk-cyrl", nullptr}, {"kk-latn", nullptr},
                                 {"kk-arab", nullptr}, {"kk-kz", nullptr},   {"kk-tr", nullptr},
                                 {"kk-cn", nullptr}};
constexpr variant_name k_ku[] = {{"ku", nullptr}, {"ku-arab", nullptr}, {"ku-latn", nullptr}};
constexpr variant_name k_shi[] = {{"shi", nullptr}, {"shi-tfng", nullptr}, {"shi-latn", nullptr}};
constexpr variant_name k_sr[] = {{"sr", nullptr}, {"sr-ec", "sr-cyrl"}, {"sr-el", "sr-latn"}};
constexpr variant_name k_tg[] = {{"tg", nullptr}, {"tg-latn", nullptr}};
constexpr variant_name k_tly[] = {{"tly", nullptr}, {"tly-cyrl", nullptr}};
constexpr variant_name k_uz[] = {{"uz", nullptr}, {"uz-latn", nullptr}, {"uz-cyrl", nullptr}};
constexpr variant_name k_zh[] = {
    {"zh", nullptr},         {"zh-hans", nullptr},    {"zh-hant", nullptr},
    {"zh-cn", "zh-hans-cn"}, {"zh-hk", "zh-hant-hk"}, {"zh-mo", "zh-hant-mo"},
    {"zh-my", "zh-hans-my"}, {"zh-sg", "zh-hans-sg"}, {"zh-tw", "zh-hant-tw"}};

template <uint32_t N>
constexpr variant_language language(const char *code, const variant_name (&variants)[N]) {
    return {code, variants, N};
}
constexpr variant_language k_languages[] = {
    language("ban", k_ban), language("crh", k_crh), language("gan", k_gan), language("iu", k_iu),
    language("kk", k_kk),   language("ku", k_ku),   language("shi", k_shi), language("sr", k_sr),
    language("tg", k_tg),   language("tly", k_tly), language("uz", k_uz),   language("zh", k_zh)};

// Codes the wiki has replaced by others: written as a tag's from= or to= they are no BCP 47 code
// of their own (the variants' own non-standard codes, such as "sr-ec", are refused likewise).
constexpr const char *k_replaced_codes[] = {"zh-classical", "zh-min-nan", "zh-yue"};

bool equals_code(const char *p, uint64_t n, const char *code) {
    return code != nullptr && equals_word(p, n, code);
}

constexpr int k_table_count =
    static_cast<int>(sizeof k_variant_tables / sizeof k_variant_tables[0]);

// 1 + the index into k_variant_tables of the variant named `code`, or 0 when it has no table (a
// variant that is the language as written, or one whose conversion is not kept here).
int table_of(const char *code) {
    for (int i = 0; i < k_table_count; ++i)
        if (std::strcmp(code, k_variant_tables[i].variant) == 0) return i + 1;
    return 0;
}

bool refused_code(const char *p, uint64_t n) {
    for (const variant_language &lang : k_languages)
        for (uint32_t i = 0; i < lang.count; ++i)
            if (lang.variants[i].bcp47 != nullptr && equals_code(p, n, lang.variants[i].code))
                return true;
    for (const char *code : k_replaced_codes)
        if (equals_code(p, n, code)) return true;
    return false;
}

// The bytes before the first '-' of p[0, n).
uint64_t language_part(const char *p, uint64_t n) {
    const void *dash = std::memchr(p, '-', n);
    return dash == nullptr ? n : static_cast<uint64_t>(static_cast<const char *>(dash) - p);
}

// Appends text[0, n) converted by `count` rules.
int convert_text(const variant_rule *rules, uint32_t count, const char *text, uint64_t n,
                 wt_buf *out) {
    for (uint64_t i = 0; i < n;) {
        const variant_rule *best = nullptr;
        uint64_t best_length = 0;
        for (uint32_t r = 0; r < count; ++r) {
            const char *from = rules[r].from;
            if (from[0] != text[i]) continue;
            uint64_t length = std::strlen(from);
            if (length > best_length && length <= n - i && std::memcmp(from, text + i, length) == 0)
                best = &rules[r], best_length = length;
        }
        if (best != nullptr) {
            if (!wt_buf_append_str(out, best->to)) return 0;
            i += best_length;
            continue;
        }
        // One character as it stands: a lead byte and its continuation bytes.
        uint64_t end = i + 1;
        while (end < n && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) ++end;
        if (!wt_buf_append(out, text + i, end - i)) return 0;
        i = end;
    }
    return 1;
}

int convert_run(const variant_table &table, const char *text, uint64_t n, wt_buf *out) {
    if (table.first == nullptr) return convert_text(table.rules, table.count, text, n, out);
    wt_buf lowered = {};
    int ok = convert_text(table.first, table.first_count, text, n, &lowered) &&
             convert_text(table.rules, table.count, lowered.data, lowered.length, out);
    wt_buf_free(&lowered);
    return ok;
}

// Where the markup that starts at html[i] ('<', '&' or a placeholder's byte) ends: a placeholder
// after its closing byte, a tag at its '>', the elements whose
// text is not converted at their closing tag's '>', a character reference at its ';'. Returns i
// when it starts no markup.
uint64_t markup_end(const char *html, uint64_t n, uint64_t i) {
    if (html[i] == k_placeholder_byte) {
        const void *close =
            i + 1 < n ? std::memchr(html + i + 1, k_placeholder_byte, n - i - 1) : nullptr;
        return close == nullptr
                   ? n
                   : static_cast<uint64_t>(static_cast<const char *>(close) - html) + 1;
    }
    if (html[i] == '&') {
        uint64_t p = i + 1;
        if (p < n && html[p] == '#') ++p;
        uint64_t name = p;
        while (p < n && ((html[p] >= 'a' && html[p] <= 'z') || (html[p] >= 'A' && html[p] <= 'Z') ||
                         (html[p] >= '0' && html[p] <= '9')))
            ++p;
        return p > name && p < n && html[p] == ';' ? p + 1 : i;
    }
    const void *gt = std::memchr(html + i, '>', n - i);
    if (gt == nullptr) return n;  // unclosed markup: the rest stays as it is
    uint64_t end = static_cast<uint64_t>(static_cast<const char *>(gt) - html) + 1;
    static constexpr const char *k_kept[] = {"code", "pre", "script"};
    for (const char *name : k_kept) {
        uint64_t length = std::strlen(name);
        if (i + 1 + length >= n || !equal_folded(html + i + 1, name, length) ||
            (html[i + 1 + length] != '>' && html[i + 1 + length] != ' '))
            continue;
        for (uint64_t p = end; p + length + 3 <= n; ++p) {
            const void *lt = std::memchr(html + p, '<', n - p);
            if (lt == nullptr) break;
            p = static_cast<uint64_t>(static_cast<const char *>(lt) - html);
            if (p + length + 3 <= n && html[p + 1] == '/' &&
                equal_folded(html + p + 2, name, length) && html[p + 2 + length] == '>')
                return p + length + 3;
        }
        return n;
    }
    return end;
}

}  // namespace

int langconvert_target(const char *attributes, uint64_t n) {
    page_slice from_slice = tag_attribute(attributes, 0, n, "from");
    page_slice to_slice = tag_attribute(attributes, 0, n, "to");
    const char *from = attributes + from_slice.offset, *to = attributes + to_slice.offset;
    uint64_t from_length = from_slice.length, to_length = to_slice.length;
    trim_by(&from, &from_length, is_trim_space);
    trim_by(&to, &to_length, is_trim_space);
    uint64_t code_length = language_part(from, from_length);
    if (code_length == 0 || language_part(to, to_length) != code_length ||
        std::memcmp(from, to, code_length) != 0 || refused_code(from, from_length) ||
        refused_code(to, to_length))
        return -1;
    for (const variant_language &lang : k_languages) {
        if (std::strlen(lang.code) != code_length || std::memcmp(lang.code, from, code_length) != 0)
            continue;
        for (uint32_t i = 0; i < lang.count; ++i) {
            const variant_name &variant = lang.variants[i];
            if (equals_code(to, to_length, variant.code) ||
                equals_code(to, to_length, variant.bcp47))
                return table_of(variant.code);
        }
        return -1;
    }
    return -1;
}

int append_langconvert_error(wt_buf *out) {
    return wt_buf_append_str(
        out,
        "<span class=\"error\"><strong>Error:</strong> Langconvert tag's <code>from</code> and "
        "<code>to</code> attributes must not be empty and must contain BCP 47 codes for "
        "convertible variants of the same language.</span>");
}

int append_converted_html(int variant, const char *html, uint64_t n, wt_buf *out) {
    if (variant <= 0 || variant > k_table_count) return wt_buf_append(out, html, n);
    const variant_table &table = k_variant_tables[variant - 1];
    for (uint64_t i = 0; i < n;) {
        uint64_t text_end = i;
        uint64_t markup = i;
        while (text_end < n) {
            if (html[text_end] == '<' || html[text_end] == '&' ||
                html[text_end] == k_placeholder_byte) {
                markup = markup_end(html, n, text_end);
                if (markup != text_end) break;
            }
            ++text_end;
        }
        if (!convert_run(table, html + i, text_end - i, out)) return 0;
        if (text_end < n && !wt_buf_append(out, html + text_end, markup - text_end)) return 0;
        i = text_end < n ? markup : n;
    }
    return wt_buf_ensure(out, 0);
}
