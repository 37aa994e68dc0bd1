// template_names.cpp - see template_names.h.
#include "template_names.h"

#include <locale.h>
#include <wctype.h>

#include <cstring>

#include "utf8.h"
#include "wt_text.h"

namespace wtcore_tool {
namespace {

struct BuiltInNamespace {
    const char *name;
    int64_t ns;
};

// Canonical names first (what full_title writes), then aliases.
constexpr BuiltInNamespace k_namespaces[] = {
    {"Talk", 1},           {"User", 2},      {"User talk", 3},      {"Project", 4},
    {"Project talk", 5},   {"File", 6},      {"File talk", 7},      {"MediaWiki", 8},
    {"MediaWiki talk", 9}, {"Template", 10}, {"Template talk", 11}, {"Help", 12},
    {"Help talk", 13},     {"Category", 14}, {"Category talk", 15}, {"Module", 828},
    {"Module talk", 829},  {"Wikipedia", 4}, {"Wikipedia talk", 5}, {"Image", 6},
    {"Image talk", 7},     {"Vorlage", 10},  {"Modul", 828},        {"Kategorie", 14},
    {"Datei", 6},          {"Bild", 6},
};

bool same_name(std::string_view a, std::string_view b) {
    return a.size() == b.size() && equal_folded(a.data(), b.data(), a.size());
}

// White space runs as one space, trimmed.
std::string collapse(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    bool pending = false;
    for (char c : text) {
        if (is_title_space(c)) {
            pending = !out.empty();
            continue;
        }
        if (pending) out += ' ';
        pending = false;
        out += c;
    }
    return out;
}

locale_t utf8_locale() {
    static const locale_t locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
    return locale;
}

void append_utf8(std::string &out, uint32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// The character at `at` in the other case, when it has one of its own.
void change_case(std::string &title, size_t at, bool upper) {
    if (title.size() <= at) return;
    auto p = reinterpret_cast<const unsigned char *>(title.data()) + at;
    if (p[0] < 0x80) {
        title[at] = upper ? ascii_upper(title[at]) : ascii_lower(title[at]);
        return;
    }
    Utf8Step step = read_utf8(p, title.size() - at);
    locale_t locale = utf8_locale();
    if (!step.well_formed || locale == static_cast<locale_t>(0)) return;
    uint32_t cp = p[0] & (step.length == 2 ? 0x1F : step.length == 3 ? 0x0F : 0x07);
    for (size_t i = 1; i < step.length; ++i) cp = (cp << 6) | (p[i] & 0x3F);
    auto changed = static_cast<uint32_t>(upper ? towupper_l(static_cast<wint_t>(cp), locale)
                                               : towlower_l(static_cast<wint_t>(cp), locale));
    if (changed == cp || changed > 0x10FFFF || (changed >= 0xD800 && changed <= 0xDFFF)) return;
    std::string out;
    append_utf8(out, changed);
    title.replace(at, step.length, out);
}

void upper_first(std::string &title) { change_case(title, 0, true); }

std::optional<int64_t> namespace_named(std::string_view prefix, const NamespaceNames *extra) {
    for (const auto &entry : k_namespaces)
        if (same_name(prefix, entry.name)) return entry.ns;
    if (extra != nullptr)
        for (const auto &[ns, name] : *extra)
            if (!name.empty() && same_name(prefix, collapse(name))) return ns;
    return std::nullopt;
}

// Characters no title holds (the wiki's legal title characters leave these out).
bool valid_title(std::string_view title) {
    for (char c : title) {
        auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F || std::strchr("[]{}|<>", c) != nullptr) return false;
    }
    return !title.empty();
}

}  // namespace

std::string normalise_title(std::string_view title) {
    std::string out = collapse(title);
    upper_first(out);
    return out;
}

std::optional<PageName> resolve_name(std::string_view name, int64_t default_ns,
                                     const NamespaceNames *extra) {
    if (size_t hash = name.find('#'); hash != std::string_view::npos) name = name.substr(0, hash);
    std::string text = collapse(name);
    std::string_view rest = text;
    PageName out;
    out.ns = default_ns;
    if (!rest.empty() && rest[0] == ':') {
        out.ns = 0;
        rest.remove_prefix(1);
        while (!rest.empty() && rest[0] == ' ') rest.remove_prefix(1);
    }
    if (size_t colon = rest.find(':'); colon != std::string_view::npos) {
        std::string_view prefix = rest.substr(0, colon);
        while (!prefix.empty() && prefix.back() == ' ') prefix.remove_suffix(1);
        if (auto ns = namespace_named(prefix, extra)) {
            out.ns = *ns;
            rest.remove_prefix(colon + 1);
            while (!rest.empty() && rest[0] == ' ') rest.remove_prefix(1);
        }
    }
    out.title = std::string(rest);
    upper_first(out.title);
    if (!valid_title(out.title)) return std::nullopt;
    return out;
}

std::optional<std::string_view> special_page_name(std::string_view title) {
    std::string_view rest = title;
    while (!rest.empty() && is_title_space(rest.front())) rest.remove_prefix(1);
    static constexpr std::string_view k_special = "special";
    if (rest.size() < k_special.size() ||
        !equal_folded(rest.data(), k_special.data(), k_special.size()))
        return std::nullopt;
    rest.remove_prefix(k_special.size());
    while (!rest.empty() && is_title_space(rest.front())) rest.remove_prefix(1);
    if (rest.empty() || rest.front() != ':') return std::nullopt;
    rest.remove_prefix(1);
    while (!rest.empty() && is_title_space(rest.front())) rest.remove_prefix(1);
    // "Special:Contributions/Name" is the page Contributions with an argument.
    return rest.substr(0, rest.find('/'));
}

bool is_special_page(std::string_view name) {
    // The special pages of a plain wiki that pages link to.
    static constexpr std::string_view k_special_pages[] = {
        "allpages",      "booksources", "categories",   "comparepages",  "contributions",
        "createaccount", "diff",        "emailuser",    "export",        "filepath",
        "listfiles",     "listusers",   "log",          "movepage",      "mypage",
        "mytalk",        "newfiles",    "newpages",     "permanentlink", "preferences",
        "prefixindex",   "random",      "randompage",   "recentchanges", "recentchangeslinked",
        "redirect",      "search",      "specialpages", "statistics",    "upload",
        "userlogin",     "version",     "watchlist",    "whatlinkshere"};
    std::string folded;
    for (char c : name)
        if (!is_title_space(c)) folded += ascii_lower(c);
    for (std::string_view page : k_special_pages)
        if (folded == page) return true;
    return false;
}

std::string lower_first(std::string_view text, size_t at) {
    std::string out(text);
    change_case(out, at, false);
    return out;
}

std::string full_title(const PageName &name) {
    if (name.ns == 0) return name.title;
    for (const auto &entry : k_namespaces)
        if (entry.ns == name.ns) return std::string(entry.name) + ":" + name.title;
    return std::to_string(name.ns) + ":" + name.title;
}

std::optional<std::string> redirect_target(std::string_view text) {
    size_t at = 0;
    while (at < text.size() &&
           (text[at] == ' ' || text[at] == '\t' || text[at] == '\n' || text[at] == '\r'))
        ++at;
    bool matched = false;
    for (std::string_view word :
         {std::string_view("#redirect"), std::string_view("#weiterleitung")}) {
        if (text.size() - at >= word.size() && same_name(text.substr(at, word.size()), word)) {
            at += word.size();
            matched = true;
            break;
        }
    }
    if (!matched) return std::nullopt;
    while (at < text.size() && (text[at] == ' ' || text[at] == '\t' || text[at] == '\n')) ++at;
    if (at < text.size() && text[at] == ':') ++at;
    while (at < text.size() && (text[at] == ' ' || text[at] == '\t' || text[at] == '\n')) ++at;
    if (text.compare(at, 2, "[[") != 0) return std::nullopt;
    at += 2;
    size_t end = text.find_first_of("]|\n", at);
    if (end == std::string_view::npos || text[end] == '\n') return std::nullopt;
    std::string target(text.substr(at, end - at));
    if (collapse(target).empty()) return std::nullopt;
    return target;
}

}  // namespace wtcore_tool
