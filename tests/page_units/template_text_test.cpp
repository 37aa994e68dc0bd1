// Values the templates' JSON copies as their text without rendering them must render to exactly
// themselves.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "page_options.h"
#include "page_render.h"
#include "page_template_json.h"
#include "page_templates.h"

namespace {

// Holds the shortcut for plain template values to the full renderer: a value that is_plain_text
// accepts is also rendered, and the two must be equal. The values are a few literals and, where
// the corpus folder exists, the arguments of the calls in its files. A second test lists markup
// that must not count as plain.
std::string rendered_text(const std::string &value) {
    wtpage_options options;
    wtpage_options_init(&options, sizeof options);
    page_config config;
    EXPECT_EQ(read_options(&options, &config), nullptr);
    wt_buf text = {}, links = {};
    EXPECT_TRUE(render_value_text(value.data(), value.size(), &config, &text, &links));
    // The buffer's data may still be null when nothing was written, and a string cannot be built
    // from null. Trailing newlines and spaces are then cut, so a value that itself ends in a space
    // could not pass as plain.
    std::string out(text.data != nullptr ? text.data : "", text.length);
    while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
    wt_buf_free(&text);
    wt_buf_free(&links);
    return out;
}

std::vector<std::string> corpus_values() {
    std::vector<std::string> values = {
        "1952",  "Paris, France", "http://example.com/a?b=c#d",
        "a_b",   "9,569 (2010)",  "x:y",
        "50%",   "Smith; Jones",  "it's",
        "a*b#c",
    };
    std::error_code ec;
    std::filesystem::path dir = WT_CORPUS_DIR;
    // Without the folder the literals alone are tested.
    if (!std::filesystem::is_directory(dir, ec)) return values;
    for (const auto &entry : std::filesystem::directory_iterator(dir, ec)) {
        std::ifstream in(entry.path(), std::ios::binary);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        template_tree tree;
        EXPECT_TRUE(split_templates(text.c_str(), 0, text.size(), &tree));
        // Every node is visited, not just the outermost, so values of nested calls are tested too.
        for (uint64_t i = 0; i < tree.nodes.size(); ++i) {
            if (tree.nodes[i].width != 2) continue;
            template_call call;
            EXPECT_TRUE(read_template_call(text.c_str(), tree, i, &call));
            for (uint64_t a = 0; a < call.args.size(); ++a)
                values.push_back(text.substr(call.args[a].value.offset, call.args[a].value.length));
            call.release();
        }
        tree.release();
    }
    return values;
}

TEST(TemplateText, PlainValuesRenderToThemselves) {
    uint64_t plain = 0;
    for (const std::string &value : corpus_values()) {
        if (!is_plain_text(value.data(), value.size())) continue;
        ++plain;
        EXPECT_EQ(rendered_text(value), value);
    }
    // If is_plain_text refused everything, the loop would compare nothing and still pass.
    EXPECT_NE(plain, 0u);
}

TEST(TemplateText, MarkupIsNotPlain) {
    for (const char *value : {"''a''", " a", "a  b", "* a", "== a ==", "a\nb", "&amp;", "[[a]]",
                              "<b>a</b>", "__TOC__", "~~~~", ":a", "{{a}}"})
        EXPECT_FALSE(is_plain_text(value, std::strlen(value))) << value;
}

}  // namespace
