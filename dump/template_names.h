// template_names.h - page names resolved as a wiki resolves them: namespace names and aliases,
// '_' as a space, runs of spaces as one, the first letter upper-case; and redirect targets.
#ifndef WTCORE_TOOL_TEMPLATE_NAMES_H
#define WTCORE_TOOL_TEMPLATE_NAMES_H

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace wtcore_tool {

constexpr int64_t k_template_namespace = 10;
constexpr int64_t k_module_namespace = 828;

struct PageName {
    int64_t ns = 0;
    std::string title;  // without the namespace's prefix, normalised
    bool operator==(const PageName &) const = default;
};

// Namespace names a wiki adds to the built-in English ones (and "Vorlage", "Modul", ...), as its
// dump's siteinfo lists them: number and name.
using NamespaceNames = std::vector<std::pair<int64_t, std::string>>;

// A title as a wiki compares it: '_' and white space as one space, trimmed, the first letter
// upper-case (through the C library's UTF-8 case table; ASCII only if it has none).
std::string normalise_title(std::string_view title);

// The page a name stands for. A leading ':' names the main namespace; a known namespace prefix
// (any case) its own; otherwise the name is a title in `default_ns`. A fragment ("#...") is
// dropped. Nothing when no title is left or the name holds a character titles cannot.
std::optional<PageName> resolve_name(std::string_view name, int64_t default_ns,
                                     const NamespaceNames *extra = nullptr);

// The name after "Special:" (any case, spaces around the colon allowed) when `title` is a
// special page's, else nothing.
std::optional<std::string_view> special_page_name(std::string_view title);
// Whether a plain wiki has the special page `name` (any ASCII case, '_' as a space).
bool is_special_page(std::string_view name);

// `text` with the character at byte `at` lower-case (as normalise_title upper-cases it).
std::string lower_first(std::string_view text, size_t at = 0);

// "Template:Foo" for {10, "Foo"}; the title alone in the main namespace, the number as prefix in
// one without a built-in name.
std::string full_title(const PageName &name);

// The target of "#REDIRECT [[Target]]" (any case, or "#WEITERLEITUNG"), leading white space
// allowed, or nothing when the text is no redirect.
std::optional<std::string> redirect_target(std::string_view text);

}  // namespace wtcore_tool

#endif
