// Each construct of real pages in a small fixture: the body the page library writes for it.
#include <string>
#include <vector>

#include "page_support.h"

namespace wt_page_test {
namespace {

// Feeds short wikitext pages to the renderer and checks the HTML body it returns, and in two tests
// fragments of the metadata too. Fixed cases are rows of a label, a page and the body expected for
// it, which the one-line tests hand to expect_bodies. The remaining tests call render themselves,
// because they set options, build long input or check only part of the output. style_values pulls
// style attributes back out of the produced HTML so that one test can judge them alone. The tables
// are constant and options are local to the test that sets them, so no test here hands anything to
// the next.
const body_case k_bodies[] = {
    {"byte-order mark", "\xEF\xBB\xBFHello", "<p>Hello</p>\n"},
    {"comment across lines", "<!-- a\n[[hidden]] b -->x", "<p>x</p>\n"},
    {"comment after a heading", "==A==<!-- c -->", "<h2 id=\"A\">A</h2>\n"},
    {"redirect", "#REDIRECT [[Target page]]\n",
     "<p>Redirect to <a href=\"/wiki/Target_page\" title=\"Target page\">Target page</a></p>\n"},
    {"redirect in German, any case", "#weiterleitung: [[Ziel|z]]",
     "<p>Redirect to <a href=\"/wiki/Ziel\" title=\"Ziel\">z</a></p>\n"},
    {"not a redirect further down", "x\n#REDIRECT [[T]]",
     "<p>x</p>\n<ol><li>REDIRECT <a href=\"/wiki/T\" title=\"T\">T</a></li></ol>\n"},
    {"template alone on its lines", "a\n\n{{Infobox\n|x=1\n}}\n\nb",
     "<p>a</p>\n<p><br />\nb</p>\n"},
    {"template lines inside a paragraph", "a\n{{Infobox\n|x=1\n}}\nb", "<p>a\nb</p>\n"},
    // A blank line ends a paragraph; each further one leaves a line break, in a paragraph of its
    // own or the next one's.
    {"blank lines between paragraphs", "a\n\nb\n\n\nc\n\n\n\nd\n\n\n",
     "<p>a</p>\n<p>b</p>\n<p><br />\nc</p>\n<p><br /></p>\n<p>d</p>\n<p><br /></p>\n"},
    {"blank lines around a table", "a\n\n{|\n|x\n|}\n\nb\n\n\n{|\n|y\n|}\n\n\nc",
     "<p>a</p>\n<table>\n<tr>\n<td>x\n</td></tr></table>\n<p>b</p>\n<p><br /></p>\n<table>\n"
     "<tr>\n<td>y\n</td></tr></table>\n<p><br />\nc</p>\n"},
    {"blank lines after a heading go with it", "=A=\n\n \n\nb\n\n\n=B=",
     "<h1 id=\"A\">A</h1>\n<p>b</p>\n<p><br /></p>\n<h1 id=\"B\">B</h1>\n"},
    {"list items of nothing but white space", "*a\n* \n**\n#\n;t\n:",
     "<ul><li>a</li>\n<li>\n<ul><li class=\"mw-empty-elt\"></li></ul></li></ul>\n"
     "<ol><li class=\"mw-empty-elt\"></li></ol>\n<dl><dt>t</dt>\n<dd></dd></dl>\n"},
    // A block the page writes (a <pre>, a note list) on a list item's line stays in the item.
    {"blocks on list item lines", "*<pre>a</pre>\n*b\n:<pre>c</pre>",
     "<ul><li><pre>a</pre></li>\n<li>b</li></ul>\n<dl><dd><pre>c</pre></dd></dl>\n"},
    // Formatting tags a paragraph leaves open go on in the paragraphs after it, until closed;
    // links and fonts do not.
    {"formatting tags across paragraphs",
     "<b>a <font color=\"red\">f\n\nb <i>c\n\nd</i></b> e\n\n=H=\nx",
     "<p><b>a <font color=\"red\">f</font></b></p>\n<p><b>b <i>c</i></b></p>\n<p><b><i>d</i></b> "
     "e</p>\n<h1 id=\"H\">H</h1>\n<p>x</p>\n"},
    {"a paragraph of nothing but a stray closing tag", "</s>\n\nx",
     "<p class=\"mw-empty-elt\"></p>\n<p>x</p>\n"},
    {"an indented line in a quotation", "<blockquote>\n a\n</blockquote>\n b",
     "<blockquote>\n<p> a</p>\n</blockquote>\n<pre>b</pre>\n"},
    // Inline content a block-tag line leaves directly in the page or a quotation is wrapped; an
    // inline element that holds a block stands outside the paragraph.
    {"bare text beside blocks", "a <div>foo</div> b\nc <div>d</div>",
     "<p>a </p><div>foo</div><p> b\nc </p><div>d</div>\n"},
    {"bare text in a quotation", "<blockquote>Foo <del>bar</del></blockquote>",
     "<blockquote><p>Foo <del>bar</del></p></blockquote>\n"},
    {"inline elements holding blocks",
     "<span><div>x</div></span>\n<small>s</small><span>t<div>x</div></span>",
     "<span><div>x</div></span>\n<p><small>s</small></p><span>t<div>x</div></span>\n"},
    {"a quotation's last line", "<blockquote>\na\n\nb</blockquote>\n<div>\nc</div>",
     "<blockquote>\n<p>a</p>\n<p>b</p></blockquote>\n<div>\nc</div>\n"},
    {"text after a block an earlier line opened", "<div>\nx</div>y", "<div>\nx</div><p>y</p>\n"},
    {"text after stray table closers", "</td></tr></table>after", "<p>after</p>\n"},
    {"a blank indented line continues preformatted text", " a\n \n b", "<pre>a\n\nb</pre>\n"},
    {"a comment in a template's name", "a {{Foo<!-- c -->|x}} b", "<p>a  b</p>\n"},
    {"template before prose on one line", "{{Infobox|x}} '''Bold''' prose",
     "<p><b>Bold</b> prose</p>\n"},
    {"nested templates, parameters, functions, magic words",
     "x {{a|{{b|{{c}}}}}} y {{{1|default}}}z {{#if:x|y|z}}w {{PAGENAME}}", "<p>x  y z w </p>\n"},
    {"unclosed template is text", "{{unclosed [[A]]",
     "<p>{{unclosed <a href=\"/wiki/A\" title=\"A\">A</a></p>\n"},
    {"template closed inside an unclosed one goes", "{{open {{inner}} tail",
     "<p>{{open  tail</p>\n"},
    {"runs of braces", "}}}}}} text {{{{{{x}}}}}}", "<p>}}}}}} text </p>\n"},
    {"categories and languages removed",
     "[[Category:Foo bar|Sort]][[kategorie:Zwei]] [[de:Foo]] [[:Category:Shown]]"
     "[[Category:" +
         std::string(300, 'x') + "]]",
     "<p><a href=\"/wiki/Category:Shown\" title=\"Category:Shown\">Category:Shown</a></p>\n"},
    // Written as the wiki's sanitizer writes named references: numeric.
    {"HTML's upper-case entities", "&AMP; &LT;b&GT; &QUOT; &Amp;",
     "<p>&#38; &#60;b&#62; &#34; &amp;Amp;</p>\n"},
    // A category link takes the white space before it along, line feeds and blank lines too.
    {"a category takes the white space before it",
     "Foo [[Category:B]] Bar\n\nFoo\n[[Category:B]]\n [[Category:B]]\nBar",
     "<p>Foo Bar</p>\n<p>Foo\nBar</p>\n"},
    {"a category after a blank line joins the paragraphs", "This\n  \n[[Category:B]] and this",
     "<p>This and this</p>\n"},
    {"a category line between items keeps one list", "* a\n[[Category:B]]\n* b",
     "<ul><li>a</li>\n<li>b</li></ul>\n"},
    // ... but not a heading's line feed: the wiki has made its headings by then.
    {"a category after a heading leaves it its line",
     "== H ==\n[[Category:B]]text\n== I ==\n\n[[Category:B]]\n\nx",
     "<h2 id=\"H\">H</h2>\n<p>text</p>\n<h2 id=\"I\">I</h2>\n<p>x</p>\n"},
    {"a category across lines is text", "a [[Category:A\nB]] b", "<p>a [[Category:A\nB]] b</p>\n"},
    {"unclosed reference keeps the page", "a<ref>b\n\nc", "<p>ab</p>\n<p>c</p>\n"},
    {"behaviour switches", "__NOTOC__\ntext __TOC__ more __init__", "<p>text  more __init__</p>\n"},
    // A switch goes but leaves its line, unlike a comment: the lines either side part.
    {"a switch's line stays", "a\n__notoc__\nb\n<!-- c -->\nd\n* e\n__NOEDITSECTION__\n* f",
     "<p>a</p>\n<p>b\nd</p>\n<ul><li>e</li></ul>\n<ul><li>f</li></ul>\n"},
    // A few the wiki reads in any case; the rest only in capitals.
    {"behaviour switches in any case", "a __notoc__ b __ToC__ c __hiddencat__ d __Foo__",
     "<p>a  b  c __hiddencat__ d __Foo__</p>\n"},
    {"math and inline code",
     "<math> a<b </math> and <syntaxhighlight lang=c inline>x&y</syntaxhighlight>",
     "<p><code class=\"math\">a&lt;b</code> and <code>x&amp;y</code></p>\n"},
    {"chemistry is math", "<chem>H2O</chem>", "<p><code class=\"math\">H2O</code></p>\n"},
    {"code block", "<syntaxhighlight lang=c>\nint a<b;\n</syntaxhighlight>",
     "<pre>int a&lt;b;</pre>\n"},
    {"source and pre blocks", "<source>a</source>\n\n<pre>''b''</pre>",
     "<pre>a</pre>\n<pre>''b''</pre>\n"},
    {"pre keeps its allowed attributes and reads references",
     "<pre width=8 onmouseover=x style=\"color:red\">&lt;b&gt; &eacute; <i>x</i> &</pre>",
     "<pre width=\"8\" style=\"color:red\">&lt;b&gt; &#233; &lt;i&gt;x&lt;/i&gt; &amp;</pre>\n"},
    {"nowiki tags in pre only hide what they hold, an unclosed one is text",
     "<pre><nowiki><b></nowiki> <NOWIKI>x</pre>", "<pre>&lt;b&gt; &lt;NOWIKI&gt;x</pre>\n"},
    {"a self-closed pre is an empty one", "<pre/>a", "<pre></pre>\n<p>a</p>\n"},
    {"an unclosed pre is the HTML element, one broken by a '<' text",
     "<div><pre </div>\n\n<pre>a <i>b", "<div>&lt;pre </div>\n<pre>a <i>b\n</i></pre>"},
    {"templatedata, unknown extensions",
     "<templatedata>{}</templatedata><timeline>t</timeline>"
     "<templatestyles src=\"a.css\" />tail",
     "<p>tail</p>\n"},
    {"the wiki's HTML tags stay, other tags go with their content kept",
     "<div class=x>inside</div> <center>c</center> <blockquote>q</blockquote> <poem>p</poem>",
     "<div class=\"x\">inside</div> <center>c</center> <blockquote><p>q</p></blockquote><p> "
     "p</p>\n"},
    {"the wiki's apostrophes, references and empty nowiki",
     "The ''Star'''s role, 5&times;3&deg;<nowiki/>''x''",
     "<p>The <i>Star'</i>s role, 5&#215;3&#176;<i>x</i></p>\n"},
    {"allowed tags keep their allowed attributes, stray closing tags go",
     "<abbr title=\"HyperText\">HTML</abbr> <q cite=x onclick=y>q</q></i>\n<blockquote>\nquoted\n"
     "</blockquote>",
     "<p><abbr title=\"HyperText\">HTML</abbr> <q "
     "cite=\"x\">q</q></p>\n<blockquote>\n<p>quoted</p>\n"
     "</blockquote>\n"},
    {"a wiki tag whose attributes run over lines is read joined",
     "<div\ntitle=\"x\" style=\"a\">X</div> y\n\n<span class=\"a\nb\"\n>t</span>",
     "<div title=\"x\" style=\"a\">X</div><p> y</p>\n<p><span class=\"a b\">t</span></p>\n"},
    {"nowiki in attribute values hides nothing from the sanitizer",
     "<span style=\"<nowiki>color:blue</nowiki>\" title=\"<nowiki>a<b>\"c</nowiki>\">x</span> "
     "<b style=\"<nowiki>width:expression(x)</nowiki>\">y</b><i <nowiki/>title=t>z</i>",
     "<p><span style=\"color:blue\" title=\"a&lt;b&gt;\">x</span> "
     "<b style=\"/* insecure input */\">y</b><i title=\"t\">z</i></p>\n"},
    {"what only looks like a tag is text, in a paragraph",
     "<div\n<b>x</b>\n\n<blockquote|>a\n\n<center x",
     "<p>&lt;div\n<b>x</b></p>\n<p>&lt;blockquote|&gt;a</p>\n<p>&lt;center x</p>\n"},
    {"nowiki keeps templates as text", "<nowiki>{{x}}</nowiki>", "<p>{{x}}</p>\n"},
    {"a nowiki section over lines is text of one paragraph, references read",
     ":<nowiki>a\n\n  b &lt; <b>\n:c</nowiki> d",
     "<dl><dd>a\n\n  b &lt; &lt;b&gt;\n:c d</dd></dl>\n"},
    {"nowiki tags in any case and with blanks before their '>' hide markup",
     "<nowiki ><div>[[foo]]</nowiki > x<NoWiki>[[a]] ~~~</NOWIKI>y",
     "<p>&lt;div&gt;[[foo]] x[[a]] ~~~y</p>\n"},
    {"unique heading ids, fragment links",
     "== History ==\n== History ==\n== History_2 ==\n[[#History]] [[#A & B]]\n== A & B ==",
     "<h2 id=\"History\">History</h2>\n<h2 id=\"History_2\">History</h2>\n"
     "<h2 id=\"History_2_2\">History_2</h2>\n"
     "<p><a href=\"#History\">#History</a> <a href=\"#A_&amp;_B\">#A &amp; B</a></p>\n"
     "<h2 id=\"A_&amp;_B\">A &amp; B</h2>\n"},
    // Ids keep '&', quotes and '<' (written as attribute text); a fragment keeps a leading '_',
    // a heading's id does not.
    {"anchors keep the characters the wiki keeps",
     "== it's \"q\" <x> ==\n[[#_ref|One]] [[#it's \"q\" &lt;x&gt;|two]] [[Foo#_x y_]]",
     "<h2 id=\"it's_&quot;q&quot;_&lt;x&gt;\">it's \"q\" &lt;x&gt;</h2>\n"
     "<p><a href=\"#_ref\">One</a> <a href=\"#it's_&quot;q&quot;_&lt;x&gt;\">two</a> "
     "<a href=\"/wiki/Foo#_x_y\" title=\"Foo\">Foo#_x y_</a></p>\n"},
    {"heading ids that differ in case only are one id, made unique",
     "== Foo bar ==\n== Foo Bar ==\n== FOO_BAR_2 ==",
     "<h2 id=\"Foo_bar\">Foo bar</h2>\n<h2 id=\"Foo_Bar_2\">Foo Bar</h2>\n"
     "<h2 id=\"FOO_BAR_2_2\">FOO_BAR_2</h2>\n"},
    {"a namespace's name with no title after it is no link; another word's is a page",
     "[[Project:]] [[talk : #s]] [[:Category talk:|x]] [[Foo:]]",
     "<p>[[Project:]] [[talk : #s]] [[:Category talk:|x]] "
     "<a href=\"/wiki/Foo:\" title=\"Foo:\">Foo:</a></p>\n"},
    {"a link in a link's text shows its text only: links do not nest",
     "[[A|x{{cite web|title=T|url=http://u.example}}z]] [[B|[http://x.example y]]] "
     "[[C|http://z.example]] [http://w.example http://v.example]",
     "<p><a href=\"/wiki/A\" title=\"A\">x\"T\".z</a> <a href=\"/wiki/B\" "
     "title=\"B\">[http://x.example y]</a> "
     "<a href=\"/wiki/C\" title=\"C\">http://z.example</a> "
     "<a href=\"http://w.example\" class=\"external text\" "
     "rel=\"nofollow\">http://v.example</a></p>\n"},
    {"heading ids lose the underscores at their ends; a note's number is text the heading shows",
     "== A & ==\n== _B_ ==\n== C <ref>n</ref> ==",
     "<h2 id=\"A_&amp;\">A &amp;</h2>\n<h2 id=\"B\">_B_</h2>\n<h2 id=\"C_[1]\">C "
     "<sup id=\"cite_ref-1\" class=\"reference\"><a href=\"#cite_note-1\">[1]</a></sup></h2>\n"
     "<div class=\"mw-references-wrap\"><ol class=\"references\">\n<li id=\"cite_note-1\"><span "
     "class=\"mw-cite-backlink\"><a href=\"#cite_ref-1\">\u2191</a></span> <span "
     "class=\"reference-text\">n</span>\n</li>\n</ol></div>\n"},
    {"a quotation in a heading holds its text in paragraphs",
     "==<i>Foo</i> <blockquote>Bar</blockquote>==\n== a <blockquote>b<div>d</div>e</blockquote> ==",
     "<h2 id=\"Foo_Bar\"><i>Foo</i> <blockquote><p>Bar</p></blockquote></h2>\n<h2 "
     "id=\"a_bde\">a <blockquote><p>b</p><div>d</div><p>e</p></blockquote></h2>\n"},
    // A line of signs only keeps one or two of them as its text; two alone are a paragraph's.
    {"a line of equals signs only is a heading of one or two signs",
     "=\n==\n===\n====\n=====\n======",
     "<p>=\n==</p>\n<h1 id=\"=\">=</h1>\n<h1 id=\"==\">==</h1>\n<h2 id=\"=_2\">=</h2>\n"
     "<h2 id=\"==_2\">==</h2>\n"},
    // The wiki names a heading written as an HTML tag like any other, by its text up to the
    // closing tag (over lines too); its own attributes stay.
    {"a heading written as an HTML tag takes its id from its text",
     "<h1>Header 1</h1>\n==Header 1==\n<h2 class=\"x\"> <!--c--> A\n b </h2>\n<h3 "
     "id=\"own\">O</h3>",
     "<h1 id=\"Header_1\">Header 1</h1>\n<h2 id=\"Header_1_2\">Header 1</h2>\n"
     "<h2 id=\"A_b\" class=\"x\">  A\n b </h2>\n<h3 id=\"own\">O</h3>\n"},
    {"a heading's id is the text it shows, not its markup",
     "==[[Main Page|a link]] ''x''==\n==<span id=\"old\"></span>New==\n"
     "==[[foo|x<nowiki>y</nowiki>z]] &amp; <s>s</s>==",
     "<h2 id=\"a_link_x\"><a href=\"/wiki/Main_Page\" title=\"Main Page\">a link</a> "
     "<i>x</i></h2>\n<h2 id=\"New\"><span id=\"old\"></span>New</h2>\n<h2 id=\"xyz_&amp;_s\"><a "
     "href=\"/wiki/Foo\" title=\"Foo\">xyz</a> &amp; <s>s</s></h2>\n"},
    {"percent-encoding and no way out of the base",
     "[[What?]] [[100%]] [[../logout]] [[a/../b]] [[a/..]] [[_x y]] [[..]] [[Page#Sec x]] "
     "[[a\\b]] [[a&b]]",
     "<p><a href=\"/wiki/What%3F\" title=\"What?\">What?</a> <a href=\"/wiki/100%25\" "
     "title=\"100%\">100%</a> "
     "[[../logout]] [[a/../b]] [[a/..]] <a href=\"/wiki/X_y\" title=\"X y\">_x y</a> [[..]] "
     "<a href=\"/wiki/Page#Sec_x\" title=\"Page\">Page#Sec x</a> "
     "<a href=\"/wiki/A%5Cb\" title=\"A\\b\">a\\b</a> <a href=\"/wiki/A%26b\" "
     "title=\"A&amp;b\">a&amp;b</a></p>\n"},
    {"a title's separators, namespace and escapes between its plain runs",
     "[[help :  a__b\xC2\xA0"
     "c%C3%A9d]]",
     "<p><a href=\"/wiki/Help:A_b_c%C3%A9d\" title=\"Help:A b c\xC3\xA9"
     "d\">help :  a__b\xC2\xA0"
     "c\xC3\xA9"
     "d</a></p>\n"},
    {"a forged placeholder is text",
     "x\x7F"
     "0\x7Fy",
     "<p>x\xEF\xBF\xBD"
     "0\xEF\xBF\xBDy</p>\n"},
    {"NUL is U+FFFD, the rest stays", std::string("a\0b [[c]]", 9),
     "<p>a\xEF\xBF\xBD"
     "b <a href=\"/wiki/C\" title=\"C\">c</a></p>\n"},
    {"page escaped as a whole, by its comments", "a &lt;!-- c --&gt; &quot;b&quot;",
     "<p>a  \"b\"</p>\n"},
    {"page escaped as a whole", "x&lt;ref&gt;note&lt;/ref&gt; a &amp;lt; b",
     "<p>x<sup id=\"cite_ref-1\" class=\"reference\"><a href=\"#cite_note-1\">[1]</a></sup> a &lt; "
     "b</p>\n"
     "<div class=\"mw-references-wrap\"><ol class=\"references\">\n<li id=\"cite_note-1\"><span "
     "class=\"mw-cite-backlink\"><a href=\"#cite_ref-1\">\u2191</a></span> <span "
     "class=\"reference-text\">note</span>\n</li>\n</ol></div>\n"},
};

// Where a hex digit follows a hex escape, the literal is split, since the escape would swallow it:
// \x7F directly before 0 would read as \x7F0. The NUL row gives its length, 9, because a plain
// literal would end at the zero byte. Heading ids are compared without case and against ids
// already given out: Foo_bar stands, Foo Bar becomes Foo_Bar_2, and FOO_BAR_2 then meets that one
// and becomes FOO_BAR_2_2. A line of six equals signs spends two on either side as h2 marks and
// keeps two as text.
TEST(Constructs, Bodies) { expect_bodies(k_bodies); }

// The wiki cuts an id after 1024 characters (not bytes); an HTML heading's text ends at a heading
// tag inside it, so nested ones do not read the same text twice.
TEST(Constructs, HeadingIdsAreCutAndReadOnce) {
    // The text is built from a character that takes two bytes in UTF-8, which is what tells a cut
    // by characters from a cut by bytes: 1024 bytes would hold only 512 of them.
    std::string long_text;
    // 1030 is six more than the limit, so the cut falls inside the run and the trailing " x" of
    // the heading must not reach the id.
    for (int i = 0; i < 1030; ++i) long_text += "\u00e9";
    // One page covers both rules: the wiki heading carries the overlong text, and the HTML h3 has
    // an h4 nested in it with text on either side.
    rendered r = render("== " + long_text + " x ==\n<h3>a<h4>b</h4>c</h3>");
    ASSERT_TRUE(r.ok);
    // Built separately from the input, so the expected id is exactly 1024 characters, or 2048
    // bytes.
    std::string cut;
    for (int i = 0; i < 1024; ++i) cut += "\u00e9";
    // The closing quote right after the cut text is what pins the length: an id with even one more
    // character would not match. On failure only the first 40 bytes are printed, as the body runs
    // to thousands.
    EXPECT_NE(r.body.find("<h2 id=\"" + cut + "\">"), std::string::npos) << r.body.substr(0, 40);
    // The h3 takes its id from "a" alone, since its text ends where the h4 begins; reading on to
    // its own closing tag would give "abc". The "c" after the nested heading still shows in the
    // body but counts for neither id.
    EXPECT_NE(r.body.find("<h3 id=\"a\">a<h4 id=\"b\">b</h4>c</h3>"), std::string::npos) << r.body;
}

// Constructs of every kind standing inside a span's style value, where the page drops them and
// joins the halves: the value is judged as it is written, so neither split word gets through.
const char *const k_split_constructs[] = {
    "<ref/>",
    "<ref name=a>n</ref>",
    "<math>x</math>",
    "<chem>x</chem>",
    "<ce>x</ce>",
    "<syntaxhighlight inline>x</syntaxhighlight>",
    "<source inline>x</source>",
    "{{formatnum:1234}}",
    "{{uc:x}}",
    "{{cite web|title=T}}",
    "{{Citation|url=http://a.example/|title=T}}",
    "{{t}}",
    "<!-- c -->",
    "<gallery>x</gallery>",
    "[[File:A.png|x]]",
    "[[File:A.png|thumb|x]]",
    "[[Category:C]]",
    "[[de:X]]",
    "__NOTOC__",
};

// The style values of the HTML's tags, in either quotes (text holds no '<' of its own).
std::vector<std::string> style_values(const std::string &html) {
    // Collects values in the order they stand in the HTML, unescaped by nothing, so the caller
    // sees the bytes as written. The list stays empty when no tag has a style. It relies on the
    // writer quoting its attributes and on values holding no bare '>', because a tag is taken to
    // end at the first one.
    std::vector<std::string> values;
    // The search resumes one character after each '<', so closing tags are visited as well; they
    // simply yield nothing.
    for (size_t lt = html.find('<'); lt != std::string::npos; lt = html.find('<', lt + 1)) {
        // Takes the tag from its '<' up to but not including the '>'. If no '>' follows, the
        // length comes out huge and substr stops at the end of the string, so an unfinished last
        // tag is still looked at.
        std::string tag = html.substr(lt, html.find('>', lt) - lt);
        // The leading space is part of the pattern, so an attribute whose name merely ends in
        // style, such as data-style, is not taken for one. The loop goes on after a hit, so a
        // second style in the same tag is collected too.
        for (size_t at = tag.find(" style="); at != std::string::npos;
             at = tag.find(" style=", at + 1)) {
            // The pattern is seven characters long, so the quote stands at offset 7 and the value
            // starts at offset 8. In <span style="color:red"> the pattern is found at 5, the quote
            // is at 12, the value starts at 13 and its closing quote is at 22, which gives a
            // length of 22 - 5 - 8 = 9.
            char quote = tag[at + 7];
            // The end is searched with the same quote character that opened the value, so the
            // other kind of quote may stand inside it.
            values.push_back(tag.substr(at + 8, tag.find(quote, at + 8) - at - 8));
        }
    }
    return values;
}

// Renders every construct under every flag set in two pages, which makes 19 * 3 * 2 = 114 renders.
// The danger covered is order: if a style were judged while the construct still splits a word, and
// the construct were dropped afterwards, the halves would meet in the output unjudged.
TEST(Constructs, SplitStyleWordsStayRefused) {
    // No flags, one flag, and two joined by OR. The assertions are the same for all three sets:
    // which constructs the options drop must make no difference to what a style value may hold.
    const unsigned flag_sets[] = {0, WTPAGE_DROP_FILES,
                                  WTPAGE_DROP_REFERENCES | WTPAGE_DROP_TABLES};
    for (const char *construct : k_split_constructs) {
        for (unsigned flags : flag_sets) {
            // A fresh struct for each pass, so no setting carries over from the one before. The
            // initialiser has to come first, as it could overwrite a flag set ahead of it.
            wtpage_options options;
            wtpage_options_init(&options, sizeof options);
            options.flags = flags;
            // Copied into a std::string because the pages below are joined with +, which does not
            // work between a literal and a plain character pointer.
            std::string c = construct;
            // The construct goes between "posi" and "tion", then between "u" and "rl(". With the
            // comment entry, for example, the first page reads posi<!-- c -->tion:fixed, which
            // becomes position:fixed once the comment is gone. The value stands in double quotes,
            // so an entry added to the list must not hold a double quote itself, or it would end
            // the value early and the case would test something else.
            for (const std::string &page :
                 {"<span style=\"posi" + c + "tion:fixed\">a</span>",
                  "<span style=\"background:u" + c + "rl(//evil/x)\">a</span>"}) {
                // Names the page and the flags in any failure below, since the assertions alone
                // would not tell which of the combinations was running.
                SCOPED_TRACE(page + " with flags " + std::to_string(flags));
                // A failed ASSERT_TRUE on the result leaves the whole test, so later combinations
                // do not run; the EXPECT checks further down let the loops go on.
                rendered r = render(page, &options);
                ASSERT_TRUE(r.ok) << r.error.message;
                // Only style values are searched, so the forbidden words may stand in the page's
                // text without failing the test. A body that has no style attribute left passes
                // with nothing checked, because dropping the attribute is as good a refusal as
                // replacing its value.
                for (const std::string &value : style_values(r.body)) {
                    EXPECT_EQ(value.find("position"), std::string::npos) << r.body;
                    // The parenthesis belongs to the search text, so what is refused is the
                    // function call and not the bare letters url.
                    EXPECT_EQ(value.find("url("), std::string::npos) << r.body;
                }
            }
        }
    }
}

// A joined value the core allows keeps its attributes; a refused one leaves a bare span, so the
// span's closing tag still has its opening one.
const body_case k_split_attributes[] = {
    {"allowed once joined",
     "<span style=\"color:<ref>n</ref>red\" title=\"x{{formatnum:1234}}\">a</span>",
     "<p><span style=\"color:red\" title=\"x\">a</span></p>\n"
     "<div class=\"mw-references-wrap\"><ol class=\"references\">\n<li id=\"cite_note-1\"><span "
     "class=\"mw-cite-backlink\"><a href=\"#cite_ref-1\">\u2191</a></span> <span "
     "class=\"reference-text\">n</span>\n</li>\n</ol></div>\n"},
    {"refused once joined", "<span title=\"t\" style=\"posi<math>x</math>tion:fixed\">a</span>b",
     "<p><span title=\"t\" style=\"/* insecure input */\">a</span>b</p>\n"},
};

TEST(Constructs, SplitAttributesJudgedAsWritten) { expect_bodies(k_split_attributes); }

TEST(Constructs, LinkBaseOption) {
    wtpage_options options;
    wtpage_options_init(&options, sizeof options);
    // The base takes the place of /wiki/ and the encoded title is put straight after it, so the
    // option has to bring its own final slash. Its '&' checks that the base is escaped as
    // attribute text like the rest of the href.
    options.link_base = "https://w.example/a&b/";
    rendered r = render("[[x y]] [[#s]]", &options);
    ASSERT_TRUE(r.ok);
    // The page link gets the base, giving a&amp;b/X_y, but the fragment link stays a plain #s,
    // since it points into the same page.
    EXPECT_EQ(r.body,
              "<p><a href=\"https://w.example/a&amp;b/X_y\" title=\"X y\">x y</a> "
              "<a href=\"#s\">#s</a></p>\n");
}

// Links as the wiki writes them: the canonical title in the href and the title, and pages of
// other wikis as external links.
const body_case k_wiki_links[] = {
    // Escapes that spell no UTF-8 character would read as U+FFFD: no title, so no link.
    {"an escape counts only when it spells a whole UTF-8 character",
     "[[S%efano Bianco]] [[Caf%C3%A9]] [[x%C3]]",
     "<p>[[S%efano Bianco]] <a href=\"/wiki/Caf%C3%A9\" title=\"Caf\xC3\xA9\">Caf\xC3\xA9</a> "
     "[[x%C3]]</p>\n"},
    {"first letters upper-cased, namespace too", "[[a b]] [[user talk:x_y]] [[é]] [[Help: x]]",
     "<p><a href=\"/wiki/A_b\" title=\"A b\">a b</a> "
     "<a href=\"/wiki/User_talk:X_y\" title=\"User talk:X y\">user talk:x_y</a> "
     "<a href=\"/wiki/%C3%89\" title=\"\xC3\x89\">\xC3\xA9</a> "
     "<a href=\"/wiki/Help:X\" title=\"Help:X\">Help: x</a></p>\n"},
    {"runs of spaces, '_' and no-break spaces are one",
     "[[A  _b\xC2\xA0"
     "c]]",
     "<p><a href=\"/wiki/A_b_c\" title=\"A b c\">A  _b\xC2\xA0"
     "c</a></p>\n"},
    {"percent sequences decoded, in the title and the text", "[[7%25 x]] [[a%26b|a%26b]]",
     "<p><a href=\"/wiki/7%25_x\" title=\"7% x\">7% x</a> "
     "<a href=\"/wiki/A%26b\" title=\"A&amp;b\">a%26b</a></p>\n"},
    // The wiki decodes '%' escapes, then references, and links no title that holds a byte
    // titles cannot, an escape or a reference still, or "~~~": such a link stays text.
    {"a target that decodes to no title is text",
     "[[a%0Ab]] [[7%2525 x]] [[%3c%23]] [[a%7Cb]] [[Foo &amp;amp; bar]] [[&#91;x]] [[a~~~]]",
     "<p>[[a%0Ab]] [[7%2525 x]] [[%3c%23]] [[a%7Cb]] [[Foo &amp;amp; bar]] [[&#91;x]] "
     "[[a~~~]]</p>\n"},
    {"a title that would climb as a path, or holds U+FFFD, is text",
     "[[./a]] [[../a|b]] [[a/./b]] [[a/../b]] [[a/.]] [[a/..]] [[.]] [[..]] [[a\xEF\xBF\xBD]]",
     "<p>[[./a]] [[../a|b]] [[a/./b]] [[a/../b]] [[a/.]] [[a/..]] [[.]] [[..]] "
     "[[a\xEF\xBF\xBD]]</p>\n"},
    {"dots that climb nothing", "[[a.b/c..d]] [[...]] [[a#./b]]",
     "<p><a href=\"/wiki/A.b/c..d\" title=\"A.b/c..d\">a.b/c..d</a> "
     "<a href=\"/wiki/...\" title=\"...\">...</a> "
     "<a href=\"/wiki/A#./b\" title=\"A\">a#./b</a></p>\n"},
    {"references in the target name its characters", "[[Foo &amp; bar]] [[A&#39;b]]",
     "<p><a href=\"/wiki/Foo_%26_bar\" title=\"Foo &amp; bar\">Foo &amp; bar</a> "
     "<a href=\"/wiki/A%27b\" title=\"A'b\">A&#39;b</a></p>\n"},
    {"leading no-break spaces go whole", "[[\xC2\xA0 main]]",
     "<p><a href=\"/wiki/Main\" title=\"Main\">\xC2\xA0 main</a></p>\n"},
    {"a fragment is not in the title", "[[a#B c]]",
     "<p><a href=\"/wiki/A#B_c\" title=\"A\">a#B c</a></p>\n"},
    {"a category link through its colon", "[[:category:X]]",
     "<p><a href=\"/wiki/Category:X\" title=\"Category:X\">category:X</a></p>\n"},
    {"interwiki and inline language links", "[[wikt:a b#c|w]] [[:fr:Été]] [[Commons:File:x]]",
     "<p><a href=\"https://en.wiktionary.org/wiki/a_b#c\" class=\"extiw\" title=\"wikt:a "
     "b#c\">w</a> "
     "<a href=\"https://fr.wikipedia.org/wiki/%C3%89t%C3%A9\" class=\"extiw\" "
     "title=\"fr:\xC3\x89t\xC3\xA9\">fr:\xC3\x89t\xC3\xA9</a> "
     "<a href=\"https://commons.wikimedia.org/wiki/File:x\" class=\"extiw\" "
     "title=\"Commons:File:x\">Commons:File:x</a></p>\n"},
    {"a namespace wins over an interwiki prefix", "[[Wikipedia:About]]",
     "<p><a href=\"/wiki/Wikipedia:About\" title=\"Wikipedia:About\">Wikipedia:About</a></p>\n"},
    {"foreign namespaces", "[[Kategori:A]][[Lêer:B.png|thumb|cap]]x",
     "<figure class=\"mw-default-size\" typeof=\"mw:File/Thumb\"><figcaption>cap</figcaption>"
     "</figure>\n<p>x</p>\n"},
};

// Decoding happens once and the result is then encoded anew. [[7%25 x]] decodes to the title "7%
// x", whose href is written 7%25_x; [[7%2525 x]] decodes to "7%25 x", which still holds an escape,
// so it stays text. Local titles get an upper-case first letter, as \xC3\xA9 becoming %C3%89
// shows, while an interwiki target keeps its case: wikt:a b#c leads to a_b#c.
TEST(Constructs, WikiLinks) { expect_bodies(k_wiki_links); }

TEST(Constructs, InterwikiOption) {
    // An entry is a prefix, an equals sign and an address in which $1 stands for the title. The
    // first entry has further equals signs in its address, so only the first one may split it.
    // With "a b" as the title, x?t=$1&a=1 becomes x?t=a_b&a=1, and the '&' is escaped in the href.
    const char *const entries[] = {"wikt=https://w.example/x?t=$1&a=1", "foo=/local/$1"};
    wtpage_options options;
    wtpage_options_init(&options, sizeof options);
    // A pointer and a count; the count is written by hand and must follow the array when entries
    // are added or removed.
    options.interwiki = {entries, 2};
    // Foo:Bar is matched by the entry "foo", so prefixes are compared without regard to case. The
    // last link has no colon, so the word wikt alone is an ordinary page title and not a prefix.
    rendered r = render("[[wikt:a b]] [[Foo:Bar]] [[wikt]]", &options);
    ASSERT_TRUE(r.ok);
    // The options' prefixes come before the built-in map; interwiki links are not the page's.
    EXPECT_EQ(r.body,
              "<p><a href=\"https://w.example/x?t=a_b&amp;a=1\" class=\"extiw\" "
              "title=\"wikt:a b\">wikt:a b</a> "
              "<a href=\"/local/Bar\" class=\"extiw\" title=\"Foo:Bar\">Foo:Bar</a> "
              "<a href=\"/wiki/Wikt\" title=\"Wikt\">wikt</a></p>\n");
    // The closing bracket right after the entry pins the list to this single link, so neither
    // interwiki link may appear in it. The target is given as the page wrote it, "wikt", although
    // the href and title in the body have the capital.
    EXPECT_NE(r.metadata.find("\"links\":[{\"target\":\"wikt\",\"text\":\"wikt\"}]"),
              std::string::npos);
}

// Gives each of four word lists one extra word and uses all four in a single page, then checks the
// body for what stays visible and the metadata for what was taken out.
TEST(Constructs, WordListsExtendTheTables) {
    const char *const categories[] = {"Catégorie"};
    const char *const files[] = {"Fichier"};
    const char *const redirects[] = {"REDIRECTION"};
    const char *const languages[] = {"xx"};
    wtpage_options options;
    wtpage_options_init(&options, sizeof options);
    // Each list is a pointer with a count of 1, and the arrays are locals of the test, so they
    // live until after the render call.
    options.category_names = {categories, 1};
    options.file_names = {files, 1};
    options.redirect_words = {redirects, 1};
    options.language_codes = {languages, 1};
    // The redirect word is written in lower case although the list has it in capitals, so it has
    // to match in any case. In the file link the first two of the four closing brackets end [[In]]
    // and the last two end the file link, which checks that a link nested in a caption does not
    // close the outer one.
    rendered r = render(
        "#redirection [[Cible]]\n[[Catégorie:C]][[Fichier:F.png|thumb|[[In]]]][[xx:T]]", &options);
    ASSERT_TRUE(r.ok);
    // The category and the language link leave no trace in the body. The file becomes a figure
    // that holds only its caption, with the nested link written as usual.
    EXPECT_EQ(r.body,
              "<p>Redirect to <a href=\"/wiki/Cible\" title=\"Cible\">Cible</a></p>\n"
              "<figure class=\"mw-default-size\" typeof=\"mw:File/Thumb\"><figcaption>"
              "<a href=\"/wiki/In\" title=\"In\">In</a></figcaption></figure>\n");
    // Metadata is checked by fragments, so these lines do not depend on the order of its fields or
    // on fields not named here.
    EXPECT_NE(r.metadata.find("\"redirect\":\"Cible\""), std::string::npos);
    // The name is listed without its namespace, and the brackets on both sides mean it is the only
    // category.
    EXPECT_NE(r.metadata.find("\"categories\":[\"C\"]"), std::string::npos);
    // Without brackets around it the fragment only asks that the entry is present, with the added
    // code "xx" and the title split at the colon.
    EXPECT_NE(r.metadata.find("{\"code\":\"xx\",\"title\":\"T\"}"), std::string::npos);
    // A link inside a caption counts as a link of the page. This check also leaves open whether
    // the redirect's target is listed among the links.
    EXPECT_NE(r.metadata.find("{\"target\":\"In\",\"text\":\"In\"}"), std::string::npos);
}

}  // namespace
}  // namespace wt_page_test
