// Files, galleries and image maps: each option of a file link, the image's address from the
// options' pattern (or none), captions rendered as the page's, hostile names and captions, and
// WTPAGE_DROP_FILES.
#include <string>

#include <nlohmann/json.hpp>

#include "page_support.h"

namespace wt_page_test {
namespace {

using json = nlohmann::json;

wtpage_options with_images(const char *pattern = "/img/{name}") {
    wtpage_options options;
    wtpage_options_init(&options, sizeof options);
    options.image_url = pattern;
    return options;
}

// Each file parameter, with an image address.
const body_case k_file_options[] = {
    {"thumb: a figure with its caption", "[[File:Big cat.jpg|thumb|A cat]]",
     "<figure class=\"mw-default-size\" typeof=\"mw:File/Thumb\"><a "
     "href=\"/wiki/File:Big_cat.jpg\" "
     "class=\"mw-file-description\"><img src=\"/img/Big_cat.jpg\" alt=\"\" "
     "class=\"mw-file-element\"></a><figcaption>A cat</figcaption></figure>\n"},
    {"thumbnail, mini and Image: alike", "[[Image:a.jpg|thumbnail|x]][[file:a.jpg|mini|x]]",
     "<figure class=\"mw-default-size\" typeof=\"mw:File/Thumb\"><a href=\"/wiki/File:A.jpg\" "
     "class=\"mw-file-description\"><img src=\"/img/A.jpg\" alt=\"\" class=\"mw-file-element\"></a>"
     "<figcaption>x</figcaption></figure>\n"
     "<figure class=\"mw-default-size\" typeof=\"mw:File/Thumb\"><a href=\"/wiki/File:A.jpg\" "
     "class=\"mw-file-description\"><img src=\"/img/A.jpg\" alt=\"\" class=\"mw-file-element\"></a>"
     "<figcaption>x</figcaption></figure>\n"},
    {"frame ignores sizes; German namespace kept in the link", "[[Datei:A.jpg|rahmen|300px|C]]",
     "<figure class=\"mw-default-size\" typeof=\"mw:File/Frame\"><a href=\"/wiki/Datei:A.jpg\" "
     "class=\"mw-file-description\"><img src=\"/img/A.jpg\" alt=\"\" class=\"mw-file-element\"></a>"
     "<figcaption>C</figcaption></figure>\n"},
    {"frameless inline: caption as title and alt, width", "a [[File:A.jpg|frameless|120px|Cap]] b",
     "<p>a <span typeof=\"mw:File/Frameless\"><a href=\"/wiki/File:A.jpg\" "
     "class=\"mw-file-description\"><img src=\"/img/A.jpg\" alt=\"Cap\" width=\"120\" "
     "title=\"Cap\" class=\"mw-file-element\"></a></span> b</p>\n"},
    {"aligned without a frame: a figure without a caption", "[[File:A.jpg|right|border|Cap]]",
     "<figure class=\"mw-halign-right mw-default-size mw-image-border\" typeof=\"mw:File\"><a "
     "href=\"/wiki/File:A.jpg\" class=\"mw-file-description\"><img src=\"/img/A.jpg\" alt=\"Cap\" "
     "title=\"Cap\" class=\"mw-file-element\"></a></figure>\n"},
    {"alignments and vertical alignment",
     "[[File:A.jpg|thumb|left|l]][[File:A.jpg|thumb|centre|c]][[File:A.jpg|thumb|none|n]]"
     "x [[File:A.jpg|text-top]]",
     "<figure class=\"mw-halign-left mw-default-size\" typeof=\"mw:File/Thumb\"><a "
     "href=\"/wiki/File:A.jpg\" class=\"mw-file-description\"><img src=\"/img/A.jpg\" alt=\"\" "
     "class=\"mw-file-element\"></a><figcaption>l</figcaption></figure>\n"
     "<figure class=\"mw-halign-center mw-default-size\" typeof=\"mw:File/Thumb\"><a "
     "href=\"/wiki/File:A.jpg\" class=\"mw-file-description\"><img src=\"/img/A.jpg\" alt=\"\" "
     "class=\"mw-file-element\"></a><figcaption>c</figcaption></figure>\n"
     "<figure class=\"mw-halign-none mw-default-size\" typeof=\"mw:File/Thumb\"><a "
     "href=\"/wiki/File:A.jpg\" class=\"mw-file-description\"><img src=\"/img/A.jpg\" alt=\"\" "
     "class=\"mw-file-element\"></a><figcaption>n</figcaption></figure>\n"
     "<p>x <span class=\"mw-valign-text-top mw-default-size\" typeof=\"mw:File\"><a "
     "href=\"/wiki/File:A.jpg\" class=\"mw-file-description\"><img src=\"/img/A.jpg\" alt=\"\" "
     "class=\"mw-file-element\"></a></span></p>\n"},
    {"sizes: width, height, a box",
     "[[File:A.jpg|200px]] [[File:A.jpg|x100px]] [[File:A.jpg|200x100px]]",
     "<p><span typeof=\"mw:File\"><a href=\"/wiki/File:A.jpg\" class=\"mw-file-description\"><img "
     "src=\"/img/A.jpg\" alt=\"\" width=\"200\" class=\"mw-file-element\"></a></span> <span "
     "typeof=\"mw:File\"><a href=\"/wiki/File:A.jpg\" class=\"mw-file-description\"><img "
     "src=\"/img/A.jpg\" alt=\"\" height=\"100\" class=\"mw-file-element\"></a></span> <span "
     "typeof=\"mw:File\"><a href=\"/wiki/File:A.jpg\" class=\"mw-file-description\"><img "
     "src=\"/img/A.jpg\" alt=\"\" style=\"max-width:200px;max-height:100px\" "
     "class=\"mw-file-element\"></a></span></p>\n"},
    {"upright scales the default width; a size wins",
     "[[File:A.jpg|thumb|upright|u]][[File:A.jpg|thumb|upright=1.5|v]]"
     "[[File:A.jpg|thumb|upright=2|90px|w]]",
     "<figure typeof=\"mw:File/Thumb\"><a href=\"/wiki/File:A.jpg\" class=\"mw-file-description\">"
     "<img src=\"/img/A.jpg\" alt=\"\" width=\"170\" class=\"mw-file-element\"></a><figcaption>u"
     "</figcaption></figure>\n"
     "<figure typeof=\"mw:File/Thumb\"><a href=\"/wiki/File:A.jpg\" class=\"mw-file-description\">"
     "<img src=\"/img/A.jpg\" alt=\"\" width=\"330\" class=\"mw-file-element\"></a><figcaption>v"
     "</figcaption></figure>\n"
     "<figure typeof=\"mw:File/Thumb\"><a href=\"/wiki/File:A.jpg\" class=\"mw-file-description\">"
     "<img src=\"/img/A.jpg\" alt=\"\" width=\"90\" class=\"mw-file-element\"></a><figcaption>w"
     "</figcaption></figure>\n"},
    {"alt, class, page and lang; the caption is the last other part",
     "[[File:A.jpg|thumb|first|alt=A ''b'' [[c]]|class=x y|page=2|lang=de|last]]",
     "<figure class=\"mw-default-size x y\" typeof=\"mw:File/Thumb\"><a href=\"/wiki/File:A.jpg\" "
     "class=\"mw-file-description\"><img src=\"/img/A.jpg\" alt=\"A b c\" "
     "class=\"mw-file-element\"></a><figcaption>last</figcaption></figure>\n"},
    {"link= a page, an address, nothing; a script scheme is a page name",
     "[[File:A.jpg|link=Main Page]] [[File:A.jpg|link=https://e.example/?a=1&b]] "
     "[[File:A.jpg|link=]] [[File:A.jpg|link=javascript:alert(1)]]",
     "<p><span class=\"mw-default-size\" typeof=\"mw:File\"><a href=\"/wiki/Main_Page\" "
     "title=\"Main Page\"><img "
     "src=\"/img/A.jpg\" alt=\"\" class=\"mw-file-element\"></a></span> <span "
     "class=\"mw-default-size\" typeof=\"mw:File\"><a href=\"https://e.example/?a=1&amp;b\" "
     "class=\"external\" rel=\"nofollow\"><img src=\"/img/A.jpg\" alt=\"\" "
     "class=\"mw-file-element\"></a></span> <span class=\"mw-default-size\" "
     "typeof=\"mw:File\"><img src=\"/img/A.jpg\" alt=\"\" class=\"mw-file-element\"></span> "
     "<span class=\"mw-default-size\" typeof=\"mw:File\"><a "
     "href=\"/wiki/Javascript:alert(1)\" title=\"Javascript:alert(1)\"><img src=\"/img/A.jpg\" "
     "alt=\"\" "
     "class=\"mw-file-element\"></a></span></p>\n"},
    {"options after the caption, blanks and underscores in the name",
     "[[ File : _big__cat.jpg |thumb|Cap|alt=Alt|x200px]]",
     "<figure typeof=\"mw:File/Thumb\"><a href=\"/wiki/File:Big_cat.jpg\" "
     "class=\"mw-file-description\"><img src=\"/img/Big_cat.jpg\" alt=\"Alt\" height=\"200\" "
     "class=\"mw-file-element\"></a><figcaption>Cap</figcaption></figure>\n"},
};

TEST(Figures, EachFileOption) {
    wtpage_options options = with_images();
    expect_bodies(k_file_options, &options);
}

// Nothing a page writes reaches an attribute unescaped or a link the page could not write.
const body_case k_hostile[] = {
    {"a name with quotes, angle brackets and an ampersand", "[[File:a\"><script>x&y.jpg|thumb|c]]",
     "<figure class=\"mw-default-size\" typeof=\"mw:File/Thumb\"><a "
     "href=\"/wiki/File:A%22%3E%3Cscript%3Ex%26y.jpg\" class=\"mw-file-description\"><img "
     "src=\"/img/A%22%3E%3Cscript%3Ex%26y.jpg\" alt=\"\" class=\"mw-file-element\"></a>"
     "<figcaption>c</figcaption></figure>\n"},
    {"a caption with markup and quotes as title and alt",
     "[[File:A.jpg|x\" onerror=\"alert(1) <script>y</script> <span title=\"a&quot;\">z</span>]]",
     "<p><span class=\"mw-default-size\" typeof=\"mw:File\"><a href=\"/wiki/File:A.jpg\" "
     "class=\"mw-file-description\"><img src=\"/img/A.jpg\" alt=\"x&quot; onerror=&quot;alert(1) "
     "&lt;script&gt;y&lt;/script&gt; z\" title=\"x&quot; onerror=&quot;alert(1) "
     "&lt;script&gt;y&lt;/script&gt; z\" class=\"mw-file-element\"></a></span></p>\n"},
    {"an external link= that would leave its attribute is no link",
     "[[File:A.jpg|link=http://e.example/\"onmouseover=x]]",
     "<p><span class=\"mw-default-size\" typeof=\"mw:File\"><img src=\"/img/A.jpg\" alt=\"\" "
     "class=\"mw-file-element\"></span></p>\n"},
    {"a class that is no plain words is dropped", "[[File:A.jpg|thumb|class=a\"b|c]]",
     "<figure class=\"mw-default-size\" typeof=\"mw:File/Thumb\"><a href=\"/wiki/File:A.jpg\" "
     "class=\"mw-file-description\"><img src=\"/img/A.jpg\" alt=\"\" class=\"mw-file-element\">"
     "</a><figcaption>c</figcaption></figure>\n"},
    {"a gallery's caption, mode and class",
     "<gallery mode='x\" onload=y' class='a\"b' caption='<script'>\nA.jpg\n</gallery>",
     "<ul class=\"gallery mw-gallery-traditional\"><li class=\"gallerycaption\">&lt;script</li><li "
     "class=\"gallerybox\"><figure class=\"mw-default-size\" "
     "typeof=\"mw:File/Thumb\"><a href=\"/wiki/File:A.jpg\" class=\"mw-file-description\"><img "
     "src=\"/img/A.jpg\" alt=\"\" class=\"mw-file-element\"></a></figure></li></ul>\n"},
};

TEST(Figures, HostileNamesAndCaptionsStayText) {
    wtpage_options options = with_images();
    expect_bodies(k_hostile, &options);
}

// Without an image address: the caption and the alt text, no <img>; an inline image with neither
// leaves nothing, not even an empty paragraph.
const body_case k_without_images[] = {
    {"thumb with alt", "[[File:A.jpg|thumb|alt=Alt|Cap]]",
     "<figure class=\"mw-default-size\" typeof=\"mw:File/Thumb\"><a href=\"/wiki/File:A.jpg\" "
     "class=\"mw-file-description\"><span class=\"mw-file-element mw-broken-media\">Alt</span></a>"
     "<figcaption>Cap</figcaption></figure>\n"},
    {"thumb without alt: the caption only", "[[File:A.jpg|thumb|200px|Cap [[Link]]]] text",
     "<figure typeof=\"mw:File/Thumb\"><figcaption>Cap <a href=\"/wiki/Link\" "
     "title=\"Link\">Link</a>"
     "</figcaption></figure>\n<p>text</p>\n"},
    {"inline with a caption: its alt text", "a [[File:A.jpg|Cap]] b",
     "<p>a <span class=\"mw-default-size\" typeof=\"mw:File\"><a href=\"/wiki/File:A.jpg\" "
     "class=\"mw-file-description\"><span class=\"mw-file-element mw-broken-media\">Cap</span></a>"
     "</span> b</p>\n"},
    {"inline with nothing to show", "[[File:A.png]]\n[[File:B.png|20px]] y", "<p>y</p>\n"},
    {"block mid-line: the rest of the line is no indented text", "a [[File:A.jpg|thumb|c]]  b",
     "<p>a </p>\n<figure class=\"mw-default-size\" typeof=\"mw:File/Thumb\"><figcaption>c"
     "</figcaption></figure>\n<p>b</p>\n"},
    {"unclosed file link is text", "[[File:A.jpg|thumb|c", "<p>[[File:A.jpg|thumb|c</p>\n"},
};

TEST(Figures, WithoutAnImageAddress) { expect_bodies(k_without_images); }

TEST(Figures, CaptionsRenderAsThePageWithNotesInPageOrder) {
    rendered r = render(
        "a<ref>one</ref>\n[[File:A.jpg|thumb|''It'' [[Link|l]]<ref>two</ref> "
        "[[File:Flag.png|20px|alt=flag]]]]\nb<ref>three</ref>\n<references/>");
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(
        r.body,
        "<p>a<sup id=\"cite_ref-1\" class=\"reference\"><a "
        "href=\"#cite_note-1\">[1]</a></sup></p>\n<figure class=\"mw-default-size\" "
        "typeof=\"mw:File/Thumb\"><figcaption>"
        "<i>It</i> <a href=\"/wiki/Link\" title=\"Link\">l</a><sup id=\"cite_ref-2\" "
        "class=\"reference\"><a href=\"#cite_note-2\">[2]</a></sup> <span typeof=\"mw:File\"><a "
        "href=\"/wiki/File:Flag.png\" class=\"mw-file-description\"><span "
        "class=\"mw-file-element mw-broken-media\">flag</span></a></span></figcaption>"
        "</figure>\n<p>b<sup id=\"cite_ref-3\" class=\"reference\"><a "
        "href=\"#cite_note-3\">[3]</a></sup></p>\n"
        "<div class=\"mw-references-wrap\"><ol class=\"references\">\n<li id=\"cite_note-1\"><span "
        "class=\"mw-cite-backlink\"><a href=\"#cite_ref-1\">\u2191</a></span> <span "
        "class=\"reference-text\">one</span>\n</li>\n<li id=\"cite_note-2\"><span "
        "class=\"mw-cite-backlink\"><a href=\"#cite_ref-2\">\u2191</a></span> <span "
        "class=\"reference-text\">two</span>\n</li>\n<li id=\"cite_note-3\"><span "
        "class=\"mw-cite-backlink\"><a href=\"#cite_ref-3\">\u2191</a></span> <span "
        "class=\"reference-text\">three</span>\n</li>\n</ol></div>\n");
    // The caption's links are the page's; the images' own links to their files are not.
    json links = json::parse(r.metadata)["links"];
    EXPECT_EQ(links, json::parse(R"([{"target":"Link","text":"l"}])"));
}

TEST(Figures, InlineCaptionsAndLinkTargetsAreThePagesLinks) {
    wtpage_options options = with_images();
    rendered r = render("[[File:A.jpg|link=Target|See [[Other]]]]", &options);
    ASSERT_TRUE(r.ok);
    json links = json::parse(r.metadata)["links"];
    EXPECT_EQ(links, json::parse(R"([{"target":"Target","text":""},
                                     {"target":"Other","text":"Other"}])"));
}

TEST(Figures, FilesNestTwoDeepAtMost) {
    // A file in a caption shows; one in that one's caption goes (each byte is read a bounded
    // number of times however deep a page nests them).
    rendered r = render("[[File:A.jpg|thumb|a [[File:B.jpg|alt=b|x [[File:C.jpg|alt=c]] y]] z]]");
    ASSERT_TRUE(r.ok);
    EXPECT_NE(r.body.find("mw-broken-media\">b</span>"), std::string::npos) << r.body;
    EXPECT_EQ(r.body.find(">c<"), std::string::npos) << r.body;
    EXPECT_NE(r.body.find("<figcaption>a <span"), std::string::npos) << r.body;
}

const body_case k_galleries[] = {
    {"lines with and without the namespace, captions rendered, another namespace skipped",
     "<gallery widths=100px caption=\"''Cats''\">\nFile:A.jpg|First [[a]]\n\nB.jpg\n"
     "Category:X|no\nImage:C.jpg|alt=Alt|Third\n</gallery>",
     "<ul class=\"gallery mw-gallery-traditional\"><li class=\"gallerycaption\"><i>Cats</i></li>"
     "<li class=\"gallerybox\"><figure typeof=\"mw:File/Thumb\"><a href=\"/wiki/File:A.jpg\" "
     "class=\"mw-file-description\"><img src=\"/img/A.jpg\" alt=\"\" width=\"100\" "
     "class=\"mw-file-element\"></a><figcaption>First <a href=\"/wiki/A\" "
     "title=\"A\">a</a></figcaption>"
     "</figure></li><li class=\"gallerybox\"><figure typeof=\"mw:File/Thumb\"><a "
     "href=\"/wiki/File:B.jpg\" class=\"mw-file-description\"><img src=\"/img/B.jpg\" alt=\"\" "
     "width=\"100\" class=\"mw-file-element\"></a></figure></li><li class=\"gallerybox\"><figure "
     "typeof=\"mw:File/Thumb\"><a href=\"/wiki/File:C.jpg\" class=\"mw-file-description\"><img "
     "src=\"/img/C.jpg\" alt=\"Alt\" width=\"100\" class=\"mw-file-element\"></a><figcaption>Third"
     "</figcaption></figure></li></ul>\n"},
    {"modes and classes", "<gallery mode=packed-hover class=\"big x\">\nA.jpg|a\n</gallery>",
     "<ul class=\"gallery mw-gallery-packed-hover big x\"><li class=\"gallerybox\"><figure "
     "class=\"mw-default-size\" typeof=\"mw:File/Thumb\"><a href=\"/wiki/File:A.jpg\" "
     "class=\"mw-file-description\"><img src=\"/img/A.jpg\" alt=\"\" class=\"mw-file-element\">"
     "</a><figcaption>a</figcaption></figure></li></ul>\n"},
    {"a gallery in a gallery is no second list; an unclosed one leaves its lines",
     "<gallery>\nA.jpg|a <gallery>\n</gallery>\n<gallery>\nB.jpg|b",
     "<ul class=\"gallery mw-gallery-traditional\"><li class=\"gallerybox\"><figure "
     "class=\"mw-default-size\" typeof=\"mw:File/Thumb\"><a href=\"/wiki/File:A.jpg\" "
     "class=\"mw-file-description\"><img src=\"/img/A.jpg\" alt=\"\" class=\"mw-file-element\">"
     "</a><figcaption>a</figcaption></figure></li></ul>\n<p>B.jpg|b</p>\n"},
    {"an image map keeps its image and caption, not its map",
     "<imagemap>\nFile:Map.png|thumb|The map\nrect 0 0 10 10 [[Elsewhere]]\ndesc none\n"
     "</imagemap>",
     "<figure class=\"mw-default-size\" typeof=\"mw:File/Thumb\"><a href=\"/wiki/File:Map.png\" "
     "class=\"mw-file-description\"><img src=\"/img/Map.png\" alt=\"\" class=\"mw-file-element\">"
     "</a><figcaption>The map</figcaption></figure>\n"},
};

TEST(Figures, GalleriesAndImageMaps) {
    wtpage_options options = with_images();
    expect_bodies(k_galleries, &options);
    // Notes in a gallery's captions number where they stand.
    rendered r = render("<gallery>\nA.jpg|a<ref>n</ref>\n</gallery>\nb<ref>m</ref>");
    ASSERT_TRUE(r.ok);
    EXPECT_NE(r.body.find("a<sup id=\"cite_ref-1\" class=\"reference\"><a href=\"#cite_note-1\""),
              std::string::npos)
        << r.body;
    EXPECT_NE(r.body.find("b<sup id=\"cite_ref-2\" class=\"reference\"><a href=\"#cite_note-2\""),
              std::string::npos)
        << r.body;
}

TEST(Figures, ImageAddressPatterns) {
    struct pattern_case {
        const char *pattern;
        const char *name;
        const char *src;
    };
    // {md5} over names whose stored form is 5, 55, 56, 64 and 119 bytes: the digest's padding
    // takes one block or two.
    const std::string x51 = std::string(51, 'X') + ".png", x52 = std::string(52, 'X') + ".png",
                      x60 = std::string(60, 'X') + ".png", x115 = std::string(115, 'X') + ".png";
    const pattern_case cases[] = {
        {"https://up.example/a&b/{path}", "Big cat.jpg",
         "https://up.example/a&amp;b/5/5d/Big_cat.jpg"},
        {"/i/{md5}/{name}", "a.jpg", "/i/67747b83cbf494375b673b06a4ba5c42/A.jpg"},
        {"/{md5}", x51.c_str(), "/ce2897967b7ea393e120ba9c343120ea"},
        {"/{md5}", x52.c_str(), "/690026ecd8504e282888c12d575b4aa0"},
        {"/{md5}", x60.c_str(), "/9d0de36b28d3289370323cac8a2ee5c3"},
        {"/{md5}", x115.c_str(), "/ca90c03c1e0c483190838448f6618c45"},
        {"/i/{name}", "caf\xc3\xa9 (1).jpg", "/i/Caf%C3%A9_(1).jpg"},
    };
    for (const pattern_case &c : cases) {
        SCOPED_TRACE(c.pattern);
        wtpage_options options = with_images(c.pattern);
        rendered r = render(std::string("[[File:") + c.name + "]]", &options);
        ASSERT_TRUE(r.ok) << r.error.message;
        EXPECT_NE(r.body.find(std::string("src=\"") + c.src + "\""), std::string::npos) << r.body;
    }
}

TEST(Figures, PlainTextKeepsCaptions) {
    wtpage_options options = with_images();
    options.format = WTPAGE_FORMAT_TEXT;
    rendered r = render(
        "a\n[[File:A.jpg|thumb|alt=Alt|The ''cap'']]\nb [[File:I.png|icon]] c\n"
        "<gallery>\nB.jpg|Gallery cap\n</gallery>",
        &options);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.body, "a\n\nThe cap\n\nb  c\n\n- Gallery cap\n");
    options.image_url = nullptr;
    rendered without = render("[[File:A.jpg|thumb|alt=Alt|The cap]]", &options);
    EXPECT_EQ(without.body, "The cap\n");
}

TEST(Figures, DropFilesRemovesThemButKeepsCaptionLinks) {
    wtpage_options options;
    wtpage_options_init(&options, sizeof options);
    options.flags = WTPAGE_DROP_FILES;
    const body_case cases[] = {
        {"file removed", "[[File:A.jpg|thumb|200px|Cap [[Link]]]] text", "<p>text</p>\n"},
        {"image and German names", "[[Image:A.png]][[Datei:B.png|mini|x]][[bild:C.png]]y",
         "<p>y</p>\n"},
        {"gallery and image map",
         "<gallery>\nA.jpg|x\n</gallery>\n<imagemap>\nB.jpg|y\n"
         "</imagemap>tail",
         "<p>tail</p>\n"},
    };
    expect_bodies(cases, &options);
    rendered r = render("[[File:A.jpg|thumb|Cap [[Link]]]]", &options);
    EXPECT_NE(r.metadata.find("{\"target\":\"Link\",\"text\":\"Link\"}"), std::string::npos);
}

}  // namespace
}  // namespace wt_page_test
