// Options the library cannot honour fail the call with WTPAGE_ERROR_OPTIONS and no result.
#include <cstddef>
#include <cstring>
#include <string>

#include "page_support.h"

namespace wt_page_test {
namespace {

struct bad_options_case {
    const char *name;
    void (*spoil)(wtpage_options *);
};

const char *const k_null_word[] = {"Kat", nullptr};
const char *const k_empty_word[] = {""};

const bad_options_case k_bad_options[] = {
    {"size zero", [](wtpage_options *o) { o->size = 0; }},
    {"size of a bigger struct", [](wtpage_options *o) { o->size += 8; }},
    {"size smaller than the size field", [](wtpage_options *o) { o->size = sizeof o->size - 1; }},
    {"unknown format", [](wtpage_options *o) { o->format = 7; }},
    {"negative format", [](wtpage_options *o) { o->format = -1; }},
    {"unknown flag", [](wtpage_options *o) { o->flags = 1u << 20; }},
    {"words array null",
     [](wtpage_options *o) {
         o->category_names = {nullptr, 2};
     }},
    {"null word",
     [](wtpage_options *o) {
         o->redirect_words = {k_null_word, 2};
     }},
    {"empty word",
     [](wtpage_options *o) {
         o->language_codes = {k_empty_word, 1};
     }},
    // A link base decides where every internal link goes: only this site's paths and http(s)
    // URLs with a host, and nothing that ends the attribute or that browsers strip.
    {"script base", [](wtpage_options *o) { o->link_base = "javascript:"; }},
    {"script base in capitals", [](wtpage_options *o) { o->link_base = "JavaScript:alert(1)//"; }},
    {"empty base", [](wtpage_options *o) { o->link_base = ""; }},
    {"relative base", [](wtpage_options *o) { o->link_base = "wiki/"; }},
    {"protocol-relative base", [](wtpage_options *o) { o->link_base = "//evil.example/"; }},
    {"backslash base", [](wtpage_options *o) { o->link_base = "/\\evil.example/"; }},
    {"other scheme", [](wtpage_options *o) { o->link_base = "ftp://example.org/"; }},
    {"http without host", [](wtpage_options *o) { o->link_base = "http:///wiki/"; }},
    {"https without host", [](wtpage_options *o) { o->link_base = "https://"; }},
    {"credentials before the host",
     [](wtpage_options *o) { o->link_base = "https://example.org@evil.example/"; }},
    {"quote", [](wtpage_options *o) { o->link_base = "/w\" onmouseover=\"x/"; }},
    {"apostrophe", [](wtpage_options *o) { o->link_base = "/w'/"; }},
    {"angle bracket", [](wtpage_options *o) { o->link_base = "/w/<script>"; }},
    {"space", [](wtpage_options *o) { o->link_base = "/w /"; }},
    {"tab in the scheme", [](wtpage_options *o) { o->link_base = "java\tscript:"; }},
    {"line feed", [](wtpage_options *o) { o->link_base = "/w\n/"; }},
    {"DEL byte", [](wtpage_options *o) { o->link_base = "/w\x7f/"; }},
    // An interwiki URL is held to the same rules, and an entry must name its prefix.
    {"interwiki script URL",
     [](wtpage_options *o) {
         static const char *const entries[] = {"x=javascript:alert($1)"};
         o->interwiki = {entries, 1};
     }},
    {"interwiki quote",
     [](wtpage_options *o) {
         static const char *const entries[] = {"x=https://e.example/\"$1"};
         o->interwiki = {entries, 1};
     }},
    {"interwiki without prefix",
     [](wtpage_options *o) {
         static const char *const entries[] = {"=https://e.example/$1"};
         o->interwiki = {entries, 1};
     }},
    {"interwiki without URL",
     [](wtpage_options *o) {
         static const char *const entries[] = {"x"};
         o->interwiki = {entries, 1};
     }},
    // The images' address pattern: the same rules, and its fields only.
    {"script image url", [](wtpage_options *o) { o->image_url = "javascript:{name}"; }},
    {"protocol-relative image url", [](wtpage_options *o) { o->image_url = "//evil/{name}"; }},
    {"image url with a quote", [](wtpage_options *o) { o->image_url = "/i/{name}\"x"; }},
    {"image url with a space", [](wtpage_options *o) { o->image_url = "/i/ {name}"; }},
    {"image url without a field", [](wtpage_options *o) { o->image_url = "/i/a.png"; }},
    {"unknown field", [](wtpage_options *o) { o->image_url = "/i/{width}/{name}"; }},
    {"unclosed field", [](wtpage_options *o) { o->image_url = "/i/{name"; }},
    {"stray closing brace", [](wtpage_options *o) { o->image_url = "/i/{name}}"; }},
    {"field in the host", [](wtpage_options *o) { o->image_url = "https://{name}/"; }},
    {"empty image url", [](wtpage_options *o) { o->image_url = ""; }},
    // A missing page's address is held to the same rules, with {title} its only field.
    {"script edit url", [](wtpage_options *o) { o->edit_url = "javascript:{title}"; }},
    {"edit url with a quote", [](wtpage_options *o) { o->edit_url = "/e/{title}\" x"; }},
    {"edit url without its field", [](wtpage_options *o) { o->edit_url = "/index.php?edit"; }},
    {"edit url with an image field", [](wtpage_options *o) { o->edit_url = "/e/{name}"; }},
    {"edit url with a stray brace", [](wtpage_options *o) { o->edit_url = "/e/{title}}"; }},
};

TEST(Options, BadOptionsFailWithoutResult) {
    for (const bad_options_case &c : k_bad_options) {
        SCOPED_TRACE(c.name);
        wtpage_options options;
        wtpage_options_init(&options, sizeof options);
        c.spoil(&options);
        wtpage_error error;
        error.code = -5;
        EXPECT_EQ(wtpage_render("[[A]]", 5, &options, &error), nullptr);
        EXPECT_EQ(error.code, WTPAGE_ERROR_OPTIONS);
        EXPECT_NE(std::string(error.message), "");
        // A null error record is allowed: the call still fails cleanly.
        EXPECT_EQ(wtpage_render("[[A]]", 5, &options, nullptr), nullptr);
    }
}

TEST(Options, LinkBasesThatStayOnASiteAreWrittenAsGiven) {
    struct base_case {
        const char *base;
        const char *href;
    };
    const base_case cases[] = {
        {"/w/", "/w/A_b"},
        {"/", "/A_b"},
        {"/w/index.php?title=", "/w/index.php?title=A_b"},
        {"/w/a&b/", "/w/a&amp;b/A_b"},
        {"https://en.example.org/wiki/", "https://en.example.org/wiki/A_b"},
        {"HTTP://[::1]:8080/", "HTTP://[::1]:8080/A_b"},
        {"http://example.org", "http://example.orgA_b"},
        {"/wiki/\xc3\xa9/", "/wiki/\xc3\xa9/A_b"},
    };
    for (const base_case &c : cases) {
        SCOPED_TRACE(c.base);
        wtpage_options options;
        wtpage_options_init(&options, sizeof options);
        options.link_base = c.base;
        rendered r = render("[[A b]]", &options);
        ASSERT_TRUE(r.ok) << r.error.message;
        EXPECT_NE(r.body.find(std::string("href=\"") + c.href + "\""), std::string::npos) << r.body;
    }
}

TEST(Options, NullOptionsAndNullErrorAreTheDefaults) {
    wtpage_options options;
    wtpage_options_init(&options, sizeof options);
    rendered with_defaults = render("== A ==\n[[B]]", &options);
    rendered with_null = render("== A ==\n[[B]]", nullptr);
    ASSERT_TRUE(with_defaults.ok);
    EXPECT_EQ(with_defaults.error.code, WTPAGE_OK);
    EXPECT_STREQ(with_defaults.error.message, "");
    EXPECT_EQ(with_defaults.body, with_null.body);
    EXPECT_EQ(with_defaults.metadata, with_null.metadata);
    result_ptr r(wtpage_render("x", 1, nullptr, nullptr));
    EXPECT_TRUE(r);
}

// A host built with a shorter struct: the library writes none of the bytes past its size and reads
// none of them (junk there would be an unknown format or a word list to crash on), so those fields
// keep their defaults. A size cutting a field leaves that field at its default too.
TEST(Options, ShorterHostStructKeepsDefaultsPastItsSize) {
    const std::string page =
        "== A ==\n[[B]] a<ref>A</ref>\n{{Infobox x}}\n{{quellen}} [[Datei:F.png]]";
    rendered defaults = render(page, nullptr);
    ASSERT_TRUE(defaults.ok);
    const size_t sizes[] = {sizeof(size_t),
                            offsetof(wtpage_options, title),
                            offsetof(wtpage_options, redirect_words),
                            offsetof(wtpage_options, infobox_names),
                            offsetof(wtpage_options, template_context),
                            offsetof(wtpage_options, note_list_names),
                            offsetof(wtpage_options, note_list_names) + sizeof(void *),
                            offsetof(wtpage_options, image_url),
                            offsetof(wtpage_options, page_exists),
                            sizeof(wtpage_options)};
    for (size_t size : sizes) {
        SCOPED_TRACE(size);
        alignas(wtpage_options) unsigned char bytes[sizeof(wtpage_options) + 16];
        std::memset(bytes, 0xA5, sizeof bytes);
        auto *options = reinterpret_cast<wtpage_options *>(bytes);
        wtpage_options_init(options, size);
        EXPECT_EQ(options->size, size);
        size_t first_touched = sizeof bytes;
        for (size_t i = size; i < sizeof bytes; ++i)
            if (bytes[i] != 0xA5 && first_touched == sizeof bytes) first_touched = i;
        EXPECT_EQ(first_touched, sizeof bytes) << "a byte past the host's size was written";
        rendered r = render(page, options);
        ASSERT_TRUE(r.ok) << r.error.message;
        EXPECT_EQ(r.body, defaults.body);
        EXPECT_EQ(r.metadata, defaults.metadata);
    }
    // A host that asks for more than the library has gets the library's struct, and no more.
    alignas(wtpage_options) unsigned char bytes[sizeof(wtpage_options) + 16];
    std::memset(bytes, 0xA5, sizeof bytes);
    wtpage_options_init(reinterpret_cast<wtpage_options *>(bytes), sizeof bytes);
    EXPECT_EQ(reinterpret_cast<wtpage_options *>(bytes)->size, sizeof(wtpage_options));
    for (size_t i = sizeof(wtpage_options); i < sizeof bytes; ++i) EXPECT_EQ(bytes[i], 0xA5);
    // Too small to hold even the size: nothing is written.
    std::memset(bytes, 0xA5, sizeof bytes);
    wtpage_options_init(reinterpret_cast<wtpage_options *>(bytes), sizeof(size_t) - 1);
    for (unsigned char b : bytes) EXPECT_EQ(b, 0xA5);
}

}  // namespace
}  // namespace wt_page_test
