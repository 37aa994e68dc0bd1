// Lua modules run through the page library's invoke hook: frames and arguments, the library
// modules use, the sandbox's hostile cases, and many threads at once.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "wtlua.h"
#include "wtpage.h"

namespace {

const std::map<std::string, std::string> k_templates = {
    {"Echo", "({{{1|}}}{{{x|}}})"},
    {"Wrap", "{{#invoke:Basics|parent}}"},
    {"Args", "{{#invoke:Basics|args|{{{1}}}| b |name= n }}"},
    {"Cite web", "{{#invoke:Basics|fail}}"},
    {":Main text", "main page"},
};

int find_template(void *, const char *name, size_t n, const char **text, size_t *length) {
    auto it = k_templates.find(std::string(name, n));
    if (it == k_templates.end()) return 0;
    *text = it->second.data();
    *length = it->second.size();
    return 1;
}

// How often the module lookup was asked for each module.
std::mutex lookups_lock;
std::map<std::string, int> lookups;

// Modules from tests/lua/modules/NAME.lua, '/' written %2F; read once, kept for the process.
int find_module(void *, const char *name, size_t n, const char **text, size_t *length) {
    static std::mutex lock;
    static std::map<std::string, std::string> cache;
    std::lock_guard<std::mutex> hold(lock);
    std::string key(name, n);
    {
        std::lock_guard<std::mutex> count(lookups_lock);
        ++lookups[key];
    }
    auto it = cache.find(key);
    if (it == cache.end()) {
        std::string file;
        for (char c : key) file += c == '/' ? std::string("%2F") : std::string(1, c);
        std::ifstream in(std::string(WT_LUA_MODULES) + "/" + file + ".lua");
        if (!in) return 0;
        std::stringstream s;
        s << in.rdbuf();
        it = cache.emplace(key, s.str()).first;
    }
    *text = it->second.data();
    *length = it->second.size();
    return 1;
}

struct Lua {
    wtlua_runtime *runtime;
    explicit Lua(unsigned long long instructions = 0, size_t memory = 0) {
        wtlua_config config;
        wtlua_config_init(&config, sizeof config);
        config.module_lookup = find_module;
        config.instruction_limit = instructions;
        config.memory_limit = memory;
        config.now = 1700000000;
        runtime = wtlua_runtime_new(&config, nullptr, 0);
    }
    ~Lua() { wtlua_runtime_free(runtime); }
    Lua(const Lua &) = delete;
    Lua &operator=(const Lua &) = delete;

    // The page's text (WTPAGE_FORMAT_TEXT keeps the check on what a reader sees), and its
    // metadata when asked.
    std::string render(const std::string &page, std::string *metadata = nullptr,
                       int format = WTPAGE_FORMAT_TEXT, unsigned flags = 0) const {
        wtpage_options options;
        wtpage_options_init(&options, sizeof options);
        options.format = format;
        options.flags = flags;
        options.title = "Test page";
        options.template_lookup = find_template;
        options.invoke = wtlua_invoke;
        options.invoke_context = runtime;
        wtpage_error error;
        wtpage_result *result = wtpage_render(page.data(), page.size(), &options, &error);
        if (result == nullptr) return std::string("render failed: ") + error.message;
        std::string body(result->body, result->body_length);
        if (metadata != nullptr) *metadata = std::string(result->metadata, result->metadata_length);
        wtpage_free(result);
        while (!body.empty() && body.back() == '\n') body.pop_back();
        return body;
    }
};

struct Row {
    const char *page;
    const char *expected;
};

TEST(LuaInvoke, FramesArgumentsAndCallbacks) {
    Lua lua;
    ASSERT_NE(lua.runtime, nullptr);
    const Row rows[] = {
        {"{{#invoke:Basics|hello}}", "Hello, world!"},
        {"{{#invoke:basics|hello| you }}", "Hello,  you !"},  // numbered: not trimmed
        {"{{#invoke:Module:Basics|hello|x}}", "Hello, x!"},
        {"{{#invoke:Basics|args|a| b |name= n }}", "1=[a] 2=[ b ] name=[n]"},
        {"{{Args|z}}", "1=[z] 2=[ b ] name=[n]"},
        {"{{#invoke:Basics|shape|a|k=v|b}}",
         "0||nil|ab|1=a 2=b k=v|1a 2b / 0||nil|xnil|1=x k=y|1x"},
        {"{{Wrap|one|k=two}}", "Template:Wrap: one/two"},
        {"{{#invoke:Basics|parent}}", "Test page: nil/nil"},
        {"{{#invoke:Basics|expand}}", "(a|by)"},
        {"{{#invoke:Basics|preprocess|v}}", "<(v)>"},
        {"{{#invoke:Basics|parserFunction}}", "yes"},
        {"{{#invoke:Basics|title}}", "Test page|0"},
        {"{{#invoke:Basics|useRequire|loud}}", "LOUD!"},
        {"{{#invoke:Basics|data}}", "hi from data"},
        {"{{#invoke:Basics|nested}}", "Hello, inner!"},
        {"{{#invoke:Basics|eval|1+2}}", "3"},
    };
    for (const Row &row : rows) EXPECT_EQ(lua.render(row.page), row.expected) << row.page;
}

TEST(LuaInvoke, ErrorsShowAsScriptErrors) {
    Lua lua;
    const Row rows[] = {
        {"{{#invoke:Nowhere|f}}", "Script error: No such module \"Nowhere\"."},
        {"{{#invoke:Basics|missing}}", "Script error: The function \"missing\" does not exist."},
        {"{{#invoke:Basics}}", "Script error: You must specify a function to call."},
        {"{{#invoke:Basics|notFunction}}", "Script error: \"notFunction\" is not a function."},
        // A Lua error is the wiki's message alone, without "Script error:" before it.
        {"{{#invoke:Basics|fail}}", "Lua error in Module:Basics at line 67: broken on purpose."},
    };
    for (const Row &row : rows) EXPECT_EQ(lua.render(row.page), row.expected) << row.page;
    std::string metadata;
    std::string html = lua.render("{{#invoke:Basics|fail}}", &metadata, WTPAGE_FORMAT_HTML);
    EXPECT_NE(html.find("<span class=\"error\"><span class=\"scribunto-error\">"
                        "Lua error in Module:Basics at line 67: broken on purpose."
                        "</span></span>"),
              std::string::npos)
        << html;
    // The expanded wikitext has the wiki's box, its ids numbered on the page.
    std::string expanded = lua.render("{{#invoke:Basics|fail}} {{#invoke:Nowhere|f}}", nullptr,
                                      WTPAGE_FORMAT_TEXT, WTPAGE_EXPAND_ONLY);
    EXPECT_EQ(expanded,
              "<strong class=\"error\"><span class=\"scribunto-error\" id=\"mw-scribunto-error-0\">"
              "Lua error in Module:Basics at line 67: broken on purpose.</span></strong> "
              "<strong class=\"error\"><span class=\"scribunto-error\" id=\"mw-scribunto-error-1\">"
              "Script error: No such module &quot;Nowhere&quot;.</span></strong>");
    EXPECT_NE(metadata.find("\"errors\":[\"Lua error in Module:Basics at line 67"),
              std::string::npos)
        << metadata;
}

// A citation template whose module fails renders as the page renders citations itself: real
// templates never make a page worse than none.
TEST(LuaInvoke, AFailedCitationModuleLeavesThePagesOwnCitation) {
    Lua lua;
    std::string text = lua.render("{{cite web|title=Hello there|url=https://example.org}}");
    EXPECT_NE(text.find("Hello there"), std::string::npos) << text;
    EXPECT_EQ(text.find("Script error"), std::string::npos) << text;
}

// A module that expands itself through frame:preprocess stops at the expansion depth.
TEST(LuaInvoke, SelfExpandingModuleStopsAtTheDepthLimit) {
    Lua lua;
    std::string metadata;
    std::string text = lua.render("{{#invoke:Basics|selfNest}}", &metadata);
    EXPECT_EQ(text,
              std::string(41, '(') + std::string(41, ')'));  // the page's call and 40 below it
    EXPECT_NE(metadata.find("nested deeper than 40"), std::string::npos) << metadata;
}

// mw.loadData: a read-only view of data that is loaded once per page.
TEST(LuaInvoke, LoadDataIsReadOnlyAndLoadedOncePerPage) {
    Lua lua;
    const Row rows[] = {
        {"mw.loadData('Module:Helper/data').list[3][1]", "c"},
        {"#mw.loadData('Module:Helper/data').list .. tostring(rawget(mw.loadData("
         "'Module:Helper/data'), 'greeting'))",
         "0nil"},
        {"(function() local t = {} for k, v in pairs(mw.loadData('Module:Helper/data')) do"
         " t[#t + 1] = k end table.sort(t) return table.concat(t, ',') end)()",
         "greeting,list"},
        {"(function() local t = {} for _, v in ipairs(mw.loadData('Module:Helper/data').list) do"
         " t[#t + 1] = type(v) end return table.concat(t, ',') end)()",
         "string,string,table"},
        {"select(2, pcall(function() mw.loadData('Module:Helper/data').list[1] = 'x' end))",
         "[string]:1: table from mw.loadData is read-only"},
        {"select(2, pcall(setmetatable, mw.loadData('Module:Helper/data'), {}))",
         "cannot change a protected metatable"},
        {"select(2, pcall(mw.loadData, 'Module:Helper/bad data'))",
         "data for mw.loadData contains unsupported data type 'function'"},
    };
    for (const Row &row : rows)
        EXPECT_EQ(lua.render(std::string("{{#invoke:Text|eval|1=") + row.page + "}}"), row.expected)
            << row.page;
    auto counted = [] {
        std::lock_guard<std::mutex> hold(lookups_lock);
        return lookups["Helper/counted"];
    };
    const std::string read = "{{#invoke:Text|eval|1=mw.loadData('Module:Helper/counted').value}}";
    int before = counted();
    EXPECT_EQ(lua.render(read + " " + read + " " + read), "counted counted counted");
    EXPECT_EQ(counted(), before + 1);  // once for the page's three calls
    EXPECT_EQ(lua.render(read), "counted");
    EXPECT_EQ(counted(), before + 2);  // and again for the next page
}

TEST(LuaInvoke, EachCallGetsAFreshEnvironment) {
    Lua lua;
    EXPECT_EQ(lua.render("{{#invoke:Basics|leak}}"), "nil/yes");
    EXPECT_EQ(lua.render("{{#invoke:Basics|leakCheck}}"), "nil/nil");
    EXPECT_EQ(lua.render("{{#invoke:Basics|leak}} {{#invoke:Basics|leakCheck}}"),
              "nil/yes nil/nil");
}

TEST(LuaLibrary, TextUstringHtmlAndFriends) {
    Lua lua;
    const Row rows[] = {
        {"mw.text.trim('  a b \\n')", "a b"},
        {"table.concat(mw.text.split('a, b,c', ',%s*'), '/')", "a/b/c"},
        {"mw.text.nowiki('[[x]]') == '&#91;&#91;x&#93;&#93;'", "true"},
        {"mw.text.encode('<a&b>')", "&lt;a&amp;b&gt;"},
        {"mw.text.decode('&lt;&#65;&#x42;&amp;')", "<AB&"},
        {"mw.text.listToText({'a', 'b', 'c'})", "a, b and c"},
        // Extension tags stand where the wiki's strip markers would: <nowiki> unstrips to its
        // text with the tags escaped, every marker tag is killed, an unclosed one is text.
        {"mw.text.unstripNoWiki('a<nowiki><b>&amp;\"</nowiki>c<pre>p</pre>')",
         "a&lt;b&gt;&amp;\"c<pre>p</pre>"},
        {"mw.text.killMarkers('a<nowiki>x</nowiki>b<ref name=r>n</ref>c<pre/>d<NOWIKI "
         ">y</nowiki>e')",
         "abcde"},
        {"mw.text.killMarkers('a<nowiki>b<pre>c</pre><b>x</b>')", "a<nowiki>b<b>x</b>"},
        {"mw.text.unstrip('a<nowiki>n</nowiki><ref>r</ref>b')", "anb"},
        {"mw.text.killMarkers('x' .. string.char(127) .. [['\"`UNIQ--ref-00000001-QINU`\"']] .. "
         "string.char(127) .. 'y')",
         "xy"},
        {"mw.text.truncate('abcdef', 3)", "abc…"},
        {"mw.text.tag('span', {class='c'}, 'x')", "<span class=\"c\">x</span>"},
        {"mw.text.jsonEncode({1, 2, {a=true} })", "[1,2,{\"a\":true}]"},
        {"mw.text.jsonDecode('{\"a\":[1,\"x\"]}').a[2]", "x"},
        {"mw.ustring.len('héllo')", "5"},
        {"mw.ustring.sub('héllo', 2, 3)", "él"},
        {"mw.ustring.sub('héllo', -2)", "lo"},
        {"mw.ustring.codepoint('é')", "233"},
        {"mw.ustring.char(72, 233)", "Hé"},
        {"mw.ustring.find('héllo', 'l')", "3,3"},
        {"mw.ustring.find('ééa', 'a', 2)", "3,3"},
        {"mw.ustring.find('aé.b', '.', 1, true)", "3,3"},
        {"mw.ustring.find('xéy', '(é)()')", "2,2,é,3"},
        {"mw.ustring.match('naïve café', '(%a+)$')", "café"},
        {"mw.ustring.match('ÀB', '^%u+$')", "ÀB"},
        {"mw.ustring.match('日本語', '^.(.)')", "本"},
        {"mw.ustring.gsub('héllo wörld', '[éö]', {['é']='e', ['ö']='o'})", "hello world,2"},
        {"mw.ustring.gsub('aéb', '.', '%0%0')", "aaéébb,3"},
        {"mw.ustring.gsub('abc', '', '-')", "-a-b-c-,4"},
        {"mw.ustring.gsub('x(y(z))w', '%b()', '')", "xw,1"},
        {"mw.ustring.gsub('THE (quick) fox', '%f[%a]%a+', 'W')", "W (W) W,3"},
        {"select(2, pcall(mw.ustring.find, 'a', '[a'))", "malformed pattern (missing ']')"},
        {"(function() local t = {} for w in mw.ustring.gmatch('α β γ', '%S+') do t[#t+1] = w end"
         " return table.concat(t, '/') end)()",
         "α/β/γ"},
        {"mw.ustring.upper('abc')", "ABC"},
        // Unicode's full case mappings, as the wiki applies them, one table for every user:
        // ß upper-cases to SS, ᾀ to ἈΙ, İ lower-cases to i and a combining dot; a byte outside
        // UTF-8 stays.
        {"mw.ustring.upper('äbc ß ǆ ᾀ ωμέγα')", "ÄBC SS Ǆ ἈΙ ΩΜΈΓΑ"},
        {"mw.ustring.lower('ÀÉ İ ΣΩ Ǆ')", "àé i̇ σω ǆ"},
        {"mw.ustring.upper('a\\255b\\192') == 'A\\255B\\192'", "true"},
        {"mw.getContentLanguage():uc('élan') .. mw.getContentLanguage():lc('ÉLAN')", "ÉLANélan"},
        {"mw.getContentLanguage():ucfirst('élan') .. mw.getContentLanguage():lcfirst('ÉLAN')",
         "ÉlanéLAN"},
        {"mw.ustring.match('Ωμέγα ǅ', '^%u%l+')", "Ωμέγα"},
        {"mw.title.new('été').text", "Été"},
        {"tostring(mw.html.create('div'):addClass('a'):css('color', 'red'):attr('id', 'x')"
         ":tag('b'):wikitext('hi'):done():tag('br'):allDone())",
         "<div class=\"a\" id=\"x\" style=\"color:red;\"><b>hi</b><br /></div>"},
        {"mw.language.getContentLanguage():formatNum(1234567.5)", "1,234,567.5"},
        {"mw.getContentLanguage():parseFormattedNumber('1,234')", "1234"},
        {"mw.getContentLanguage():ucfirst('abc')", "Abc"},
        {"mw.getContentLanguage():formatDate('j F Y', '2020-03-04')", "4 March 2020"},
        {"mw.getContentLanguage():formatDate('Y-m-d')", "2023-11-14"},
        {"mw.title.new('Module:A/b/c').baseText", "A/b"},
        {"mw.title.new('template:x_y').fullText", "Template:X y"},
        {"mw.title.new('Module:Helper').exists", "true"},
        {"mw.title.new('Module:Nope').exists", "false"},
        // Pages exist as the page's template lookup has them, as #ifexist sees them.
        {"mw.title.new('Template:Echo').exists, mw.title.new('Echo', 10):getContent()",
         "true,({{{1|}}}{{{x|}}})"},
        {"mw.title.new('main_text').exists, mw.title.new('Main text'):getContent()",
         "true,main page"},
        {"mw.title.new('Template:Nope').exists, tostring(mw.title.new('Nope'):getContent())",
         "false,nil"},
        {"mw.getCurrentFrame():preprocess('{{#ifexist:Main text|y|n}}{{#ifexist:Nope|y|n}}')",
         "yn"},
        {"mw.title.new('Module:Helper'):getContent():sub(1, 7)", "local h"},
        {"mw.uri.encode('a b&c')", "a+b%26c"},
        {"mw.uri.anchorEncode('A [[b|c]] d')", "A_c_d"},
        {"mw.site.namespaces[10].name", "Template"},
        {"mw.message.new('x'):plain()", "⧼x⧽"},
        {"mw.hash.hashValue('md5', '')", "d41d8cd98f00b204e9800998ecf8427e"},
        {"mw.hash.hashValue('md5', 'The quick brown fox jumps over the lazy dog')",
         "9e107d9d372bb6826bd81d3542a419d6"},
        {"mw.hash.hashValue('sha1', 'abc')", "a9993e364706816aba3e25717850c26c9cd0d89d"},
        {"mw.hash.hashValue('sha256', string.rep('a', 64))",
         "ffe054fe7ae0cb6dc65c3af9b61d5209f439851db43d0ba5997337df154668eb"},
        {"mw.hash.hashValue('sha1', string.rep('x', 56))",
         "901305367c259952f4e7af8323f480d59f81335b"},
        {"os.time()", "1700000000"},
        {"os.date('!%Y-%m-%d', 0)", "1970-01-01"},
        {"os.time({year=2000, month=1, day=1, hour=0})", "946684800"},
        {"string.format('%05.1f', 3.14159)", "003.1"},
        {"string.find('héllo', 'l')", "4,4"},
        {"string.find('a.b', '.', 1, true)", "2,2"},
        {"string.match('key = value', '^(%w+)%s*=%s*(.-)%s*$')", "key,value"},
        {"string.gsub('hello world', '(%w+)', '<%1>')", "<hello> <world>,2"},
        {"string.gsub('abc', '%w', {a='1', b=false})", "1bc,3"},
        {"tostring(string.match('é', '^%a'))", "nil"},
        {"string.byte(string.match('\\233', '^%A'))", "233"},
        {"(function() local t = {} for k, v in string.gmatch('a=1, b=2', '(%w+)=(%w+)') do"
         " t[#t+1] = k .. v end return table.concat(t, ';') end)()",
         "a1;b2"},
        {"('x'):rep(3):upper()", "XXX"},
        {"select('#', pcall(error))", "2"},
    };
    for (const Row &row : rows)
        EXPECT_EQ(lua.render(std::string("{{#invoke:Text|eval|1=") + row.page + "}}"), row.expected)
            << row.page;
}

TEST(LuaSandbox, HostileModulesAreContained) {
    Lua lua(20000000, size_t(16) << 20);
    const Row rows[] = {
        {"io",
         "Lua error in Module:Hostile at line 3: attempt to index global 'io' (a nil "
         "value)."},
        {"execute",
         "Lua error in Module:Hostile at line 4: attempt to call field 'execute' (a "
         "nil value)."},
        {"getenv",
         "Lua error in Module:Hostile at line 5: attempt to call field 'getenv' (a "
         "nil value)."},
        {"remove",
         "Lua error in Module:Hostile at line 6: attempt to call field 'remove' (a "
         "nil value)."},
        {"dump",
         "Lua error in Module:Hostile at line 7: attempt to call field 'dump' (a nil "
         "value)."},
        {"bytecode", "Lua error in Module:Hostile at line 9: loading bytecode is not allowed."},
        {"loadfile",
         "Lua error in Module:Hostile at line 12: attempt to call global 'loadfile' "
         "(a nil value)."},
        {"dofile",
         "Lua error in Module:Hostile at line 13: attempt to call global 'dofile' (a "
         "nil value)."},
        {"loadlib",
         "Lua error in Module:Hostile at line 14: attempt to call field 'loadlib' (a "
         "nil value)."},
        {"loop", "The time allocated for running scripts has expired."},
        {"loopCaught", "The time allocated for running scripts has expired."},
        {"backtrack", "The time allocated for running scripts has expired."},
        {"backtrackBytes", "The time allocated for running scripts has expired."},
        {"allocate", "Lua error: not enough memory."},
        {"allocateCaught", "Lua error: not enough memory."},
        {"recurse", "Lua error in Module:Hostile at line 25: stack overflow."},
        {"cEnv", "=nil/nil"},  // nothing of the state's own reached
        {"stringMeta", "=false"},
        {"error", "Lua error in Module:Hostile at line 30: boom."},
        {"errorTable", "Lua error: (error object is not a string)."},
        {"nestedAllocate", "Lua error: not enough memory."},
        {"dumpMethod",
         "Lua error in Module:Hostile at line 39: attempt to call field 'dump' (a "
         "nil value)."},
        {"cLevel", "=nil/true"},  // level 1 inside pcall is pcall, a C function
    };
    for (const Row &row : rows) {
        std::string page = std::string("{{#invoke:Hostile|") + row.page + "}}";
        std::string got = lua.render(page);
        if (row.expected[0] == '=') {
            EXPECT_EQ(got, row.expected + 1) << page;
        } else {
            EXPECT_EQ(got.substr(0, std::strlen(row.expected)), row.expected) << page;
        }
        EXPECT_EQ(lua.render("{{#invoke:Basics|hello}}"), "Hello, world!") << "after " << page;
    }
}

// The instruction budget is the page's: calls that each fit can together run out of it.
TEST(LuaSandbox, TheInstructionBudgetIsThePages) {
    Lua lua(20000000, size_t(16) << 20);
    const std::string spend = "{{#invoke:Hostile|spend}}";
    EXPECT_EQ(lua.render(spend + spend), "spent spent");
    std::string page = lua.render(spend + spend + spend + spend);
    EXPECT_EQ(page.substr(0, 18), "spent spent spent ") << page;
    EXPECT_NE(page.find("spent The time allocated for running scripts has expired."),
              std::string::npos)
        << page;
    EXPECT_EQ(lua.render(spend), "spent");
}

TEST(LuaThreads, ManyThreadsRenderModulesAtOnce) {
    Lua lua(20000000, size_t(16) << 20);
    std::vector<std::thread> threads;
    std::atomic<int> wrong{0};
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 40; ++i) {
                std::string n = std::to_string(t * 100 + i);
                if (lua.render("{{#invoke:Basics|useRequire|x" + n + "}}") != "X" + n + "!")
                    ++wrong;
                if (i % 10 == 0 &&
                    lua.render("{{#invoke:Hostile|loop}}").find("expired") == std::string::npos)
                    ++wrong;
            }
        });
    for (std::thread &t : threads) t.join();
    EXPECT_EQ(wrong.load(), 0);
}

}  // namespace
