// Links as a host's knowledge of its pages makes them: missing pages to their edit address,
// missing special pages as they are, the page itself without a link, known pages as before.
#include <set>
#include <string>
#include <vector>

#include "page_support.h"

namespace wt_page_test {
namespace {

// The pages a host has, and every title the library asked about.
struct page_set {
    std::set<std::string> pages;
    std::vector<std::string> asked;
};

int page_exists(void *context, const char *title, size_t length) {
    auto *set = static_cast<page_set *>(context);
    set->asked.emplace_back(title, length);
    return set->pages.count(set->asked.back()) != 0 ? 1 : 0;
}

wtpage_options options_for(page_set *set, const char *title = "Home page") {
    wtpage_options options;
    wtpage_options_init(&options, sizeof options);
    options.title = title;
    options.page_exists = page_exists;
    options.page_exists_context = set;
    return options;
}

const body_case k_red_links[] = {
    {"existing page", "[[Known]]", "<p><a href=\"/wiki/Known\" title=\"Known\">Known</a></p>\n"},
    {"missing page, its fragment dropped", "[[missing  page#Part two|x]]",
     "<p><a href=\"/index.php?title=Missing_page&amp;action=edit&amp;redlink=1\" class=\"new\" "
     "title=\"Missing page (page does not exist)\">x</a></p>\n"},
    {"missing page in a namespace", "[[user talk:foo_bar]]",
     "<p><a href=\"/index.php?title=User_talk:Foo_bar&amp;action=edit&amp;redlink=1\" "
     "class=\"new\" title=\"User talk:Foo bar (page does not exist)\">user talk:foo_bar</a></p>\n"},
    {"title bytes escaped in the address and the title", "[[Cool \"Gator\" & co]]",
     "<p><a href=\"/index.php?title=Cool_%22Gator%22_%26_co&amp;action=edit&amp;redlink=1\" "
     "class=\"new\" title=\"Cool &quot;Gator&quot; &amp; co (page does not exist)\">Cool "
     "&quot;Gator&quot; &amp; co</a></p>\n"},
    {"missing special page keeps its address, less the fragment", "[[Special:Nothing here#a]]",
     "<p><a href=\"/wiki/Special:Nothing_here\" class=\"new\" "
     "title=\"Special:Nothing here (page does not exist)\">Special:Nothing here#a</a></p>\n"},
    {"a media link's missing file leads to the upload page", "[[Media:No such.jpg|x]]",
     "<p><a href=\"/index.php?title=Special:Upload&amp;wpDestFile=No_such.jpg\" class=\"new\" "
     "title=\"No such.jpg\">x</a></p>\n"},
    {"a media link's file that exists", "[[media:known.png]]",
     "<p><a href=\"/wiki/Media:Known.png\" title=\"Media:Known.png\">media:known.png</a></p>\n"},
    {"the page itself", "[[home_page|''me'']]",
     "<p><a class=\"mw-selflink selflink\"><i>me</i></a></p>\n"},
    {"the page itself with a fragment is a link", "[[Home page#Top]]",
     "<p><a href=\"/wiki/Home_page#Top\" title=\"Home page\">Home page#Top</a></p>\n"},
    {"a section of the page", "[[#Top]]", "<p><a href=\"#Top\">#Top</a></p>\n"},
};

TEST(PageExistence, LinksFollowWhatTheHostHas) {
    page_set set{{"Known", "Home page", "File:Known.png"}, {}};
    wtpage_options options = options_for(&set);
    expect_bodies(k_red_links, &options);
}

// The host hears each linked page by the title the wiki shows: spaces, capitals, no fragment;
// never a section of this page, the page itself or a page of another wiki.
TEST(PageExistence, HostIsAskedByTitle) {
    page_set set{{}, {}};
    wtpage_options options = options_for(&set);
    rendered r = render("[[a_b#c]] [[#d]] [[Home page]] [[wikt:word]] [[Category:Cat]]", &options);
    ASSERT_TRUE(r.ok) << r.error.message;
    EXPECT_EQ(set.asked, std::vector<std::string>{"A b"});
}

// Without a callback nothing changes, whatever edit_url says; and a host that has every page
// gets the links it got before, on every document.
TEST(PageExistence, AllKnownIsTodaysOutput) {
    page_set all{{}, {}};
    wtpage_options knows_all = options_for(&all, nullptr);  // no title: no self links to tell apart
    knows_all.page_exists = [](void *, const char *, size_t) { return 1; };
    wtpage_options no_callback;
    wtpage_options_init(&no_callback, sizeof no_callback);
    no_callback.edit_url = "/edit/{title}";
    for (const document &doc : documents()) {
        SCOPED_TRACE(doc.name);
        rendered plain = render(doc.text);
        ASSERT_TRUE(plain.ok);
        rendered unchanged = render(doc.text, &no_callback);
        rendered known = render(doc.text, &knows_all);
        ASSERT_TRUE(unchanged.ok && known.ok);
        EXPECT_EQ(unchanged.body, plain.body);
        EXPECT_EQ(known.body, plain.body);
        EXPECT_EQ(known.metadata, plain.metadata);
    }
}

// Where a missing page leads: the host's pattern, else the wiki's edit address on link_base's
// host. (A title with a dot segment is no link at all.)
TEST(PageExistence, EditAddress) {
    struct edit_case {
        const char *link_base;
        const char *edit_url;
        const char *input;
        const char *href;
    };
    const edit_case cases[] = {
        {"https://w.example:8080/wiki/", nullptr, "[[A]]",
         "https://w.example:8080/index.php?title=A&amp;action=edit&amp;redlink=1"},
        {"/w/", nullptr, "[[A]]", "/index.php?title=A&amp;action=edit&amp;redlink=1"},
        {nullptr, "https://w.example/edit/{title}?new&from={title}", "[[A b]]",
         "https://w.example/edit/A_b?new&amp;from=A_b"},
        {nullptr, "/edit/{title}", "[[a/b]]", "/edit/A/b"},
    };
    for (const edit_case &c : cases) {
        SCOPED_TRACE(c.input);
        page_set set{{}, {}};
        wtpage_options options = options_for(&set);
        options.link_base = c.link_base;
        options.edit_url = c.edit_url;
        rendered r = render(c.input, &options);
        ASSERT_TRUE(r.ok) << r.error.message;
        EXPECT_NE(r.body.find(std::string("<a href=\"") + c.href + "\" class=\"new\""),
                  std::string::npos)
            << r.body;
    }
}

}  // namespace
}  // namespace wt_page_test
