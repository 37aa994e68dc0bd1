// The dump reader's byte carrier, the file names of --out-dir and the JSON strings of the
// records, white box.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dump_names.h"
#include "dump_reader.h"
#include "json_string.h"

namespace {

using wtcore_tool::ByteCarrier;

std::string wrap_whole(const std::string &data) {
    ByteCarrier carrier;
    std::string out;
    carrier.wrap(data.data(), data.size(), true, out);
    return out;
}

// Valid and invalid sequences, cut, overlong, surrogates, refused non-characters, NUL, controls,
// and the carrier block itself; `carried` when some byte must travel as a carrier.
struct Sample {
    std::string bytes;
    bool carried;
};
const std::vector<Sample> k_samples = {
    {"plain ascii\twith\ttabs\r\n", false},
    {std::string("nul\0inside", 10), true},
    {"\x01\x08\x0b\x0c\x1f", true},
    {"delete \x7f is allowed", false},
    {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80", false},
    {"\xc3", true},
    {"\xe2\x82", true},
    {"\xf0\x9f\x98", true},
    {"\xc0\xaf \xe0\x80\xaf \xed\xa0\x80 \xf4\x90\x80\x80 \xff\xfe", true},
    {"\xef\xbf\xbe\xef\xbf\xbf", true},
    {"\xf4\x8f\xbc\x80\xf4\x8f\xbf\xbf", true},
};

TEST(ByteCarrier, UnwrapGivesBackEveryByteAndWrapsOnlyWhatXmlRefuses) {
    for (const auto &sample : k_samples) {
        std::string wrapped = wrap_whole(sample.bytes), back;
        EXPECT_EQ(ByteCarrier::unwrap(wrapped.data(), wrapped.size(), back), sample.carried);
        EXPECT_EQ(back, sample.bytes);
        if (!sample.carried) {
            EXPECT_EQ(wrapped, sample.bytes);
        }
    }
}

TEST(ByteCarrier, SplitAnywhereGivesWhatTheWholeGives) {
    std::string all;
    for (const auto &sample : k_samples) all += sample.bytes;
    const std::string whole = wrap_whole(all);
    for (size_t cut = 0; cut <= all.size(); ++cut) {
        for (size_t second = cut; second <= all.size(); second += 3) {
            ByteCarrier carrier;
            std::string out;
            carrier.wrap(all.data(), cut, false, out);
            carrier.wrap(all.data() + cut, second - cut, false, out);
            carrier.wrap(all.data() + second, all.size() - second, true, out);
            ASSERT_EQ(out, whole) << "cuts at " << cut << " and " << second;
        }
    }
}

TEST(PageNames, EscapesWhatFileSystemsAndShellsTrip) {
    struct Case {
        std::string title, stem;
    };
    const Case cases[] = {
        {"Main Page", "Main_Page"},
        {"AC/DC", "AC%2FDC"},
        {"100%", "100%25"},
        {".bashrc", "%2Ebashrc"},
        {"..", "%2E."},
        {"a.b", "a.b"},
        {std::string("tab\tnul\0", 8), "tab%09nul%00"},
        {"caf\xc3\xa9 \xff", "caf\xc3\xa9_%FF"},
        {"", "%20"},
    };
    for (const auto &c : cases) EXPECT_EQ(wtcore_tool::safe_stem(c.title), c.stem);
}

TEST(PageNames, LongTitlesAreCutAtACharacterAndStayDistinct) {
    std::string a(300, 'x'), b = a + "y";
    std::string accented;
    for (int i = 0; i < 150; ++i) accented += "\xc3\xa9";
    for (const auto &title : {a, b, accented}) {
        std::string stem = wtcore_tool::safe_stem(title);
        EXPECT_LE(stem.size(), wtcore_tool::k_stem_limit);
        EXPECT_EQ(stem[stem.size() - 17], '~');
    }
    EXPECT_NE(wtcore_tool::safe_stem(a), wtcore_tool::safe_stem(b));
    std::string cut = wtcore_tool::safe_stem(accented);
    EXPECT_EQ(cut.find('~') % 2, 0u);  // never inside a two-byte character
}

TEST(PageNames, CaseOnlyCollisionsMeetInOneFolderAndGetTheirId) {
    wtcore_tool::PageNamer namer(".html");
    std::string first = namer.path_for("Foo", "1");
    std::string second = namer.path_for("FOO", "2");
    std::string again = namer.path_for("Foo", "3");
    std::string fourth = namer.path_for("foo", "");
    EXPECT_EQ(first.substr(3), "Foo.html");
    EXPECT_EQ(second.substr(3), "FOO~2.html");
    EXPECT_EQ(again.substr(3), "Foo~3.html");
    EXPECT_EQ(first.substr(0, 3), second.substr(0, 3));
    EXPECT_NE(fourth, first);
    EXPECT_NE(fourth.substr(3), "foo.html");
}

// The records' strings are the core's: short escapes where JSON has them, \u00XX for the other
// controls, and each ill-formed UTF-8 subpart as one U+FFFD.
TEST(JsonString, EscapesAsTheCoreDoes) {
    struct Case {
        std::string text, json;
    };
    const Case cases[] = {
        {"plain", "\"plain\""},
        {"q\"b\\", "\"q\\\"b\\\\\""},
        {"\n\t\r\b\f", "\"\\n\\t\\r\\b\\f\""},
        {std::string("\x01\x1f\0", 3), "\"\\u0001\\u001f\\u0000\""},
        {"caf\xC3\xA9 \xC3", "\"caf\xC3\xA9 \xEF\xBF\xBD\""},
        {"\xE2\x82", "\"\xEF\xBF\xBD\""},
    };
    for (const Case &c : cases) {
        std::string out = "x";
        wtcore_tool::append_json_string(out, c.text);
        EXPECT_EQ(out, "x" + c.json) << c.text;
    }
}

}  // namespace
