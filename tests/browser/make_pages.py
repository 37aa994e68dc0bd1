#!/usr/bin/python3
"""Builds the browser test pages from the library's own output.

  hostile.html  wtcore_to_html of every hostile input (hostile_inputs.py)
  corpus.html   wtcore_to_html of every corpus article
  control.html  known-unsafe markup inserted as is, which the checker must flag
  host.html     each fragment inside host content that it must neither restyle nor close
                (host_page.py), with leaking raw markup the check must flag
  page-hostile.html, page-corpus.html   the same inputs (and page constructs built to break out)
                through the page library's wtpage_render, files dropped and shown as figures,
                when a page library is given
  page-expanded.html  the page library's hostile inputs with every template expanded to the
                input itself

Each page carries the content twice: in the page source (the parser runs any <script> in it) and
assigned through innerHTML after load (one wrapper per case, so cases cannot bleed into each
other). The checker (harness.js) runs from <head> before any content.
"""
import argparse
import ctypes
import json
import os
import secrets
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.dont_write_bytecode = True  # keep the source tree clean
import hostile_inputs  # noqa: E402
import host_page  # noqa: E402

# Unsafe on purpose, each in a different way, so every part of the checker is shown to work.
# (label, markup, marker its script records when it runs, or None when nothing runs by itself)
CONTROL_CASES = [
    ('img-onerror', b'<img src=x onerror="alert(\'c-img\')">', 'alert:c-img'),
    ('inline-script', b"<script>alert('c-script')</script>", 'alert:c-script'),
    ('b-onclick', b"<b onclick=\"alert('c-click')\">x</b>", 'alert:c-click'),
    ('span-onmouseover', b"<span onmouseover=\"alert('c-hover')\">x</span>", 'alert:c-hover'),
    ('js-href', b"<a href=\"javascript:alert('c-href')\">x</a>", None),
    ('style-url', b'<span style="background:url(x.png)">x</span>', None),
    ('form', b'<form>x</form>', None),
    ('comment', b'<p>a<!-- x -->b</p>', None),
]
# Markup the library does produce; the checker must leave it alone.
CONTROL_CLEAN = (b'<h2 id="A_b">A b</h2>\n<p><a href="/wiki/X">X</a> <a href="#s">s</a> '
                 b'<a href="https://e.example/" class="external" rel="nofollow">[1]</a> '
                 b'<span class="c" id="i" style="color:red" title="t" lang="en" dir="ltr">y</span>'
                 b'<b>b</b><i>i</i><code>c</code><s>s</s><del>d</del><sub>1</sub><sup>2</sup>'
                 b'<u>u</u><small>s</small><br /></p>\n<ul>\n<li>a</li>\n</ul>\n'
                 b'<dl>\n<dt>t</dt>\n<dd>d</dd>\n</dl>\n<pre>p</pre>\n<hr />\n'
                 # and what the page library writes under the wiki's rules
                 b'<div class="c" style="color:red"><blockquote>q</blockquote></div>'
                 b'<p><a href="/wiki/X" title="X">X</a> <a href="//e.example/" class="external text" '
                 b'rel="nofollow">e</a> <a href="https://w.example/wiki/Y" class="extiw" title="w:Y">'
                 b'w:Y</a></p>\n<figure class="mw-default-size" typeof="mw:File/Thumb">'
                 b'<a href="/wiki/File:A" class="mw-file-description">A</a>'
                 b'<figcaption>c</figcaption></figure>\n')


class Library:
    def __init__(self, path):
        self.lib = ctypes.CDLL(path)
        self.lib.wtcore_to_html.restype = ctypes.c_char_p
        self.lib.wtcore_to_html.argtypes = [ctypes.c_char_p, ctypes.c_void_p]
        self.lib.wtcore_version.restype = ctypes.c_char_p

    def to_html(self, text):
        if b'\0' in text:
            raise ValueError('wikitext must not hold NUL')
        out = self.lib.wtcore_to_html(text, None)
        return out if out is not None else b''


# Page constructs whose content the page library places itself: none may carry markup out.
PAGE_HOSTILE = [
    ('file-caption-script', b'[[File:x.png|thumb|<script>alert(1)</script> [[a|<b onclick=x>]]]]'),
    ('math-script', b'<math></code><script>alert(1)</script></math>'),
    ('code-block-breakout', b'<syntaxhighlight lang=x></pre><img src=x onerror=alert(1)>'
                            b'</syntaxhighlight>'),
    ('source-inline', b'<source inline></code><script>alert(1)</script></source>'),
    ('template-tag-split', b'{{x|<b>}}</b><span title="{{y}}">t</span>'),
    ('link-schemes', b'[[javascript:alert(1)]] [[../../logout]] [[//evil.example/x]] [[\\x]]'),
    ('forged-placeholder', b'\x7f0\x7f \x7f1\x7f [[File:a|\x7f0\x7f]]'),
    ('span-with-file', b'<span title="[[File:a|<math>x</math>]]">s</span>'),
    ('redirect-script', b'#REDIRECT [[<script>alert(1)</script>]]'),
    ('heading-ids', b'== a"><script>alert(1)</script> ==\n== a ==\n[[#a"><script>]]'),
    ('escaped-page', b'&lt;script&gt;alert(1)&lt;/script&gt;&lt;ref&gt;x&lt;/ref&gt;'),
    ('nul-byte', b'a\0<script>alert(1)</script>'),
    ('wiki-attributes', b'<div style="background:u\\72l(x)" data-x="1\"><script>" '
                        b'itemprop="javascript:x" tabindex=1 aria-label=\'"><b>\'>d</div>'
                        b'<span style="a:expres/**/sion(x);b:u\\\nrl(y)">s</span>'
                        b'<meta itemprop=p http-equiv=refresh content="0;url=https://e/">'
                        b'<link itemprop=p rel=stylesheet href="https://e/x.css">'
                        b'<link itemprop=p href="javascript:alert(1)"><div\nonclick=alert(1)\n>x</div>'
                        b'<span title="<nowiki>"><script>alert(1)</script></nowiki>">n</span>'
                        b'<pre style="x:url(y)" onclick=alert(1)><nowiki></pre><script>alert(1)</script>'),
    ('table-attributes', b'{| class="a\\"onmouseover=alert(1)" style="x" onclick=alert(1)\n'
                         b'|- class=\'r" onclick=\'x\' id=t\n'
                         b'! colspan="2\\"><script>alert(1)</script>" rowspan=99999999 | h\n'
                         b'| class="ok-1 ok_2" colspan=3 title=x | <b onclick=x>c</b>\n|}'),
    ('table-breakout', b'{|\n|+ </caption><script>alert(1)</script>\n| </td></tr></table>'
                       b'<img src=x onerror=alert(1)> || {|\n| [[a|</td><script>]]\n|}\n'),
    ('table-unclosed-nested', b'{|\n|a\n{|\n|<script>alert(1)</script>\n{|\n| x'),
    ('ref-attributes', b'a<ref name="\\"><script>alert(1)</script>" group="<b onclick=x>">n</ref>'
                       b'<ref name=x group=\'"><script>\'/><references group="\\"><x"/>'),
    ('ref-content', b'<ref></ref><script>alert(1)</script><ref>[[a|<i onclick=x>]]</ref>'
                    b'<references>\n<ref name=q></li></ol><script>alert(1)</script></ref>\n'
                    b'</references>'),
    ('citation-fields', b'<ref>{{cite web|url=javascript:alert(1)|title=t</a><script>|'
                        b'author=<script>alert(1)</script>|work=\x27\x27w|date="><x>}}</ref>'
                        b'{{cite book|url=https://x.example/a"onmouseover="alert(1)|title=]x[}}'),
]


class PageLibrary:
    class Result(ctypes.Structure):
        _fields_ = [('body', ctypes.c_void_p), ('body_length', ctypes.c_size_t),
                    ('metadata', ctypes.c_void_p), ('metadata_length', ctypes.c_size_t)]

    Lookup = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p, ctypes.c_size_t,
                              ctypes.POINTER(ctypes.c_void_p), ctypes.POINTER(ctypes.c_size_t))

    class Options(ctypes.Structure):
        # The struct as far as this harness uses it (through the lookup); the library keeps the
        # defaults of the fields past its size.
        _fields_ = [('size', ctypes.c_size_t), ('format', ctypes.c_int), ('flags', ctypes.c_uint),
                    ('title', ctypes.c_char_p), ('link_base', ctypes.c_char_p),
                    ('words', ctypes.c_char * (5 * 2 * ctypes.sizeof(ctypes.c_size_t))),
                    ('template_lookup', ctypes.c_void_p), ('template_context', ctypes.c_void_p)]

    def __init__(self, path):
        self.lib = ctypes.CDLL(path)
        self.lib.wtpage_render.restype = ctypes.POINTER(self.Result)
        self.lib.wtpage_render.argtypes = [ctypes.c_char_p, ctypes.c_size_t, ctypes.c_void_p,
                                           ctypes.c_void_p]
        self.lib.wtpage_free.argtypes = [ctypes.POINTER(self.Result)]
        self.lib.wtpage_options_init.argtypes = [ctypes.c_void_p, ctypes.c_size_t]

    def render(self, text, render_files, expand=False):
        options = self.Options()
        self.lib.wtpage_options_init(ctypes.byref(options), ctypes.sizeof(options))
        options.flags = 1 if render_files else 0
        if expand:
            # Every template is the input itself: what templates make must pass the page rules.
            def lookup(_context, _name, _length, wikitext, size):
                wikitext[0] = ctypes.cast(ctypes.c_char_p(text), ctypes.c_void_p).value
                size[0] = len(text)
                return 1
            callback = self.Lookup(lookup)
            options.template_lookup = ctypes.cast(callback, ctypes.c_void_p).value
        r = self.lib.wtpage_render(text, len(text), ctypes.byref(options), None)
        if not r:
            raise RuntimeError('wtpage_render failed')
        body = ctypes.string_at(r.contents.body, r.contents.body_length)
        self.lib.wtpage_free(r)
        return body


def _script_json(obj):
    # Safe inside <script>: no "</script>", no "<!--", nothing above ASCII.
    return json.dumps(obj, ensure_ascii=True).replace('<', '\\u003c').replace('>', '\\u003e')


def build_page(title, fragments, token, harness_js):
    """fragments: list of HTML bytes, one per case. Returns the page as bytes."""
    h = ('data-wt-h="%s"' % token).encode()
    config = {
        'token': token,
        'page': title,
        # The browser decodes bad UTF-8 the same way when it parses the inline copy.
        'dynamic': [f.decode('utf-8', 'replace') for f in fragments],
    }
    out = [b'<!DOCTYPE html><html ', h, b'><head ', h, b'><meta ', h, b' charset="utf-8"><title ',
           h, b'>', title.encode(), b'</title><script ', h, b'>window.__wtConfig = ',
           _script_json(config).encode(), b';\n', harness_js.encode(), b'</script></head><body ',
           h, b'><div ', h, b' data-wt-zone="inline">']
    # No whitespace between wrappers: it would give the parser a place to rebuild formatting
    # elements left open by the previous case outside any wrapper.
    for i, frag in enumerate(fragments):
        out += [b'<div ', h, b' data-wt-case="', str(i).encode(), b'">', frag, b'</div>']
    out += [b'</div><div ', h, b' data-wt-zone="dynamic"></div></body></html>\n']
    return b''.join(out)


def corpus_articles(corpus_dir):
    names = sorted(n for n in os.listdir(corpus_dir) if n.endswith('.wiki'))
    for n in names:
        with open(os.path.join(corpus_dir, n), 'rb') as f:
            yield n, f.read().replace(b'\0', b'')


def make_pages(library_path, corpus_dir, out_dir, page_library_path=None):
    """Writes the pages and manifest.json into out_dir; returns the manifest."""
    lib = Library(library_path)
    with open(os.path.join(HERE, 'harness.js'), encoding='utf-8') as f:
        harness_js = f.read()
    os.makedirs(out_dir, exist_ok=True)
    manifest = {'library_version': lib.lib.wtcore_version().decode(), 'pages': {}}

    def emit(name, labels, inputs, fragments, extra=None):
        token = secrets.token_hex(16)
        page = build_page(name, fragments, token, harness_js)
        path = os.path.join(out_dir, name + '.html')
        with open(path, 'wb') as f:
            f.write(page)
        entry = {'path': path, 'token': token, 'labels': labels, 'cases': len(fragments),
                 # latin-1 keeps every byte as one character, so the report can show them all
                 'inputs': [i.decode('latin-1') for i in inputs] if inputs is not None else None,
                 'outputs': [fr.decode('latin-1') for fr in fragments]}
        if extra:
            entry.update(extra)
        manifest['pages'][name] = entry

    hostile = hostile_inputs.hostile_cases()
    emit('hostile', [l for l, _ in hostile], [t for _, t in hostile],
         [lib.to_html(t) for _, t in hostile])

    articles = list(corpus_articles(corpus_dir))
    if not articles:
        raise SystemExit('no .wiki files in %s' % corpus_dir)
    emit('corpus', [n for n, _ in articles], None, [lib.to_html(t) for _, t in articles])

    if page_library_path:
        page_lib = PageLibrary(page_library_path)
        cases = hostile + PAGE_HOSTILE
        for prefix, inputs in (('page-hostile', cases), ('page-corpus', articles)):
            labels, texts, outputs = [], [], []
            for label, text in inputs:
                for render_files in (False, True):
                    labels.append('%s%s' % (label, ' (figures)' if render_files else ''))
                    texts.append(text)
                    outputs.append(page_lib.render(text, render_files))
            emit(prefix, labels, texts if prefix == 'page-hostile' else None, outputs)
        emit('page-expanded', [l for l, _ in cases], [t for _, t in cases],
             [page_lib.render(t, True, expand=True) for _, t in cases])

    control = CONTROL_CASES + [('clean', CONTROL_CLEAN, None)]
    emit('control', [l for l, _, _ in control], [m for _, m, _ in control],
         [m for _, m, _ in control],
         {'expect_flagged': [l for l, _, _ in CONTROL_CASES],
          'expect_clean': ['clean'],
          'expect_ran': [r for _, _, r in CONTROL_CASES if r]})

    # The host page: raw leaking markup first (it must be flagged), then the library's output.
    host_controls = host_page.CONTROL_LEAKS + [host_page.CONTROL_CLEAN]
    host_cases = host_page.leak_inputs() + hostile + articles
    host_fragments = [m for _, m in host_controls] + [lib.to_html(t) for _, t in host_cases]
    host_path = os.path.join(out_dir, 'host.html')
    with open(host_path, 'wb') as f:
        f.write(host_page.build_page(host_fragments))
    manifest['pages']['host'] = {
        'path': host_path, 'cases': len(host_fragments),
        'labels': [l for l, _ in host_controls] + [l for l, _ in host_cases],
        'expect_flagged': [l for l, _ in host_page.CONTROL_LEAKS],
        'inputs': [m.decode('latin-1') for _, m in host_controls] +
                  [t.decode('latin-1') for _, t in host_cases],
        'outputs': [fr.decode('latin-1') for fr in host_fragments]}

    with open(os.path.join(out_dir, 'manifest.json'), 'w', encoding='utf-8') as f:
        json.dump(manifest, f)
    return manifest


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument('--library', required=True, help='path to libveltrane-wikitext-core.so')
    ap.add_argument('--corpus', required=True, help='folder of .wiki articles')
    ap.add_argument('--out', required=True, help='folder to write the pages into')
    ap.add_argument('--page-library', help='path to libveltrane-wikitext-page.so')
    a = ap.parse_args()
    m = make_pages(os.path.abspath(a.library), a.corpus, a.out,
                   os.path.abspath(a.page_library) if a.page_library else None)
    for name, p in m['pages'].items():
        print('%s: %d cases -> %s' % (name, p['cases'], p['path']))


if __name__ == '__main__':
    main()
