// Options the library cannot honour fail the call with WTPAGE_ERROR_OPTIONS and no result.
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
    {"size of a smaller struct", [](wtpage_options *o) { o->size -= sizeof(void *); }},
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
};

TEST(Options, BadOptionsFailWithoutResult) {
    for (const bad_options_case &c : k_bad_options) {
        SCOPED_TRACE(c.name);
        wtpage_options options;
        wtpage_options_init(&options);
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

TEST(Options, NullOptionsAndNullErrorAreTheDefaults) {
    wtpage_options options;
    wtpage_options_init(&options);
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

}  // namespace
}  // namespace wt_page_test
