"""HTML as a reader sees it: the visible text, and a normalised structure for exact comparison.

With html5lib (python3-html5lib) a fragment is parsed as a browser parses it, so implied and
repaired markup (`<tbody>`, a `<p>` closed by a block, misnested inline tags) compares as the
tree it gives; without it, the standard library's html.parser reads the tags as written.
"""

import html
import html.parser
import re

try:
    import html5lib
except ImportError:  # the fallback: tags as written
    html5lib = None

BLOCKS = {"address", "article", "aside", "blockquote", "br", "caption", "center", "dd", "div",
          "dl", "dt", "figcaption", "figure", "footer", "h1", "h2", "h3", "h4", "h5", "h6",
          "header", "hr", "li", "main", "nav", "ol", "p", "pre", "section", "table", "tbody",
          "td", "tfoot", "th", "thead", "tr", "ul"}
HIDDEN = {"script", "style", "head", "title"}
# The engine's decorations that are not the page's text: edit links, the wrapper, the table of
# contents (the engine's renders here leave it out) and the back links of a reference list (ours
# too: a link back to a note's marker).
HIDDEN_CLASSES = {"mw-editsection", "mw-cite-backlink", "toctogglespan", "toc"}
VOID = {"area", "base", "br", "col", "embed", "hr", "img", "input", "link", "meta", "source",
        "track", "wbr"}


def _hides(tag, attrs):
    classes = set((attrs.get("class") or "").split())
    back_link = tag == "a" and (attrs.get("href") or "").startswith(("#cite-ref-", "#cite_ref-"))
    return tag in HIDDEN or bool(classes & HIDDEN_CLASSES) or attrs.get("id") == "toc" or back_link


def _events_html5lib(fragment):
    """("<", tag, attrs) / ("t", text) / (">", tag) of the tree html5lib builds, hidden subtrees
    left out; iterative, so deep nesting costs no recursion."""
    root = html5lib.parseFragment(fragment, container="div", treebuilder="etree",
                                  namespaceHTMLElements=False)
    events = []
    if root.text:
        events.append(("t", root.text))
    stack = [(child, False) for child in reversed(list(root))]
    while stack:
        node, closing = stack.pop()
        if closing:
            events.append((">", node.tag))
            if node.tail:
                events.append(("t", node.tail))
            continue
        if not isinstance(node.tag, str) or _hides(node.tag, node.attrib):  # comments, hidden
            if node.tail:
                events.append(("t", node.tail))
            continue
        events.append(("<", node.tag, tuple(sorted((k, v or "") for k, v in node.attrib.items()))))
        if node.tag in VOID:
            if node.tail:
                events.append(("t", node.tail))
            continue
        if node.text:
            events.append(("t", node.text))
        stack.append((node, True))
        stack.extend((child, False) for child in reversed(list(node)))
    return events


class _Walker(html.parser.HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.events = []
        self.stack = []  # (tag, hidden)

    def _hidden(self):
        return any(hidden for _, hidden in self.stack)

    def handle_starttag(self, tag, attrs):
        hidden = _hides(tag, dict(attrs))
        if not self._hidden() and not hidden:
            self.events.append(("<", tag, tuple(sorted((k, v or "") for k, v in attrs))))
        if tag not in VOID:
            self.stack.append((tag, hidden))

    def handle_startendtag(self, tag, attrs):
        self.handle_starttag(tag, attrs)
        if tag not in VOID and self.stack and self.stack[-1][0] == tag:
            self.stack.pop()

    def handle_endtag(self, tag):
        if tag in VOID:
            return
        for index in range(len(self.stack) - 1, -1, -1):
            if self.stack[index][0] == tag:
                # the closing tag of a hidden element is hidden with it
                shown = not any(hidden for _, hidden in self.stack[:index + 1])
                del self.stack[index:]
                if shown:
                    self.events.append((">", tag))
                return
        if not self._hidden():
            self.events.append((">", tag))

    def handle_data(self, data):
        if not self._hidden():
            self.events.append(("t", data))


def strip_engine_wrapper(fragment):
    fragment = re.sub(r"<!--.*?-->", "", fragment, flags=re.S)
    match = re.fullmatch(r'\s*<div class="mw-parser-output">(.*)</div>\s*', fragment, re.S)
    return match.group(1) if match else fragment


def events(fragment):
    fragment = strip_engine_wrapper(fragment)
    if html5lib is not None:
        return _events_html5lib(fragment)
    walker = _Walker()
    walker.feed(fragment)
    walker.close()
    return walker.events


def text_of(events_list):
    out = []
    for event in events_list:
        if event[0] == "t":
            out.append(event[1])
        elif event[1] in BLOCKS:
            out.append(" ")
    return re.sub(r"\s+", " ", "".join(out).replace("\u00a0", " ")).strip()


def structure_of(events_list):
    out = []
    for event in events_list:
        if event[0] == "t":
            text = re.sub(r"\s+", " ", event[1])
            if text.strip():
                out.append(text.strip())
        elif event[0] == "<":
            out.append("<%s%s>" % (event[1], "".join(' %s="%s"' % a for a in event[2])))
        else:
            out.append("</%s>" % event[1])
    return "\n".join(out)


def visible_text(fragment):
    return text_of(events(fragment))


def structure(fragment):
    """Tags with sorted attributes and text with whitespace collapsed; whitespace-only text left
    out: two fragments with the same structure differ at most in whitespace and attribute order."""
    return structure_of(events(fragment))
