// Template sources opened once and rendered through from a host: folders, saved stores and
// exports give the same pages; a source that is missing, corrupt or locked is an error, never a
// crash; threads share one source.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>
#include <wtdump.h>
#include <wtpage.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Exercises template sources the way a host uses them: open a path, render pages through the
// handle, close it. Sources writes the same template and module as a folder, an export and a saved
// store, Opened holds one open handle, and render turns a page or its error into one string to
// compare. The tests then cover the kinds of source, the host's options, bad and locked sources,
// and many threads on one handle. This page uses both the template and the module, so one render
// reads both.
constexpr const char *k_page = "{{Greet|you}} {{#invoke:Hello|hi|Ada}}";
// The function returns wikitext, so the <i> in the expected pages shows that a module's output is
// parsed again. The capitalised "Hi" occurs once, which lets Sources swap it for its greeting.
constexpr const char *k_module =
    "local p = {}\nfunction p.hi(frame) return \"''Hi'' \" .. frame.args[1] end\nreturn p\n";

void write_file(const fs::path &path, const std::string &text) {
    // The stream is a temporary, closed at the end of this statement, so the file is complete
    // before anything opens it. Binary mode keeps the bytes as given.
    std::ofstream(path, std::ios::binary) << text;
}

// The title and text go in without XML escaping, so callers must pass text free of "<" and "&".
std::string page_xml(const std::string &title, int ns, const std::string &text) {
    return "<page><title>" + title + "</title><ns>" + std::to_string(ns) + "</ns><revision><text>" +
           text + "</text></revision></page>\n";
}

// One folder of sources per test: a folder, an export and a store saved from it, all with the
// same Template:Greet and Module:Hello (`greeting` tells sources apart).
struct Sources {
    fs::path root, folder, export_xml, store;

    explicit Sources(const std::string &greeting = "Hello") {
        // mkdtemp overwrites the X characters in place, so the pattern must be a writable array
        // and not a pointer to a literal.
        char pattern[] = "/tmp/wtdump-templates-XXXXXX";
        root = mkdtemp(pattern);
        folder = root / "folder";
        fs::create_directory(folder);
        const std::string greet = greeting + " {{{1}}}!";
        std::string module = k_module;
        // With the greeting "Howdy" the module returns "''Howdy'' Ada" for the argument Ada, so
        // the template and the module both tell which source was read.
        module.replace(module.find("Hi"), 2, greeting);
        // In the folder a bare file name is a template, while the module carries its namespace in
        // the name.
        write_file(folder / "Greet.wiki", greet);
        write_file(folder / "Module:Hello.lua", module);
        export_xml = root / "export.xml";
        // The namespace numbers must match the titles' prefixes: 10 for Template and 828 for
        // Module.
        write_file(export_xml, "<mediawiki>\n" + page_xml("Template:Greet", 10, greet) +
                                   page_xml("Module:Hello", 828, module) + "</mediawiki>\n");
        // The store is made by running a dump job over the export, so the export has to be on disk
        // first. The job holds plain pointers into the two path members, which stay unchanged
        // during the run.
        store = root / "wiki.db";
        wtdump_job job;
        wtdump_job_init(&job, sizeof job);
        job.input = export_xml.c_str();
        job.save_templates = store.c_str();
        job.flags = WTDUMP_QUIET;
        EXPECT_EQ(wtdump_run(&job, nullptr, 0), 0);
    }
    // An Opened declared after its Sources is destroyed before it, so the handle is closed while
    // the files still exist.
    ~Sources() { fs::remove_all(root); }
};

struct Opened {
    wtdump_templates *templates = nullptr;
    std::string error;
    Opened(const fs::path &path, int kind, unsigned readers = 0) {
        // Starting empty keeps error a valid string even if nothing is written into the buffer.
        char message[512] = "";
        templates = wtdump_templates_open(path.c_str(), kind, readers, message, sizeof message);
        error = message;
    }
    // This also runs after a failed open, with a null handle, as in the test of bad sources.
    ~Opened() { wtdump_templates_close(templates); }
};

// The page's HTML, or "error N: message".
std::string render(wtdump_templates *templates, const std::string &text,
                   const wtpage_options *options = nullptr) {
    wtpage_error error{};
    wtpage_result *result =
        wtdump_templates_render(templates, text.data(), text.size(), options, &error);
    if (result == nullptr) return "error " + std::to_string(error.code) + ": " + error.message;
    // The body is copied by its length before the result that owns it is freed.
    std::string body(result->body, result->body_length);
    wtpage_free(result);
    return body;
}

TEST(TemplateSources, EveryKindRendersTemplatesAndModulesAlike) {
    Sources sources;
    // Greet with "you" gives "Hello you!", and the module's "''Hello'' Ada" becomes the italic
    // part.
    const std::string expected = "<p>Hello you! <i>Hello</i> Ada</p>\n";
    // kind is what the host asks for and read_as what the handle must report: a folder or a store
    // left to detection reports the saved kind, an export its own.
    struct Case {
        const char *name;
        fs::path path;
        int kind, read_as;
    } cases[] = {
        {"folder", sources.folder, WTDUMP_TEMPLATES_DETECT, WTDUMP_TEMPLATES_SAVED},
        {"folder as saved", sources.folder, WTDUMP_TEMPLATES_SAVED, WTDUMP_TEMPLATES_SAVED},
        {"store", sources.store, WTDUMP_TEMPLATES_DETECT, WTDUMP_TEMPLATES_SAVED},
        {"store as saved", sources.store, WTDUMP_TEMPLATES_SAVED, WTDUMP_TEMPLATES_SAVED},
        {"export", sources.export_xml, WTDUMP_TEMPLATES_DETECT, WTDUMP_TEMPLATES_EXPORT},
        {"export as export", sources.export_xml, WTDUMP_TEMPLATES_EXPORT, WTDUMP_TEMPLATES_EXPORT},
    };
    for (const auto &c : cases) {
        Opened opened(c.path, c.kind);
        ASSERT_NE(opened.templates, nullptr) << c.name << ": " << opened.error;
        EXPECT_EQ(wtdump_templates_kind(opened.templates), c.read_as) << c.name;
        EXPECT_EQ(render(opened.templates, k_page), expected) << c.name;
        // Reused: the second page borrows the reader the first gave back.
        EXPECT_EQ(render(opened.templates, k_page), expected) << c.name;
    }
}

TEST(TemplateSources, TheHostsOptionsHoldAndTheMetadataReportsTheExpansion) {
    Sources sources;
    Opened opened(sources.store, WTDUMP_TEMPLATES_DETECT);
    ASSERT_NE(opened.templates, nullptr) << opened.error;
    wtpage_options options;
    wtpage_options_init(&options, sizeof options);
    // With this flag the result is expanded wikitext and not HTML: PAGENAME takes the title set
    // below, and the missing template is left as a link to its page.
    options.flags = WTPAGE_EXPAND_ONLY;
    options.title = "Ada Lovelace";
    EXPECT_EQ(render(opened.templates, "{{Greet|{{PAGENAME}}}} {{Missing}}", &options),
              "Hello Ada Lovelace! [[:Template:Missing]]");
    // This assignment replaces the flags, so the page is rendered in full again; the title stays
    // set.
    options.flags = WTPAGE_MARK_MISSING_TEMPLATES;
    // The module has no function called "nothing", so the page must still render while its
    // metadata names the failed call.
    const std::string text = "{{Greet|x}}{{#invoke:Hello|nothing}}";
    wtpage_error error{};
    wtpage_result *result =
        wtdump_templates_render(opened.templates, text.data(), text.size(), &options, &error);
    ASSERT_NE(result, nullptr) << error.message;
    const std::string metadata(result->metadata, result->metadata_length);
    wtpage_free(result);
    // The comma in the sought text matters: without it a count of 10 or 12 would match as well.
    EXPECT_NE(metadata.find("\"expansion\":{\"expanded\":1,"), std::string::npos) << metadata;
    EXPECT_NE(metadata.find("nothing"), std::string::npos) << metadata;  // the script error
    // A host's older, shorter options: the fields it lacks are the defaults.
    wtpage_options short_options;
    // The size passed ends just before template_lookup, like a struct that has neither that field
    // nor those after it.
    wtpage_options_init(&short_options, offsetof(wtpage_options, template_lookup));
    short_options.format = WTPAGE_FORMAT_TEXT;
    EXPECT_EQ(render(opened.templates, "{{Greet|''x''}}", &short_options), "Hello x!\n");
    wtpage_options larger = options;
    // Apart from the size these options are the valid ones used above, so the size alone causes
    // the refusal.
    larger.size = sizeof larger + 8;
    EXPECT_EQ(render(opened.templates, "x", &larger), "error 2: options of an unknown size");
}

TEST(TemplateSources, EachSourceRunsItsOwnModules) {
    // Two sources in one process with a module of the same name: each page sees its own.
    Sources hello("Hello"), howdy("Howdy");
    Opened first(hello.folder, WTDUMP_TEMPLATES_DETECT),
        second(howdy.store, WTDUMP_TEMPLATES_DETECT);
    ASSERT_NE(first.templates, nullptr) << first.error;
    ASSERT_NE(second.templates, nullptr) << second.error;
    EXPECT_EQ(render(first.templates, k_page), "<p>Hello you! <i>Hello</i> Ada</p>\n");
    EXPECT_EQ(render(second.templates, k_page), "<p>Howdy you! <i>Howdy</i> Ada</p>\n");
    // The first source is rendered again after the second has run its own Hello, which would show
    // a module kept by name across sources.
    EXPECT_EQ(render(first.templates, k_page), "<p>Hello you! <i>Hello</i> Ada</p>\n");
}

TEST(TemplateSources, BadSourcesAreErrorsWithTheirReason) {
    Sources sources;
    // The length of 16 takes in the zero byte that ends SQLite's file header; built from the
    // literal alone the string would stop before it. The file thus begins like a database and then
    // holds nothing usable.
    write_file(sources.root / "garbage.db", std::string("SQLite format 3\0", 16) + "garbage");
    write_file(sources.root / "text.db", "not a store at all");
    write_file(sources.root / "broken.xml", "<mediawiki><page><title>Template:A</tit");
    struct Case {
        const char *name;
        fs::path path;
        int kind;
        const char *reason;
    } cases[] = {
        {"missing", sources.root / "none.db", WTDUMP_TEMPLATES_DETECT, "No such file"},
        {"corrupt store", sources.root / "garbage.db", WTDUMP_TEMPLATES_DETECT, "not a database"},
        {"not a store", sources.root / "text.db", WTDUMP_TEMPLATES_SAVED, "not a database"},
        {"broken export", sources.root / "broken.xml", WTDUMP_TEMPLATES_DETECT, "broken.xml"},
        {"an export as a store", sources.export_xml, WTDUMP_TEMPLATES_SAVED, "not a database"},
        {"unknown kind", sources.store, 7, "unknown kind"},
        {"no path", "", WTDUMP_TEMPLATES_DETECT, "no path"},
    };
    for (const auto &c : cases) {
        Opened opened(c.path, c.kind);
        EXPECT_EQ(opened.templates, nullptr) << c.name;
        // The reason is sought anywhere in the message, so the wording around it may change.
        EXPECT_NE(opened.error.find(c.reason), std::string::npos) << c.name << ": " << opened.error;
    }
    EXPECT_EQ(render(nullptr, "x"), "error 1: no template source");
    EXPECT_EQ(wtdump_templates_kind(nullptr), -1);
}

TEST(TemplateSources, ALockedStoreFailsThePageAndThenRecovers) {
    Sources sources;
    // The source is opened before the lock is taken, so that the failure comes from rendering the
    // page and not from opening.
    Opened opened(sources.store, WTDUMP_TEMPLATES_DETECT);
    ASSERT_NE(opened.templates, nullptr) << opened.error;
    sqlite3 *writer = nullptr;
    ASSERT_EQ(sqlite3_open(sources.store.c_str(), &writer), SQLITE_OK);
    // A second connection holds an exclusive transaction, which keeps the source's reader out
    // until the rollback.
    ASSERT_EQ(sqlite3_exec(writer, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    const std::string locked = render(opened.templates, k_page);
    // rfind with position 0 tests for a prefix. The store's path follows it and differs from run
    // to run, so the word "locked" is looked for separately.
    EXPECT_EQ(locked.rfind("error 100: cannot read templates from '", 0), 0u) << locked;
    EXPECT_NE(locked.find("locked"), std::string::npos) << locked;
    sqlite3_exec(writer, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(writer);
    // The same handle must work again without being reopened: a locked store fails the page, not
    // the source.
    EXPECT_EQ(render(opened.templates, k_page), "<p>Hello you! <i>Hello</i> Ada</p>\n");
}

TEST(TemplateSources, ThreadsShareOneSourceBeyondItsReaders) {
    // An export collected with two readers, rendered from eight threads: the others wait for a
    // reader, and every page comes out whole.
    Sources sources;
    Opened opened(sources.export_xml, WTDUMP_TEMPLATES_EXPORT, 2);
    ASSERT_NE(opened.templates, nullptr) << opened.error;
    std::vector<std::string> texts;
    // Each page carries its own number twice, once through the template and once through the
    // module, so results that were swapped or mixed between threads would not match.
    for (int i = 0; i < 400; ++i)
        texts.push_back("{{Greet|" + std::to_string(i) + "}} {{#invoke:Hello|hi|" +
                        std::to_string(i) + "}}");
    // These point into the strings of texts, so texts must not change from here until the batch is
    // done.
    std::vector<const char *> pointers;
    std::vector<size_t> lengths;
    for (const auto &t : texts) {
        pointers.push_back(t.c_str());
        lengths.push_back(t.size());
    }
    std::vector<wtpage_result *> results(texts.size());
    std::vector<wtpage_error> errors(texts.size());
    // The return value counts the pages that failed: 0 here, and 3 for the call without arrays at
    // the end.
    EXPECT_EQ(
        wtdump_templates_render_batch(opened.templates, pointers.data(), lengths.data(),
                                      texts.size(), nullptr, 8, results.data(), errors.data()),
        0u);
    for (size_t i = 0; i < texts.size(); ++i) {
        ASSERT_NE(results[i], nullptr) << errors[i].message;
        const std::string n = std::to_string(i);
        EXPECT_EQ(std::string(results[i]->body, results[i]->body_length),
                  "<p>Hello " + n + "! <i>Hello</i> " + n + "</p>\n");
        // Each result of the batch belongs to the caller and is freed one by one.
        wtpage_free(results[i]);
    }
    // Single renders from threads of the host's own, at once.
    std::vector<std::thread> threads;
    // The slots exist before the threads start, so each thread writes its own string and the
    // vector does not move.
    std::vector<std::string> got(16);
    for (size_t k = 0; k < got.size(); ++k)
        threads.emplace_back([&, k] {
            // k is captured by value because the loop goes on changing it. The last of the 25
            // pages stays in the slot and is compared after the join, on the test's own thread.
            for (int i = 0; i < 25; ++i) got[k] = render(opened.templates, k_page);
        });
    for (auto &t : threads) t.join();
    for (const auto &g : got) EXPECT_EQ(g, "<p>Hello you! <i>Hello</i> Ada</p>\n");
    EXPECT_EQ(wtdump_templates_render_batch(opened.templates, nullptr, nullptr, 3, nullptr, 1,
                                            nullptr, nullptr),
              3u);
}

}  // namespace
