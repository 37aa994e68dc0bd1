// Template names as the wiki resolves them, redirect targets, and the lookup over a source:
// redirects followed, loops and long chains cut, modules and subpages found in a folder.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "template_dir.h"
#include "template_names.h"
#include "template_store.h"

namespace {

using namespace wtcore_tool;

// Tests how a template's name leads to its text, from the name alone up to files on disk. The
// first tests resolve names into a namespace and title and read the targets of redirects. The
// lookup tests then put a TemplateLookup over a reader: MapReader serves pages from memory and
// counts fetches, and a temporary folder serves real files through the callbacks. In both,
// begin_page comes before the first lookup, and the lookup keeps the errors it met while following
// redirects.
struct NameCase {
    const char *name;
    int64_t default_ns;
    bool valid;
    int64_t ns;
    const char *title;
};

TEST(TemplateNames, ResolveAsTheWikiDoes) {
    // The default namespace applies when a name has no known prefix: "foo bar" becomes 10 and "Foo
    // bar", while a leading colon, as in ":Main page", means namespace 0. For invalid names the
    // last two columns are not read.
    const NameCase cases[] = {
        {"foo bar", 10, true, 10, "Foo bar"},
        {"foo_bar", 10, true, 10, "Foo bar"},
        {"  foo   _ bar  ", 10, true, 10, "Foo bar"},
        {"Template:Foo", 10, true, 10, "Foo"},
        {"template : foo", 10, true, 10, "Foo"},
        {"TEMPLATE_:_foo", 10, true, 10, "Foo"},
        {"Vorlage:Foo", 10, true, 10, "Foo"},
        {"Module:Citation/CS1/Configuration", 10, true, 828, "Citation/CS1/Configuration"},
        {"citation/CS1", 828, true, 828, "Citation/CS1"},
        {":Main page", 10, true, 0, "Main page"},
        {":Template:Foo", 0, true, 10, "Foo"},
        {"User:Ada", 10, true, 2, "Ada"},
        // Not a namespace: the colon is part of the title.
        {"Foo: bar", 10, true, 10, "Foo: bar"},
        {"foo#section", 10, true, 10, "Foo"},
        // The first letter upper-case beyond ASCII; letters without a case stay.
        {"élan", 10, true, 10, "Élan"},
        {"ωmega", 10, true, 10, "Ωmega"},
        {"жук", 10, true, 10, "Жук"},
        {"日本", 10, true, 10, "日本"},
        {"1st", 10, true, 10, "1st"},
        // Names of no page.
        {"", 10, false, 0, ""},
        {"   ", 10, false, 0, ""},
        {"Template:", 10, false, 0, ""},
        {"a|b", 10, false, 0, ""},
        {"a[b]", 10, false, 0, ""},
        {"a{b}", 10, false, 0, ""},
        {"a<b>", 10, false, 0, ""},
        {"#section", 10, false, 0, ""},
        {"bad\x01", 10, false, 0, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        auto resolved = resolve_name(c.name, c.default_ns);
        // This must stop the test on a mismatch, since the lines below read the resolved value.
        ASSERT_EQ(resolved.has_value(), c.valid);
        if (!c.valid) continue;
        EXPECT_EQ(resolved->ns, c.ns);
        EXPECT_EQ(resolved->title, c.title);
    }
    // A wiki's own namespace names, from its siteinfo, count as prefixes too.
    NamespaceNames names = {{10, "Plantilla"}, {828, "Módulo"}};
    // The wiki's own names match without regard to the case of the first letter, as "plantilla"
    // does here.
    EXPECT_EQ(resolve_name("plantilla:Foo", 10, &names), (PageName{10, "Foo"}));
    EXPECT_EQ(resolve_name("Módulo:Bar", 10, &names), (PageName{828, "Bar"}));
    // Going back to a full title uses the English names, and namespace 0 gets no prefix.
    EXPECT_EQ(full_title({10, "Foo"}), "Template:Foo");
    EXPECT_EQ(full_title({828, "Foo"}), "Module:Foo");
    EXPECT_EQ(full_title({0, "Foo"}), "Foo");
}

TEST(TemplateNames, RedirectTargets) {
    // The target is the link's text up to a bar: a label is dropped, but a "#part" stays, and so
    // does a prefix in another language.
    const std::pair<const char *, const char *> cases[] = {
        {"#REDIRECT [[Template:New]]", "Template:New"},
        {"  #redirect[[New|label]]", "New"},
        {"#Redirect: [[New#part]] trailing", "New#part"},
        {"#WEITERLEITUNG [[Vorlage:Neu]]", "Vorlage:Neu"},
        {"#REDIRECT\n[[New]]", "New"},
    };
    for (const auto &[text, target] : cases) {
        SCOPED_TRACE(text);
        auto got = redirect_target(text);
        ASSERT_TRUE(got.has_value());
        EXPECT_EQ(*got, target);
    }
    // These fail, in order, for text before the "#", no link, a link left open, a blank target, a
    // word that is no redirect word, and a line break in the target.
    for (const char *text : {"text #REDIRECT [[New]]", "#REDIRECT New", "#REDIRECT [[New",
                             "#REDIRECT [[ ]]", "#REDIRECTS [[New]]x", "#REDIRECT [[a\nb]]"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(redirect_target(text).has_value());
    }
}

// A source in memory, counting its fetches.
class MapReader : public TemplateReader {
  public:
    explicit MapReader(std::map<std::string, std::string> pages) : pages_(std::move(pages)) {}
    // False with error left empty means that there is no such page; false with an error set means
    // that the source itself failed.
    bool fetch(const PageName &name, StoredPage &page, std::string &error) override {
        // Counted before the search, so pages that are not found count as fetches too.
        ++fetches;
        // This one title stands for a source that cannot be read.
        if (name.title == "Broken") {
            error = "cannot read templates from 'store': disk I/O error";
            return false;
        }
        // The map is keyed by full titles in resolved form, such as "Template:Loop a", so its keys
        // must be spelled that way.
        auto it = pages_.find(full_title(name));
        if (it == pages_.end()) return false;
        page.text = it->second;
        // The reader itself works out the redirect and hands it over with the text.
        page.redirect = redirect_target(page.text);
        return true;
    }
    int fetches = 0;

  private:
    std::map<std::string, std::string> pages_;
};

TEST(TemplateLookup, RedirectsFollowedLoopsAndLongChainsCut) {
    // Older points to "old" without a prefix, so it reaches New in two hops by way of
    // Template:Old. Loop b names its target with an underscore, which must be seen as the same
    // page as "Loop a".
    std::map<std::string, std::string> pages = {
        {"Template:New", "new text"},
        {"Template:Old", "#REDIRECT [[Template:New]]"},
        {"Template:Older", "#redirect [[old]]"},
        {"Template:Loop a", "#REDIRECT [[Template:Loop b]]"},
        {"Template:Loop b", "#REDIRECT [[Template:Loop_a]]"},
        {"Template:Self", "#REDIRECT [[Template:Self]]"},
        {"Template:Dangling", "#REDIRECT [[Template:Nowhere]]"},
    };
    // A chain one hop longer than allowed, and one exactly as long.
    for (int i = 0; i <= TemplateLookup::k_most_redirects + 1; ++i)
        pages["Template:Chain" + std::to_string(i)] =
            i == TemplateLookup::k_most_redirects + 1
                ? "end"
                : "#REDIRECT [[Template:Chain" + std::to_string(i + 1) + "]]";
    auto reader = std::make_unique<MapReader>(pages);
    // The pointer is taken before the reader moves into the lookup, and is valid as long as the
    // lookup lives.
    MapReader *counted = reader.get();
    TemplateLookup lookup(std::move(reader));
    lookup.begin_page();
    // The found text is copied, and a null result becomes "<missing>", so that both can be
    // compared as strings.
    auto text = [&](const char *name, bool follow = true) {
        const std::string *found = lookup.find(name, k_template_namespace, follow);
        return found ? *found : std::string("<missing>");
    };
    EXPECT_EQ(text("old"), "new text");
    EXPECT_EQ(text("Older"), "new text");
    // Without following, the redirect page's own text comes back.
    EXPECT_EQ(text("Old", false), "#REDIRECT [[Template:New]]");
    // A redirect to a page that does not exist is simply missing and adds no error, unlike a loop.
    EXPECT_EQ(text("Dangling"), "<missing>");
    EXPECT_TRUE(lookup.errors().empty());
    EXPECT_EQ(text("Chain1"), "end");  // k_most_redirects hops
    EXPECT_TRUE(lookup.errors().empty());
    EXPECT_EQ(text("Loop a"), "<missing>");
    EXPECT_EQ(text("Loop a"), "<missing>");  // reported once
    EXPECT_EQ(text("Self"), "<missing>");
    // The pages run from Chain0 to the one numbered k_most_redirects + 1, which holds "end", so
    // this start needs one hop more than the limit.
    EXPECT_EQ(text("Chain0"), "<missing>");
    // Errors are listed in the order they were met and name the page that was asked for, not the
    // one where the chain was cut.
    EXPECT_EQ(lookup.errors(),
              (std::vector<std::string>{"template redirect loop: Template:Loop a",
                                        "template redirect loop: Template:Self",
                                        "template redirects chained too far: Template:Chain0"}));
    // Each page is fetched once, however often it is asked for.
    const int fetches = counted->fetches;
    // Old and New were both fetched earlier, so the count must not move.
    EXPECT_EQ(text("Old"), "new text");
    EXPECT_EQ(counted->fetches, fetches);
    // Starting a page clears the errors of the one before.
    lookup.begin_page();
    EXPECT_TRUE(lookup.errors().empty());
    // A source that fails says so, and stays failed.
    EXPECT_EQ(text("Broken"), "<missing>");
    // A failing source is reported through failure(), apart from the list of redirect errors.
    EXPECT_EQ(lookup.failure(), "cannot read templates from 'store': disk I/O error");
    EXPECT_EQ(text("Fresh"), "<missing>");
    EXPECT_FALSE(lookup.failure().empty());
}

TEST(TemplateLookup, FolderServesModulesAndSubpagesWithinIt) {
    char dir[] = "/tmp/wt-template-dir-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string base = dir;
    auto write = [&](const std::string &name, const std::string &text) {
        std::ofstream(base + "/" + name) << text;
    };
    // A title's slash is written %2F in a file name, as a real one would mean a folder, and the
    // percent sign itself is written %25.
    write("Module:Citation%2FCS1%2FConfiguration.lua", "return {}");
    // Asked for as "Lower" below: the name's first letter is raised, yet this lower-case file must
    // still be found.
    write("Module:lower.lua", "return 'lower'");
    write("Convert.wiki", "template");
    write("Trailing.wiki", "line\n\n  text \t\n\n");
    // The .lua ending alone makes no module; without the "Module:" prefix the lookup for
    // Module:Convert finds nothing.
    write("Convert.lua", "not a module");
    write("Sub%2FPage.wiki", "subpage");
    write("100%25.wiki", "percent");
    // The leading colon puts the file in the main namespace; without it the name would belong to a
    // template, as with Convert.wiki.
    write(":7%25 Solution.wiki", "article");
    write("Help:Table of contents.wiki", "help");
    write("Special:Search.wiki", "never read");
    mkdir((base + "/Module:Nested").c_str(), 0700);
    write("Module:Nested/Inner.lua", "nested");
    std::string error;
    auto source = open_template_dir(base, error);
    ASSERT_TRUE(source) << error;
    TemplateLookup lookup(source->open_reader(error));
    lookup.begin_page();
    // The callbacks are called as C code would call them: the lookup as an opaque pointer, a name
    // with its length, and a pointer and length for the text, which is copied at once.
    auto module = [&](const char *name) {
        const char *text = nullptr;
        size_t length = 0;
        return TemplateLookup::module_callback(&lookup, name, std::strlen(name), &text, &length)
                   ? std::string(text, length)
                   : std::string("<missing>");
    };
    auto templ = [&](const char *name) {
        const char *text = nullptr;
        size_t length = 0;
        return TemplateLookup::template_callback(&lookup, name, std::strlen(name), &text, &length)
                   ? std::string(text, length)
                   : std::string("<missing>");
    };
    EXPECT_EQ(module("Citation/CS1/Configuration"), "return {}");
    EXPECT_EQ(module("citation/CS1/Configuration"), "return {}");
    EXPECT_EQ(module("Lower"), "return 'lower'");
    EXPECT_EQ(module("Convert"), "<missing>");
    EXPECT_EQ(module("Nested/Inner"), "<missing>");  // only files directly inside DIR
    // The name must not lead out of the folder; the template lookup below is held to the same.
    EXPECT_EQ(module("../Convert"), "<missing>");
    EXPECT_EQ(templ("Convert"), "template");
    EXPECT_EQ(templ("Trailing"), "line\n\n  text");  // saved as a wiki saves: no trailing space
    // A prefix in the name overrides the callback's own namespace, so the template callback serves
    // a module's source too.
    EXPECT_EQ(templ("Module:Citation/CS1/Configuration"), "return {}");
    EXPECT_EQ(templ("Sub/Page"), "subpage");
    EXPECT_EQ(templ("100%"), "percent");
    EXPECT_EQ(templ("../Convert"), "<missing>");
    // Pages of any namespace, by their full titles; an escaped name may keep its spaces. They
    // exist for red links, special pages by the wiki's list and never by a file.
    EXPECT_EQ(templ(":7% Solution"), "article");
    EXPECT_EQ(templ("help:Table_of contents"), "help");
    auto exists = [&](const char *title) {
        return TemplateLookup::page_exists_callback(&lookup, title, std::strlen(title));
    };
    EXPECT_EQ(exists("7% Solution"), 1);
    EXPECT_EQ(exists("Help:Table of contents"), 1);
    EXPECT_EQ(exists("Convert"), 0);  // Template:Convert, not a main-namespace page
    EXPECT_EQ(exists("Template:Convert"), 1);
    // This would hold without the file written above, since the list of special pages decides.
    EXPECT_EQ(exists("Special:Search"), 1);
    EXPECT_EQ(exists("special : recent_changes"), 1);
    // What follows the slash is not checked: the special page's own name settles it.
    EXPECT_EQ(exists("Special:Contributions/Someone"), 1);
    EXPECT_EQ(exists("Special:No such page"), 0);
    // The quotes suffice because base comes from the fixed pattern above, which holds no quote.
    std::string cleanup = "rm -rf '" + base + "'";
    EXPECT_EQ(std::system(cleanup.c_str()), 0);
}

}  // namespace
