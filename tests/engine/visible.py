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


HEADINGS = {"h1", "h2", "h3", "h4", "h5", "h6"}


def _unwrap_headlines(root):
    """The engine writes a heading's anchor on a <span class="mw-headline"> inside it, where ours
    (and the engine's later releases) put the id on the heading itself: compare them as one."""
    for heading in root.iter():
        if heading.tag not in HEADINGS or (heading.text or "").strip():
            continue
        # past the empty anchors the engine writes first (a heading's legacy id)
        at = 0
        while (at < len(heading) and heading[at].tag == "span" and not len(heading[at])
               and not (heading[at].text or "").strip() and not (heading[at].tail or "").strip()
               and "mw-headline" not in (heading[at].get("class") or "").split()):
            at += 1
        if at == len(heading):
            continue
        span = heading[at]
        if span.tag != "span" or "mw-headline" not in (span.get("class") or "").split():
            continue
        if span.get("id") is not None:
            heading.set("id", span.get("id"))
        before = heading[at - 1] if at else None
        if before is None:
            heading.text = (heading.text or "") + (span.text or "")
        else:
            before.tail = (before.tail or "") + (span.text or "")
        children = list(span)
        heading.remove(span)
        for index, child in enumerate(children):
            heading.insert(at + index, child)
        if children:
            children[-1].tail = (children[-1].tail or "") + (span.tail or "")
        elif before is None:
            heading.text += span.tail or ""
        else:
            before.tail += span.tail or ""


def _events_html5lib(fragment):
    """("<", tag, attrs) / ("t", text) / (">", tag) of the tree html5lib builds, hidden subtrees
    left out; iterative, so deep nesting costs no recursion."""
    # Parsed inside a <div> of its own: html5lib's etree fragment loses what HTML moves out of
    # a table (foster parenting) when the table stands at the fragment's top level.
    parsed = html5lib.parseFragment("<div>" + fragment, container="div", treebuilder="etree",
                                    namespaceHTMLElements=False)
    wrapper, rest = parsed[0], list(parsed)[1:]  # rest: past a stray </div> of the fragment's
    root = parsed.makeelement("div", {})
    root.text = wrapper.text
    root.extend(list(wrapper))
    if wrapper.tail:
        if len(root):
            root[-1].tail = (root[-1].tail or "") + wrapper.tail
        else:
            root.text = (root.text or "") + wrapper.tail
    root.extend(rest)
    _unwrap_headlines(root)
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
        self.stack = []  # (tag, hidden, unwrapped)

    def _hidden(self):
        return any(hidden for _, hidden, _ in self.stack)

    def handle_starttag(self, tag, attrs):
        attributes = dict(attrs)
        hidden = _hides(tag, attributes)
        at = len(self.events) - 1
        while (at >= 1 and self.events[at] == (">", "span") and self.events[at - 1][0] == "<"
               and self.events[at - 1][1] == "span"):
            at -= 2  # past the empty anchors the engine writes first
        last = self.events[at] if at >= 0 else None
        if (tag == "span" and "mw-headline" in (attributes.get("class") or "").split() and last
                and last[0] == "<" and last[1] in HEADINGS and not self._hidden()):
            # as _unwrap_headlines: the anchor's id moves to the heading, the span goes
            kept = dict(last[2])
            if attributes.get("id") is not None:
                kept["id"] = attributes["id"]
            self.events[at] = ("<", last[1], tuple(sorted(kept.items())))
            self.stack.append((tag, False, True))
            return
        if not self._hidden() and not hidden:
            self.events.append(("<", tag, tuple(sorted((k, v or "") for k, v in attrs))))
        if tag not in VOID:
            self.stack.append((tag, hidden, False))

    def handle_startendtag(self, tag, attrs):
        self.handle_starttag(tag, attrs)
        if tag not in VOID and self.stack and self.stack[-1][0] == tag:
            self.stack.pop()

    def handle_endtag(self, tag):
        if tag in VOID:
            return
        for index in range(len(self.stack) - 1, -1, -1):
            if self.stack[index][0] == tag:
                # the closing tag of a hidden element is hidden with it, an unwrapped one goes
                shown = not any(hidden for _, hidden, _ in self.stack[:index + 1]) and not self.stack[index][2]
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
