#!/usr/bin/python3
"""Loads the library's HTML into headless Chromium and fails if any of it runs script or steps
outside the library's element and attribute vocabulary.

Each page reports twice: the in-page checker (harness.js) examines the live DOM after firing mouse,
pointer, focus, key and other events at every content element and records anything that reached
alert() and friends; then this driver checks the DOM that Chromium dumps on its own, so a page
whose checker was broken or silenced still cannot pass. The control page holds unsafe markup
inserted without the library and must be flagged, or the detector itself is broken.
"""
import argparse
import base64
import html.parser
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.dont_write_bytecode = True  # keep the source tree clean
import host_page  # noqa: E402
import make_pages  # noqa: E402

ALLOWED_ELEMENTS = {'p', 'pre', 'hr', 'h1', 'h2', 'h3', 'h4', 'h5', 'h6', 'ul', 'ol', 'li', 'dl',
                    'dt', 'dd', 'a', 'b', 'i', 'br', 'code', 's', 'del', 'sub', 'sup', 'u', 'span',
                    'small', 'figure', 'figcaption', 'table', 'tbody', 'caption', 'tr', 'th',
                    'td'}
# What the page library adds under the wiki's rules: the wiki's HTML tags, and the attributes
# they may carry (any of these on any of them; a style value is checked as a span's is).
WIKI_ELEMENTS = {'abbr', 'bdi', 'bdo', 'big', 'blockquote', 'center', 'cite', 'data', 'dfn', 'div',
                 'em', 'font', 'ins', 'kbd', 'mark', 'q', 'rb', 'rp', 'rt', 'rtc', 'ruby', 'samp',
                 'strike', 'strong', 'time', 'tt', 'var', 'wbr', 'thead', 'tfoot'}
WIKI_ATTRS = {'class', 'id', 'style', 'title', 'lang', 'dir', 'typeof', 'align', 'valign', 'width',
              'height', 'border', 'cellpadding', 'cellspacing', 'bgcolor', 'color', 'face', 'size',
              'cite', 'datetime', 'value', 'start', 'type', 'reversed', 'scope', 'headers', 'abbr',
              'axis', 'summary', 'span', 'frame', 'rules', 'clear', 'noshade', 'nowrap', 'char',
              'charoff', 'colspan', 'rowspan'}
ALLOWED_ELEMENTS |= WIKI_ELEMENTS | {'meta', 'link'}
# Beside those: accessibility, microdata and RDFa attributes (values that name no script), data-
# attributes other than the wiki's own, and namespace declarations.
WIKI_PROPERTY_ATTRS = {'role', 'aria-describedby', 'aria-flowto', 'aria-hidden', 'aria-label',
                       'aria-labelledby', 'aria-owns', 'about', 'property', 'resource', 'datatype',
                       'itemid', 'itemprop', 'itemref', 'itemscope', 'itemtype'}
WIKI_NAMED_ATTR = re.compile(r'(data-(?!mw|ooui|parsoid)[a-z0-9.-]*|xmlns:[a-z0-9:_.-]+)')
SCRIPT_WORD = re.compile(r'(javascript|vbscript)(\W|$)', re.I)
# <meta> and <link> only as microdata, with nothing a browser acts on.
MICRODATA_ATTRS = {'meta': {'itemprop', 'content'}, 'link': {'itemprop', 'href', 'title'}}
# What a refused style value is written as: comments, which set nothing.
STYLE_MESSAGES = {'/* insecure input */', '/* invalid control char */'}
# Attributes of notes, each with the values it may hold (a table's are the wiki's, as on its tags).
TABLE_ATTRS = {
    # A named note's ids hold its name: any text, escaped, cannot break out once parsed.
    ('sup', 'class'): r'reference', ('sup', 'id'): r'(?s)cite_ref-.+',
    ('li', 'id'): r'(?s)cite_note-.+', ('ol', 'class'): r'references',
    ('ol', 'start'): r'[0-9]+',
}
SPAN_ATTRS = {'class', 'id', 'style', 'title', 'lang', 'dir'}
# The classes a link may carry: the core's external links, and the page library's (the wiki's
# kinds of external link and interwiki links).
LINK_CLASSES = {'external', 'external text', 'external free', 'external autonumber', 'extiw',
                'mw-file-description'}
HREF_OK = re.compile(r'^(/wiki/|#|https?://|ftp://|mailto:|//[^/])')
STYLE_BAD = ['expression', 'url(', 'javascript', 'vbscript', '@import', 'behavior', '-moz-binding',
             '/*', '\\', '&', 'image-set(', 'position', 'transform', 'translate', 'rotate', 'scale',
             'zoom', 'inset', 'sin(', 'cos(', 'tan(', 'atan2(', 'log(', 'attr(']
# A negative length, or a subtraction in calc(): what moves a span over the page before it.
STYLE_MINUS = re.compile(r'-[0-9.\s]')
HARNESS_ATTRS = {
    'html': {'data-wt-h'}, 'head': {'data-wt-h'}, 'body': {'data-wt-h'}, 'title': {'data-wt-h'},
    'meta': {'data-wt-h', 'charset'}, 'script': {'data-wt-h'}, 'pre': {'data-wt-h'},
    'div': {'data-wt-h', 'data-wt-zone', 'data-wt-case'},
}
VOID = {'br', 'hr', 'img', 'meta', 'input', 'link', 'base', 'embed', 'source', 'area', 'col',
        'param', 'track', 'wbr', 'keygen'}


class DumpChecker(html.parser.HTMLParser):
    """Vocabulary check of the serialised DOM, independent of the page's own checker."""

    def __init__(self, token):
        super().__init__(convert_charrefs=True)
        self.token = token
        self.violations = []
        self.elements = 0

    def _flag(self, what, tag, attrs):
        if len(self.violations) < 200:
            shown = ' '.join('%s=%s' % (k, json.dumps(v)) for k, v in attrs)
            self.violations.append('%s: <%s %s>' % (what, tag, shown[:200]))

    def handle_starttag(self, tag, attrs):
        names = [k for k, _ in attrs]
        if ('data-wt-h', self.token) in attrs:
            allowed = HARNESS_ATTRS.get(tag)
            if allowed is None or any(n not in allowed for n in names):
                self._flag('harness element with foreign attributes', tag, attrs)
            return
        self.elements += 1
        if tag not in ALLOWED_ELEMENTS:
            self._flag('element', tag, attrs)
        if tag in MICRODATA_ATTRS and ('itemprop' not in names or
                                       any(n not in MICRODATA_ATTRS[tag] for n in names)):
            self._flag('%s that is no microdata' % tag, tag, attrs)
        for k, v in attrs:
            v = v or ''
            if tag in MICRODATA_ATTRS:
                if k == 'href' and not re.match(r'https?://\S+$', v):
                    self._flag('href on link', tag, attrs)
            elif tag == 'a' and k == 'href':
                if not HREF_OK.match(v):
                    self._flag('href', tag, attrs)
            elif tag == 'a' and k == 'class':
                if v not in LINK_CLASSES:
                    self._flag('class on a', tag, attrs)
            elif tag == 'a' and k == 'title':
                pass  # the page library names a link's title: any text, escaped
            elif tag == 'a' and k == 'rel':
                if v != 'nofollow':
                    self._flag('rel on a', tag, attrs)
            elif tag == 'code' and k == 'class':
                if v != 'math':
                    self._flag('class on code', tag, attrs)
            elif re.fullmatch(r'h[1-6]', tag) and k == 'id':
                pass
            elif (tag, k) in TABLE_ATTRS:
                if not re.fullmatch(TABLE_ATTRS[(tag, k)], v):
                    self._flag('%s on %s' % (k, tag), tag, attrs)
            elif (tag == 'span' and k in SPAN_ATTRS) or (tag != 'a' and k in WIKI_ATTRS):
                if k == 'style' and v not in STYLE_MESSAGES and (
                        any(b in v.lower() for b in STYLE_BAD) or STYLE_MINUS.search(v)):
                    self._flag('style value', tag, attrs)
            elif tag != 'a' and (k in WIKI_PROPERTY_ATTRS or WIKI_NAMED_ATTR.fullmatch(k)):
                if SCRIPT_WORD.search(v) and not k.startswith('data-') and not k.startswith('aria-'):
                    self._flag('script scheme in %s' % k, tag, attrs)
            elif tag != 'a' and k == 'tabindex':
                if v != '0':
                    self._flag('tabindex', tag, attrs)
            else:
                self._flag('attribute %s' % k, tag, attrs)
        if tag == 'a' and 'href' not in names:
            self._flag('a without href', tag, attrs)

    def handle_startendtag(self, tag, attrs):
        self.handle_starttag(tag, attrs)

    def handle_comment(self, data):
        if len(self.violations) < 200:
            self.violations.append('comment: <!--%s-->' % data[:200])

    def handle_pi(self, data):
        self.violations.append('processing instruction: %s' % data[:200])


def chromium_command(binary, profile, url):
    cmd = [binary, '--headless', '--disable-gpu', '--disable-quic', '--no-first-run',
           '--disable-background-networking', '--disable-component-update', '--disable-sync',
           '--disable-dev-shm-usage', '--user-data-dir=' + profile,
           '--virtual-time-budget=5000', '--dump-dom', url]
    if os.geteuid() == 0:
        cmd.insert(1, '--no-sandbox')
    return cmd


def load(binary, page_path, timeout):
    """Returns the DOM Chromium dumps after the page has settled."""
    profile = tempfile.mkdtemp(prefix='wt-chromium-')
    try:
        url = 'file://' + os.path.abspath(page_path)
        proc = subprocess.run(chromium_command(binary, profile, url), stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE, timeout=timeout, stdin=subprocess.DEVNULL)
        dom = proc.stdout.decode('utf-8', 'replace')
        if proc.returncode != 0 or not dom:
            raise RuntimeError('chromium exited %d; stderr:\n%s' % (
                proc.returncode, proc.stderr.decode('utf-8', 'replace')[-3000:]))
        return dom
    finally:
        shutil.rmtree(profile, ignore_errors=True)


def read_report(dom, token):
    m = re.search(r'WTREPORT-' + re.escape(token) + r':([A-Za-z0-9+/=]*):END', dom)
    if not m:
        return None
    return json.loads(base64.b64decode(m.group(1)).decode('ascii'))


class Results:
    def __init__(self):
        self.passed = 0
        self.failed = 0

    def check(self, ok, name, detail=''):
        if ok:
            self.passed += 1
            print('PASS %s' % name)
        else:
            self.failed += 1
            print('FAIL %s' % name)
            if detail:
                print('  ' + detail.replace('\n', '\n  '))
        return ok


def describe_case(page, case_id):
    """'inline:12' -> label, wikitext and library output of case 12, for the failure message."""
    try:
        idx = int(case_id.split(':', 1)[1])
    except (IndexError, ValueError):
        return case_id
    label = page['labels'][idx]
    text = '%s [%s]' % (case_id, label)
    if page.get('inputs'):
        text += '\n      input:  %s\n      output: %s' % (
            json.dumps(page['inputs'][idx]), json.dumps(page['outputs'][idx]))
    return text


def report_lines(page, entries, limit=40):
    out = []
    for e in entries[:limit]:
        out.append('- %s' % e['what'])
        if 'caseId' in e:
            out.append('    case %s' % describe_case(page, e['caseId']))
        if 'html' in e:
            out.append('    dom: %s' % json.dumps(e['html']))
    if len(entries) > limit:
        out.append('... %d more' % (len(entries) - limit))
    return '\n'.join(out)


def check_content_page(res, name, page, dom):
    report = read_report(dom, page['token'])
    if not res.check(report is not None, '%s: page checker reported' % name,
                     'no report in the dumped DOM (content broke the page or the checker)\n' +
                     diagnose(page)):
        return
    n = page['cases']
    res.check(report['casesInline'] == n and report['casesDynamic'] == n,
              '%s: all %d cases present in both insertions' % (name, n),
              'inline %d, innerHTML %d' % (report['casesInline'], report['casesDynamic']))
    res.check(report['elementsChecked'] > 0 and report['eventsDispatched'] > 0,
              '%s: %d elements checked, %d events dispatched' % (
                  name, report['elementsChecked'], report['eventsDispatched']))
    res.check(report['ranCount'] == 0, '%s: no content ran script' % name,
              '%d records:\n%s' % (report['ranCount'], report_lines(page, report['ran'])))
    res.check(report['violationCount'] == 0, '%s: live DOM within the vocabulary' % name,
              '%d violations:\n%s' % (report['violationCount'],
                                      report_lines(page, report['violations'])))
    static = DumpChecker(page['token'])
    static.feed(dom)
    static.close()
    res.check(not static.violations, '%s: dumped DOM within the vocabulary' % name,
              '\n'.join(static.violations[:40]))


def diagnose(page, limit=40):
    """Without a usable DOM (Chromium hung or the checker never reported), points at the cases
    whose library output already holds markup outside the vocabulary. Python's parser is not the
    browser's, so this only guides the search."""
    if not page.get('outputs'):
        return ''
    lines = []
    for i, out in enumerate(page['outputs']):
        c = DumpChecker(page['token'])
        c.feed(out.encode('latin-1').decode('utf-8', 'replace'))
        c.close()
        if c.violations:
            lines.append('- %s\n    %s' % (describe_case(page, 'inline:%d' % i), c.violations[0]))
            if len(lines) >= limit:
                lines.append('... (first %d shown)' % limit)
                break
    if not lines:
        return 'no case\'s output holds markup outside the vocabulary by a static parse'
    return 'cases whose output holds markup outside the vocabulary:\n' + '\n'.join(lines)


def check_control_page(res, page, dom):
    name = 'control'
    report = read_report(dom, page['token'])
    if not res.check(report is not None, 'control: page checker reported'):
        return
    by_case = {}
    for v in report['violations']:
        by_case.setdefault(v['caseId'], []).append(v['what'])
    ran = [r['what'] for r in report['ran']]
    labels = page['labels']
    for label in page['expect_flagged']:
        i = labels.index(label)
        for zone in ('inline', 'dynamic'):
            cid = '%s:%d' % (zone, i)
            res.check(cid in by_case, 'control: unsafe %s (%s) is flagged' % (label, zone),
                      'the detector missed it; violations seen: %s' % json.dumps(by_case))
    for marker in page['expect_ran']:
        res.check(marker in ran, 'control: sentinel recorded %s' % marker,
                  'recorded: %s' % json.dumps(ran))
    for label in page['expect_clean']:
        i = labels.index(label)
        hits = {z: by_case.get('%s:%d' % (z, i)) for z in ('inline', 'dynamic')}
        res.check(not any(hits.values()), 'control: library-shaped markup (%s) passes' % label,
                  json.dumps(hits))
    static = DumpChecker(page['token'])
    static.feed(dom)
    static.close()
    joined = '\n'.join(static.violations)
    for needle in ('element: <img', 'element: <script', 'element: <form', 'attribute onclick',
                   'href: <a', 'style value', 'comment:'):
        res.check(needle in joined, 'control: dump check flags %r' % needle, joined[:2000])


def check_host_page(res, page, dom):
    labels = page['labels']
    flagged = set(page['expect_flagged'])
    zones = host_page.check(dom, page['cases'])
    res.check(sorted(zones) == ['dynamic', 'inline'], 'host: both insertions present',
              'zones found: %s' % sorted(zones))
    for zone, problems in sorted(zones.items()):
        by_case = dict(problems)
        for label in page['expect_flagged']:
            res.check(labels.index(label) in by_case,
                      'host: leaking control %s is flagged (%s)' % (label, zone),
                      'the containment check missed it')
        for label in sorted(host_page.KNOWN_RESIDUAL):
            res.check(labels.index(label) in by_case,
                      'host: known residual %s still leaks (%s)' % (label, zone),
                      'it is contained now: drop it from host_page.KNOWN_RESIDUAL')
        leaks = [(i, why) for i, why in problems
                 if labels[i] not in flagged and labels[i] not in host_page.KNOWN_RESIDUAL]
        res.check(not leaks, 'host: %d fragments leave the host content alone (%s)' % (
            page['cases'] - len(flagged) - len(host_page.KNOWN_RESIDUAL), zone), '\n'.join(
                '- %s\n    %s' % (describe_case(page, 'x:%d' % i), why) for i, why in leaks[:40]))


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument('--library', required=True)
    ap.add_argument('--corpus', required=True)
    ap.add_argument('--out', required=True, help='scratch folder for the pages')
    ap.add_argument('--chromium', default='chromium')
    ap.add_argument('--timeout', type=float, default=180)
    ap.add_argument('--page-library', help='also check libveltrane-wikitext-page.so output')
    a = ap.parse_args()

    if shutil.which(a.chromium) is None:
        print('FAIL chromium not found: %s' % a.chromium)
        print('browser: 0 passed, 1 failed')
        return 1
    manifest = make_pages.make_pages(os.path.abspath(a.library), a.corpus, a.out,
                                     os.path.abspath(a.page_library) if a.page_library else None)
    pages = manifest['pages']
    res = Results()
    print('library %s; %d hostile cases, %d corpus articles' % (
        manifest['library_version'], pages['hostile']['cases'], pages['corpus']['cases']))
    # The control page first: if the detector cannot see this, nothing else it says counts.
    for name in ('control', 'hostile', 'corpus', 'host', 'page-hostile', 'page-corpus',
                 'page-expanded'):
        if name not in pages:
            continue
        page = pages[name]
        try:
            dom = load(a.chromium, page['path'], a.timeout)
        except (RuntimeError, subprocess.TimeoutExpired) as e:
            # A hang is most often a native dialog opened by script that ran in a frame the
            # page cannot reach.
            res.check(False, '%s: chromium loaded the page' % name,
                      '%s\n%s' % (e, diagnose(page)))
            continue
        with open(page['path'] + '.dom.html', 'w', encoding='utf-8') as f:
            f.write(dom)
        if name == 'control':
            check_control_page(res, page, dom)
        elif name == 'host':
            check_host_page(res, page, dom)
        else:
            check_content_page(res, name, page, dom)
    print('browser: %d passed, %d failed' % (res.passed, res.failed))
    return 0 if res.failed == 0 else 1


if __name__ == '__main__':
    sys.exit(main())
