// The template splitter: '|' and the first '=' count only at a template's own level.
#include <string>

#include <gtest/gtest.h>

#include "page_templates.h"

namespace {

// Checks the template splitter by writing its result back as short text. outline splits a page
// into a tree, walks the outermost nodes, reads each one of width 2 into a call and prints that
// call as a line; the table test compares these lines with the expected ones. Names and values
// come back as offset and length, so slice must be given the very text that was split. Two further
// tests read one call from its exact bounds with a reused scratch, and split very deep and very
// wide input.
std::string slice(const std::string &text, page_slice s) { return text.substr(s.offset, s.length); }

// The page's outermost templates as "Name|1=value|key=value" lines, function names with a "()".
std::string outline(const std::string &text) {
    // The index i runs one past the node it stands for, so that 0 can end the walk although node 0
    // is a valid one; hence the i - 1 in the loop.
    template_tree tree;
    EXPECT_TRUE(split_templates(text.c_str(), 0, text.size(), &tree));
    std::string lines;
    // Roots, last to first: each root's predecessor is the node before its descendants.
    for (uint64_t i = tree.nodes.size(); i != 0; i = tree.before(i - 1)) {
        // A node of another width is no call and prints nothing, but the step through before()
        // still passes over its descendants, so a call inside it is not printed either.
        if (tree.nodes[i - 1].width != 2) continue;
        template_call call;
        EXPECT_TRUE(read_template_call(text.c_str(), tree, i - 1, &call));
        std::string line = slice(text, call.name);
        if (call.kind == template_kind::function) line += "()";
        // Arguments print in the order written. In "{{F|x=1|a|y=2|b}}" the named ones take no
        // number, so a gets 1 and b gets 2.
        for (uint64_t a = 0; a < call.args.size(); ++a) {
            const template_arg &arg = call.args[a];
            line.append("|");
            // Number 0 marks an argument to be shown by its name. In "{{F||2=b|}}" the written "2"
            // and the number of the last, empty argument print alike, giving "F|1=|2=b|2=".
            line.append(arg.number != 0 ? std::to_string(arg.number) : slice(text, arg.name));
            line.append("=");
            line.append(slice(text, arg.value));
        }
        line.append("\n");
        // The walk meets the last root first, so each line goes in front of those already there:
        // for "{{A}} x {{B|1}}" B is written first and A is then put before it.
        lines.insert(0, line);
        // The call's storage is given back by hand in each round; the line already holds copies of
        // the text.
        call.release();
    }
    tree.release();
    return lines;
}

struct split_case {
    const char *name;
    const char *text;
    const char *expected;
};

// The first case shows the trimming rules: "{{ Foo | a | key = v |b}}" loses the spaces around
// Foo, key and v, while the positional " a " keeps its own. An empty expected string means that no
// outermost call is found.
const split_case k_cases[] = {
    {"positional as written, named trimmed", "{{ Foo | a | key = v |b}}", "Foo|1= a |key=v|2=b\n"},
    {"named ones do not count", "{{F|x=1|a|y=2|b}}", "F|x=1|1=a|y=2|2=b\n"},
    {"empty and explicit numbers", "{{F||2=b|}}", "F|1=|2=b|2=\n"},
    {"only the first '=' names", "{{F|a=b=c}}", "F|a=b=c\n"},
    {"'=' in the name is the name's", "{{F=x|a}}", "F=x|1=a\n"},
    {"bar and '=' inside a link", "{{F|[[A|b=c]]|d}}", "F|1=[[A|b=c]]|2=d\n"},
    {"file caption with bars", "{{F|img=[[File:x.png|thumb|A [[b|c]]]]|n=1}}",
     "F|img=[[File:x.png|thumb|A [[b|c]]]]|n=1\n"},
    {"nested template keeps its bars", "{{F|d={{Birth date|1952|9|9}}|x}}",
     "F|d={{Birth date|1952|9|9}}|1=x\n"},
    {"'=' of a nested template", "{{F|{{G|a=b}}}}", "F|1={{G|a=b}}\n"},
    {"parameter with a default", "{{F|a={{{1|x=y}}}|b}}", "F|a={{{1|x=y}}}|1=b\n"},
    {"nowiki hides bars and braces", "{{F|<nowiki>|}}{{</nowiki>|b}}",
     "F|1=<nowiki>|}}{{</nowiki>|2=b\n"},
    {"comment hides bars", "{{F|a<!-- | b= -->|c}}", "F|1=a<!-- | b= -->|2=c\n"},
    {"math hides bars", "{{F|<math>|x|</math>}}", "F|1=<math>|x|</math>\n"},
    {"a reference's content is wikitext", "<ref>{{Cite web|url=u|title=t}}</ref>",
     "Cite web|url=u|title=t\n"},
    {"template in a comment is none", "<!-- {{F|a}} -->{{G}}", "G\n"},
    {"template in nowiki is none", "<nowiki>{{F}}</nowiki>", ""},
    {"unclosed is text, inner ones count", "{{F|a {{G|b}} c", "G|1=b\n"},
    {"stray closers", "}} {{F}} }}}", "F\n"},
    {"parser function", "{{#if: x | y | z}}", "#if()|1= x |2= y |3= z\n"},
    {"magic word with a colon", "{{formatnum:9569}}", "formatnum()|1=9569\n"},
    {"magic variable", "{{PAGENAME}}", "PAGENAME()\n"},
    {"a function's word without a colon is a template", "{{FormatDate|2002|nbsp}}",
     "FormatDate|1=2002|2=nbsp\n"},
    {"bold and italic mean nothing to the split", "{{Citation|title=A ''B|date=1996}}",
     "Citation|title=A ''B|date=1996\n"},
    {"a reference's attributes are not wikitext", "<ref name=\"{{F|a}}\">{{G|b}}</ref>", "G|1=b\n"},
    {"a reference in a value keeps its bars and '='", "{{F|a<ref name=\"x\">b|c</ref>|d}}",
     "F|1=a<ref name=\"x\">b|c</ref>|2=d\n"},
    {"calls in a reference in a value are nested", "{{F|<ref>{{G}}</ref>}}",
     "F|1=<ref>{{G}}</ref>\n"},
    {"a never-closed link keeps the call open", "{{F|[[a|b}} {{G}}", "G\n"},
    {"a link closed in time", "{{F|[[a|b}}]]|c}}", "F|1=[[a|b}}]]|2=c\n"},
    // The language converter's "-{ }-" holds its bars and what opened before it, as a link does.
    {"a never-closed \"-{\" keeps the call open", "{{F|x-{y}} {{G}}", "G\n"},
    {"a \"-{ }-\" closed in time", "{{F|a -{b|c}- d}} {{F|-{ {{G|x}}}- y}} {{F|-{a}}-b}}",
     "F|1=a -{b|c}- d\nF|1=-{ {{G|x}}}- y\nF|1=-{a}}-b\n"},
    {"\"]]\" closes no \"-{\", nor \"}-\" a link", "{{F|[[a|-{b]]}} }}-}} {{G|[[a|b}-]]}}",
     "G|1=[[a|b}-]]\n"},
    {"\"-{{\" opens a call", "-{{F|a}}", "F|1=a\n"},
    {"a call left open in a reference is text", "<ref>{{F|a</ref> {{G|b}}}}", "G|1=b\n"},
    {"a name that cannot be a title is text", "{{a <ref>x</ref> b}} {{c\nd|e}} {{ok\n|f}}",
     "ok|1=f\n"},
    {"a function's argument may hold anything", "{{#if:[[a]]<b>|c}}", "#if()|1=[[a]]<b>|2=c\n"},
    {"attributes of tables and HTML tags", "{| {{T|e=y}}\n|}\n<div style=\"{{S|x}}\">",
     "T|e=y\nS|1=x\n"},
    {"namespace prefix is no function", "{{Template:Foo|a}}", "Template:Foo|1=a\n"},
    {"four braces: a template naming a template", "{{{{F}}|a}}", "{{F}}|1=a\n"},
    {"three then two: a brace and a template", "{{{F}}", "F\n"},
    {"five braces", "{{{{{p}}}|a}}", "{{{p}}}|1=a\n"},
    {"siblings in order", "{{A}} x {{B|1}}\n{{C|k=v}}", "A\nB|1=1\nC|k=v\n"},
    {"in a table and a link", "{|\n| {{A|x}}\n|}\n[[L|{{B}}]]", "A|1=x\nB\n"},
};

TEST(TemplateSplit, FollowsTheWikiRules) {
    for (const split_case &c : k_cases) {
        // The trace adds the case's name to a failure, also to one raised inside outline, where
        // the case is not known.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(outline(c.text), c.expected) << c.text;
    }
}

TEST(TemplateSplit, OneCallFromItsSlice) {
    std::string text = "x {{Cite web| url = http://a |title=T<br>}} y";
    // The bounds are half open: the call starts at 2 and its closing braces are at 41 and 42, so
    // end is 43.
    uint64_t open = text.find("{{"), end = text.find("}}") + 2;
    // One scratch for every split, as a page keeps it: what one split leaves (braces and a link
    // left open, a reference whose closing tag a comment hid) is nothing to the next.
    template_split_scratch scratch;
    // Two calls, a link and a reference are still open when this text ends, as its "</ref>" lies
    // inside a comment. It is split last in a round, so the second round starts with what it left
    // in the scratch.
    std::string left_open = "{{A|[[b|{{C|<ref>d<!--</ref>-->";
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        template_call call;
        ASSERT_TRUE(split_template_call(text.c_str(), open, end, &call, &scratch));
        // The indexing below needs two arguments, so a wrong count must stop the test here.
        ASSERT_EQ(call.args.size(), 2u);
        EXPECT_EQ(slice(text, call.name), "Cite web");
        EXPECT_EQ(slice(text, call.args[0].name), "url");
        EXPECT_EQ(slice(text, call.args[0].value), "http://a");
        EXPECT_EQ(slice(text, call.args[1].value), "T<br>");
        // A slice that is not exactly one template is refused.
        EXPECT_FALSE(split_template_call(text.c_str(), 0, end, &call, &scratch));
        // The refused slices are the call with "x " before it, the call without its last brace,
        // and the unclosed text.
        EXPECT_FALSE(split_template_call(text.c_str(), open, end - 1, &call, &scratch));
        EXPECT_FALSE(split_template_call(left_open.c_str(), 0, left_open.size(), &call, &scratch));
        // Being refused must not set the argument list's failed flag.
        EXPECT_FALSE(call.args.failed);
        // The refused splits reused this same call object, so it is released after them, once a
        // round.
        call.release();
    }
    // The scratch outlives both rounds and is released once, after the last split that uses it.
    scratch.release();
}

TEST(TemplateSplit, DeepAndLongInputsStayLinear) {
    // Depth and width with no limit but memory; each byte is looked at a bounded number of times.
    std::string deep(200000, '{');
    // The braces balance, 200000 of each, so the depth of nesting comes from the input alone.
    deep += std::string(200000, '}');
    std::string wide = "{{F";
    // Each round adds four bytes and one more argument of the same name, so wide ends at 400005
    // bytes with 100000 arguments in one call.
    for (int i = 0; i < 100000; ++i) wide += "|a=b";
    wide += "}}";
    for (const std::string *text : {&deep, &wide}) {
        template_tree tree;
        // No time is measured: the test asks that the split succeeds and finds nodes, and work
        // growing faster than the input would show as a very slow run.
        EXPECT_TRUE(split_templates(text->c_str(), 0, text->size(), &tree));
        EXPECT_NE(tree.nodes.size(), 0u);
        tree.release();
    }
}

}  // namespace
