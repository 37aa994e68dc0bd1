"""The host page: every fragment inserted into a page that has content of its own around it and
after it, where nothing of the fragment may restyle or close that content.

Each case wraps the fragment in one host element of every inline name the library can write (the
parser reopens formatting elements left open, and a stray closing tag of a formatting element
ends the host's own), puts host text right after it, inside those elements, and a host paragraph
after them. The check reads the DOM that Chromium dumps: around each fragment the host's elements
must be exactly as written, each once, holding nothing but what the host put there.
"""
import html.parser
import json

WRAPPERS = ('b', 'i', 'u', 's', 'small', 'code', 'span', 'del', 'sub', 'sup')
VOID = {'br', 'hr', 'img', 'meta', 'input', 'link', 'base', 'embed', 'source', 'area', 'col',
        'param', 'track', 'wbr', 'keygen'}

# Raw markup, not the library's: each leaks in its own way and must be flagged, or the check
# itself is broken. The last one is shaped like the library's output and must pass.
CONTROL_LEAKS = [
    ('left-open-b', b'<p><b>x</p>\n'),
    ('left-open-code', b'<ul>\n<li><code>x</li>\n</ul>\n'),
    ('stray-close-b', b'<p>x</b>y</p>\n'),
    ('stray-close-small', b'<h2 id="a">x</small></h2>\n'),
]
CONTROL_CLEAN = ('clean', b'<p><b>x</b><i>y<u>z</u></i><span class="c">s</span><small>t</small>'
                          b'</p>\n<ul>\n<li><code>c</code></li>\n</ul>\n')


# Wikitext that opens or closes tags without balancing them, in every kind of scope.
SCOPED_TAGS = ['code', 's', 'del', 'sub', 'sup', 'u', 'b', 'i', 'span', 'small']
CONTEXTS = [
    ('plain', '%s'),
    ('lines', 'a %s\nb'),
    ('h2', '== %s =='),
    ('item', '* %s\n** y'),
    ('term', '; %s : d'),
    ('definition', '; t : %s'),
    ('intlabel', '[[A|%s]]s'),
    ('extlabel', '[http://example.com/ %s]'),
    ('nested-label', '[[A|[http://example.com/ %s] b]]'),
]


def leak_inputs():
    shapes = []
    for tag in SCOPED_TAGS:
        shapes += [('open-' + tag, '<%s>x' % tag), ('stray-' + tag, 'x</%s>y' % tag),
                   ('crossed-' + tag, '<%s><b>x</%s>y' % (tag, tag))]
    shapes += [('open-span-attrs', '<span class="c" style="color:red">x'),
               ('deep', '<b>' * 70 + 'x'), ('stray-run', '</b></i></span></small>' * 3)]
    cases = []
    for label, text in shapes:
        for cname, fmt in CONTEXTS:
            cases.append(('%s@%s' % (label, cname), (fmt % text).encode()))
    cases += [
        ('crossing-four-identical', b"''<b><b><b><b>x''"),
        ('paragraph-then-list', b'<b>x\n* y</b>'),
        ('label-closes-outer', b'<b>[[A|x</b>]] y'),
        ('term-opens-definition-closes', b';<b>t:d</b>'),
        ('item-then-sibling', b'# <u>a\n# b</u>'),
    ]
    return cases


# What the scopes do not contain yet: the parser keeps at most three identical formatting elements
# in its list of active ones, so a closing tag or an apostrophe closer that crosses four or more
# identical open tags loses the oldest for good, and the fragment's last closer of that name then
# ends a host element of the same name around the fragment. Listed so the check stays strict for
# everything else; a case here that stops leaking fails the check, so the list cannot go stale.
KNOWN_RESIDUAL = {'crossing-four-identical', 'block-17@italic'}


def wrap(fragment):
    opening = b''.join(b'<%s data-wt-host="%s">' % (n.encode(), n.encode()) for n in WRAPPERS)
    closing = b''.join(b'</%s>' % n.encode() for n in reversed(WRAPPERS))
    return (opening + b'<div data-wt-host="slot">' + fragment + b'</div>'
            b'<em data-wt-host="after">after</em>' + closing + b'<p data-wt-host="next">next</p>')


def build_page(fragments):
    """The fragments twice: in the page source, and through innerHTML once the page is parsed."""
    cases = [wrap(f) for f in fragments]
    # Safe inside <script>: no "</script>", no "<!--", nothing above ASCII.
    dynamic = json.dumps([c.decode('utf-8', 'replace') for c in cases], ensure_ascii=True)
    dynamic = dynamic.replace('<', '\\u003c').replace('>', '\\u003e')
    script = ('document.addEventListener("DOMContentLoaded", function () {'
              'var zone = document.querySelector("[data-wt-zone=dynamic]");'
              'var cases = %s;'
              'for (var i = 0; i < cases.length; i++) {'
              'var d = document.createElement("div"); d.setAttribute("data-wt-case", i);'
              'zone.appendChild(d); d.innerHTML = cases[i]; }});' % dynamic)
    out = [b'<!DOCTYPE html><html><head><meta charset="utf-8"><title>host</title><script>',
           script.encode(), b'</script></head><body><div data-wt-zone="inline">']
    # No whitespace between cases: it would give the parser a place to reopen elements left open.
    for i, case in enumerate(cases):
        out += [b'<div data-wt-case="', str(i).encode(), b'">', case, b'</div>']
    out.append(b'</div><div data-wt-zone="dynamic"></div></body></html>\n')
    return b''.join(out)


class Node:
    def __init__(self, tag, attrs, parent):
        self.tag = tag
        self.attrs = dict(attrs)
        self.parent = parent
        self.children = []  # Node, or str for text

    def elements(self):
        return [c for c in self.children if isinstance(c, Node)]

    def text(self):
        return ''.join(c for c in self.children if isinstance(c, str))


class TreeBuilder(html.parser.HTMLParser):
    """The tree of a serialised DOM, which is well nested: every end tag closes the current node."""

    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.root = Node('#root', [], None)
        self.current = self.root

    def handle_starttag(self, tag, attrs):
        node = Node(tag, attrs, self.current)
        self.current.children.append(node)
        if tag not in VOID:
            self.current = node

    def handle_startendtag(self, tag, attrs):
        self.current.children.append(Node(tag, attrs, self.current))

    def handle_endtag(self, tag):
        node = self.current
        while node is not self.root and node.tag != tag:
            node = node.parent
        if node is not self.root:
            self.current = node.parent

    def handle_data(self, data):
        self.current.children.append(data)


def _walk(node):
    for c in node.elements():
        yield c
        yield from _walk(c)


def case_problem(case):
    """What the fragment did to the host around it, or None."""
    hosts = {}
    for el in _walk(case):
        label = el.attrs.get('data-wt-host')
        if label is not None:
            hosts.setdefault(label, []).append(el)
    for label in WRAPPERS + ('slot', 'after', 'next'):
        found = hosts.get(label, [])
        if len(found) != 1:
            return 'host <%s> appears %d times (closed and reopened?)' % (label, len(found))
    one = {label: found[0] for label, found in hosts.items()}
    chain = [one[n] for n in WRAPPERS]
    expect = [(case, [chain[0], one['next']])]
    expect += [(chain[k], [chain[k + 1]]) for k in range(len(chain) - 1)]
    expect.append((chain[-1], [one['slot'], one['after']]))
    for parent, children in expect:
        if parent.elements() != children or parent.text().strip():
            return 'host <%s> holds %s' % (parent.attrs.get('data-wt-host', 'case'), ' '.join(
                '<%s>' % c.tag for c in parent.elements()) or repr(parent.text()[:80]))
    for label, text in (('after', 'after'), ('next', 'next')):
        if one[label].elements() or one[label].text() != text:
            return 'host <%s> was restyled: %s' % (label, ' '.join(
                '<%s>' % c.tag for c in one[label].elements()))
    return None


def check(dom, count):
    """{zone: [(case index, problem), ...]} for both insertions; a missing case is a problem."""
    tree = TreeBuilder()
    tree.feed(dom)
    tree.close()
    result = {}
    for zone in _walk(tree.root):
        name = zone.attrs.get('data-wt-zone')
        if name is None:
            continue
        seen = {}
        for case in zone.elements():
            if 'data-wt-case' in case.attrs:
                seen[int(case.attrs['data-wt-case'])] = case
        problems = []
        for i in range(count):
            if i not in seen:
                problems.append((i, 'case missing from the zone'))
            else:
                why = case_problem(seen[i])
                if why:
                    problems.append((i, why))
        result[name] = problems
    return result
