// page_titles.cpp - the wiki's title normalisation, and the namespace names it knows.
#include "page_titles.h"

#include "page_limits.h"
#include "page_options.h"

namespace {

// Category and file namespaces of the languages met most, beside the options' own (a site's
// <siteinfo> gives them). A name starting with a non-ASCII capital is listed as the wiki spells it.
constexpr const char *k_category_names[] = {
    "category",   "kategorie", "kategori",  "kategoria", "kategorija", "categoría",
    "categoria",  "catégorie", "categorie", "luokka",    "flokkur",    "kategória",
    "kategooria", "Категория", "Категорія", "Κατηγορία", "分类",       "カテゴリ"};
constexpr const char *k_file_names[] = {
    "file",   "image",    "datei",   "bild",    "lêer", "fil",     "fichier",  "archivo",
    "imagen", "ficheiro", "arquivo", "bestand", "plik", "soubor",  "tiedosto", "dosya",
    "berkas", "fájl",     "Файл",    "Αρχείο",  "文件", "ファイル"};
// Language editions common enough to meet in a page's interlanguage links.
constexpr const char *k_language_codes[] = {
    "af",  "als", "am",        "an",         "ar",    "arz", "as",  "ast", "az",  "azb", "ba",
    "bar", "be",  "be-tarask", "bg",         "bn",    "bpy", "br",  "bs",  "ca",  "ce",  "ceb",
    "ckb", "cs",  "cv",        "cy",         "da",    "de",  "el",  "en",  "eo",  "es",  "et",
    "eu",  "fa",  "fi",        "fr",         "fy",    "ga",  "gl",  "gu",  "he",  "hi",  "hr",
    "ht",  "hu",  "hy",        "ia",         "id",    "io",  "is",  "it",  "ja",  "jv",  "ka",
    "kk",  "kn",  "ko",        "ku",         "ky",    "la",  "lb",  "li",  "lmo", "lt",  "lv",
    "mg",  "min", "mk",        "ml",         "mn",    "mr",  "ms",  "my",  "mzn", "nap", "nds",
    "ne",  "new", "nl",        "nn",         "no",    "oc",  "or",  "pa",  "pl",  "pms", "pnb",
    "pt",  "qu",  "ro",        "ru",         "sa",    "sah", "scn", "sco", "sh",  "si",  "simple",
    "sk",  "sl",  "sq",        "sr",         "su",    "sv",  "sw",  "ta",  "te",  "tg",  "th",
    "tl",  "tr",  "tt",        "uk",         "ur",    "uz",  "vec", "vi",  "vo",  "wa",  "war",
    "yi",  "yo",  "zh",        "zh-min-nan", "zh-yue"};
// The other namespaces of an English wiki, whose names a link's target is capitalised after.
constexpr const char *k_other_namespaces[] = {
    "media",          "special",      "talk",           "user",       "user talk",
    "project",        "project talk", "file talk",      "image talk", "mediawiki",
    "mediawiki talk", "template",     "template talk",  "help",       "help talk",
    "category talk",  "wikipedia",    "wikipedia talk", "module",     "module talk",
    "portal",         "portal talk",  "draft",          "draft talk"};

template <size_t N>
bool in_table(const char *p, uint64_t length, const char *const (&table)[N]) {
    for (const char *word : table)
        if (equals_word(p, length, word)) return true;
    return false;
}

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The byte a "%XX" at p stands for, or -1.
int escaped_byte(const char *p, uint64_t available) {
    if (available < 3 || p[0] != '%') return -1;
    int high = hex_value(p[1]), low = hex_value(p[2]);
    return high < 0 || low < 0 ? -1 : high * 16 + low;
}

// How many escapes from p spell one whole UTF-8 character beyond ASCII, its bytes in `bytes`; 0
// when they do not, so that decoding never gives a title bytes that are not UTF-8.
uint64_t escaped_character(const char *p, uint64_t available, char bytes[4]) {
    int lead = escaped_byte(p, available);
    uint64_t count = lead >= 0xC2 && lead <= 0xDF   ? 2
                     : lead >= 0xE0 && lead <= 0xEF ? 3
                     : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                    : 0;
    if (count == 0) return 0;
    bytes[0] = static_cast<char>(lead);
    for (uint64_t k = 1; k < count; ++k) {
        int next = k * 3 < available ? escaped_byte(p + k * 3, available - k * 3) : -1;
        // The second byte's range excludes overlong forms, surrogates and code points past
        // U+10FFFF.
        int low = k == 1 && lead == 0xE0 ? 0xA0 : k == 1 && lead == 0xF0 ? 0x90 : 0x80;
        int high = k == 1 && lead == 0xED ? 0x9F : k == 1 && lead == 0xF4 ? 0x8F : 0xBF;
        if (next < low || next > high) return 0;
        bytes[k] = static_cast<char>(next);
    }
    return count;
}

// Upper-cases the letter at out->data[at]: ASCII, and the two-byte lower-case letters of Latin-1,
// Latin Extended-A, Greek and Cyrillic (their capitals are two bytes too).
void upper_case_at(wt_buf *out, uint64_t at) {
    if (at >= out->length) return;
    auto *p = reinterpret_cast<unsigned char *>(out->data + at);
    if (p[0] >= 'a' && p[0] <= 'z') {
        p[0] = static_cast<unsigned char>(p[0] - 'a' + 'A');
        return;
    }
    if (at + 1 >= out->length || (p[0] & 0xE0) != 0xC0 || (p[1] & 0xC0) != 0x80) return;
    unsigned code = ((p[0] & 0x1Fu) << 6) | (p[1] & 0x3Fu);
    unsigned upper = code;
    if ((code >= 0xE0 && code <= 0xFE && code != 0xF7) ||
        (code >= 0x3B1 && code <= 0x3CB && code != 0x3C2) || (code >= 0x430 && code <= 0x44F))
        upper = code - 0x20;
    else if (code >= 0x450 && code <= 0x45F)
        upper = code - 0x50;
    else if (code >= 0x100 && code <= 0x17F && code != 0x130 && code != 0x131 && code != 0x138 &&
             code != 0x149 && code != 0x17F) {
        // Latin Extended-A pairs its letters: capital even, small odd, but for the stretches
        // 0139-0148 and 0179-017E, which start on an odd capital.
        bool odd_capitals = (code >= 0x139 && code <= 0x148) || code >= 0x179;
        if ((code % 2 == 1) != odd_capitals) upper = code - 1;
    }
    if (upper == code || upper < 0x80) return;
    p[0] = static_cast<unsigned char>(0xC0 | (upper >> 6));
    p[1] = static_cast<unsigned char>(0x80 | (upper & 0x3F));
}

// Whether the title bytes at p are a separator the wiki reads as one space.
uint64_t space_length(const char *p, uint64_t n) {
    if (p[0] == ' ' || p[0] == '_' || p[0] == '\t') return 1;
    if (n >= 2 && static_cast<unsigned char>(p[0]) == 0xC2 &&
        static_cast<unsigned char>(p[1]) == 0xA0)
        return 2;
    return 0;
}

// Whether a title byte stands for itself: no separator or the start of one (a no-break space's
// lead byte), no escape, no namespace colon, no fragment.
bool is_plain_title_byte(char c) {
    return c != ' ' && c != '_' && c != '\t' && c != '\xC2' && c != '%' && c != ':' && c != '#';
}

}  // namespace

bool is_category_namespace(const page_config *config, const char *name, uint64_t length) {
    return in_table(name, length, k_category_names) ||
           in_word_list(name, length, config->category_names);
}

bool is_file_namespace(const page_config *config, const char *name, uint64_t length) {
    return in_table(name, length, k_file_names) || in_word_list(name, length, config->file_names);
}

bool is_known_namespace(const page_config *config, const char *name, uint64_t length) {
    return is_category_namespace(config, name, length) || is_file_namespace(config, name, length) ||
           in_table(name, length, k_other_namespaces);
}

bool names_namespace_alone(const page_config *config, const char *target, uint64_t length) {
    const void *hash = std::memchr(target, '#', length);
    if (hash != nullptr) length = static_cast<uint64_t>(static_cast<const char *>(hash) - target);
    while (length != 0 && is_title_space(target[length - 1])) --length;
    if (length == 0 || target[length - 1] != ':') return false;
    wt_buf canonical = {};
    bool alone = append_canonical_target(&canonical, config, target, length - 1) &&
                 canonical.length != 0 && canonical.length <= k_longest_namespace_word &&
                 std::memchr(canonical.data, ':', canonical.length) == nullptr;
    if (alone) {
        // The namespace's name reads with spaces, as the options and tables list it.
        for (uint64_t k = 0; k < canonical.length; ++k)
            if (canonical.data[k] == '_') canonical.data[k] = ' ';
        alone = is_known_namespace(config, canonical.data, canonical.length);
    }
    wt_buf_free(&canonical);
    return alone;
}

bool is_language_code(const page_config *config, const char *name, uint64_t length) {
    return in_table(name, length, k_language_codes) ||
           in_word_list(name, length, config->language_codes);
}

int append_canonical_target(wt_buf *out, const page_config *config, const char *target,
                            uint64_t length) {
    uint64_t i = 0;
    for (uint64_t n; i < length; i += n) {
        n = target[i] == ':' ? 1 : space_length(target + i, length - i);  // a no-break space is 2
        if (n == 0) break;
    }
    uint64_t start = out->length;
    bool pending_space = false;
    uint64_t colon = UINT64_MAX;  // where the first ':' of the title was written
    for (; i < length && target[i] != '#';) {
        if (is_plain_title_byte(target[i])) {
            // A run of bytes that stand for themselves, written at once.
            uint64_t end = i + 1;
            while (end < length && is_plain_title_byte(target[end])) ++end;
            if (pending_space && !(colon != UINT64_MAX && colon + 1 == out->length) &&
                !wt_buf_append_char(out, '_'))
                return 0;
            pending_space = false;
            if (!wt_buf_append(out, target + i, end - i)) return 0;
            i = end;
            continue;
        }
        if (uint64_t n = space_length(target + i, length - i)) {
            pending_space = out->length != start;
            i += n;
            continue;
        }
        char c = target[i];
        int escaped = escaped_byte(target + i, length - i);
        if (escaped >= 0x80) {
            char bytes[4];
            if (uint64_t n = escaped_character(target + i, length - i, bytes)) {
                if (pending_space && !(colon != UINT64_MAX && colon + 1 == out->length) &&
                    !wt_buf_append_char(out, '_'))
                    return 0;
                pending_space = false;
                if (!wt_buf_append(out, bytes, n)) return 0;
                i += 3 * n;
                continue;
            }
            escaped = -1;  // not a whole character: the '%' stays as written
        }
        if (escaped >= 0x20 && escaped != 0x7f) c = static_cast<char>(escaped), i += 2;
        ++i;
        if (c == ':' && colon == UINT64_MAX) {
            pending_space = false;  // "Help : x" is "Help:x"
            colon = out->length;
        } else if (pending_space && !(colon != UINT64_MAX && colon + 1 == out->length)) {
            if (!wt_buf_append_char(out, '_')) return 0;
        }
        pending_space = false;
        if (!wt_buf_append_char(out, c)) return 0;
    }
    upper_case_at(out, start);
    if (colon != UINT64_MAX) {
        const char *name = out->data + start;
        // The namespace's name reads with spaces, as the options and tables list it.
        char spelled[k_longest_namespace_word + 1];
        uint64_t name_length = colon - start;
        if (name_length < sizeof spelled) {
            for (uint64_t k = 0; k < name_length; ++k) spelled[k] = name[k] == '_' ? ' ' : name[k];
            if (is_known_namespace(config, spelled, name_length)) upper_case_at(out, colon + 1);
        }
    }
    if (i < length) return wt_buf_append(out, target + i, length - i);  // the fragment
    return !out->failed;
}

int append_title_text(wt_buf *out, const char *canonical, uint64_t length) {
    if (length == 0) return !out->failed;
    if (const void *hash = std::memchr(canonical, '#', length))
        length = static_cast<uint64_t>(static_cast<const char *>(hash) - canonical);
    // Escaped whole, then its underscores shown as spaces: no escape writes one.
    uint64_t start = out->length;
    if (!wt_buf_append_html_escaped(out, canonical, length)) return 0;
    for (uint64_t i = start; i < out->length; ++i)
        if (out->data[i] == '_') out->data[i] = ' ';
    return !out->failed;
}
