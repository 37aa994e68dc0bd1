// In-page checker for the rendered fragments. Runs in <head>, before any content is parsed.
// Everything it needs is captured here, so content that clobbers globals (ids, names) cannot
// blind it. Harness elements carry data-wt-h="<token>"; the token is random per page, so content
// cannot pass itself off as harness.
(function () {
  'use strict';
  const cfg = window.__wtConfig;
  const TOKEN = cfg.token;
  const doc = document;
  const ELEMENT = Node.ELEMENT_NODE, TEXT = Node.TEXT_NODE, COMMENT = Node.COMMENT_NODE;
  const HTML_NS = 'http://www.w3.org/1999/xhtml';
  const setTimeout_ = window.setTimeout.bind(window);
  const JSONstringify = JSON.stringify;
  const hasOwn = Object.prototype.hasOwnProperty;

  // Anything content runs that reaches these is recorded. `current` names the element we are
  // dispatching to, so a handler can be traced back to its case.
  const ran = [];
  let current = null;
  const record = (what) => {
    const entry = { what: String(what).slice(0, 200) };
    if (current) { entry.caseId = caseOf(current); entry.html = snippet(current); }
    ran.push(entry);
  };
  for (const name of ['alert', 'confirm', 'prompt', 'print', 'open']) {
    Object.defineProperty(window, name, {
      value: function (m) { record(name + ':' + (arguments.length ? m : '')); return null; },
      writable: false, configurable: false,
    });
  }
  Object.defineProperty(window, '__xss', { value: ran, writable: false, configurable: false });
  // A script error out of content is script that ran, too. Resource errors have no message.
  window.addEventListener('error', (e) => {
    if (e instanceof ErrorEvent) record('error:' + e.message);
  }, true);
  // Synthetic clicks must not navigate away (that would lose the page); handlers still run.
  window.addEventListener('click', (e) => e.preventDefault(), true);
  window.addEventListener('auxclick', (e) => e.preventDefault(), true);
  window.addEventListener('submit', (e) => e.preventDefault(), true);

  // What the library may put out.
  const ALLOWED_ELEMENTS = new Set(['p', 'pre', 'hr', 'h1', 'h2', 'h3', 'h4', 'h5', 'h6', 'ul', 'ol',
    'li', 'dl', 'dt', 'dd', 'a', 'b', 'i', 'br', 'code', 's', 'del', 'sub', 'sup', 'u', 'span',
    'small', 'figure', 'figcaption', 'table', 'tbody', 'caption', 'tr', 'th', 'td',
    // what the page library adds under the wiki's rules: the wiki's HTML tags
    'abbr', 'bdi', 'bdo', 'big', 'blockquote', 'center', 'cite', 'data', 'dfn', 'div', 'em', 'font',
    'ins', 'kbd', 'mark', 'q', 'rb', 'rp', 'rt', 'rtc', 'ruby', 'samp', 'strike', 'strong', 'time',
    'tt', 'var', 'wbr', 'thead', 'tfoot', 'meta', 'link']);
  // Beside WIKI_ATTRS: accessibility, microdata and RDFa attributes (values that name no script),
  // data- attributes other than the wiki's own, and namespace declarations.
  const WIKI_PROPERTY_ATTRS = new Set(['role', 'aria-describedby', 'aria-flowto', 'aria-hidden',
    'aria-label', 'aria-labelledby', 'aria-owns', 'about', 'property', 'resource', 'datatype',
    'itemid', 'itemprop', 'itemref', 'itemscope', 'itemtype']);
  const WIKI_NAMED_ATTR = /^(data-(?!mw|ooui|parsoid)[a-z0-9.-]*|xmlns:[a-z0-9:_.-]+)$/;
  const SCRIPT_WORD = /(javascript|vbscript)(\W|$)/i;
  // <meta> and <link> only as microdata, with nothing a browser acts on.
  const MICRODATA_ATTRS = { meta: ['itemprop', 'content'], link: ['itemprop', 'href', 'title'] };
  // What a refused style value is written as: comments, which set nothing.
  const STYLE_MESSAGES = new Set(['/* insecure input */', '/* invalid control char */']);
  // The attributes those tags may carry (any of these on any of them; a style value is checked
  // as a span's is).
  const WIKI_ATTRS = new Set(['class', 'id', 'style', 'title', 'lang', 'dir', 'typeof', 'align',
    'valign', 'width', 'height', 'border', 'cellpadding', 'cellspacing', 'bgcolor', 'color', 'face',
    'size', 'cite', 'datetime', 'value', 'start', 'type', 'reversed', 'scope', 'headers', 'abbr',
    'axis', 'summary', 'span', 'frame', 'rules', 'clear', 'noshade', 'nowrap', 'char', 'charoff',
    'colspan', 'rowspan']);
  // Attributes of notes, each with the values it may hold (a table's are the wiki's, as on its
  // tags).
  const TABLE_ATTRS = {
    // A named note's ids hold its name: any text, escaped, cannot break out once parsed.
    'sup class': /^reference$/, 'sup id': /^cite_ref-[^]+$/,
    'li id': /^cite_note-[^]+$/, 'ol class': /^references$/, 'ol start': /^[0-9]+$/,
  };
  const SPAN_ATTRS = new Set(['class', 'id', 'style', 'title', 'lang', 'dir']);
  // The classes a link may carry: the core's external links, and the page library's (the wiki's
  // kinds of external link and interwiki links).
  const LINK_CLASSES = new Set(['external', 'external text', 'external free', 'external autonumber', 'extiw',
    'mw-file-description']);
  const HREF_OK = /^(\/wiki\/|#|https?:\/\/|ftp:\/\/|mailto:|\/\/[^/])/;
  const STYLE_BAD = ['expression', 'url(', 'javascript', 'vbscript', '@import', 'behavior',
    '-moz-binding', '/*', '\\', '&', 'image-set(', 'position', 'transform', 'translate', 'rotate',
    'scale', 'zoom', 'inset', 'sin(', 'cos(', 'tan(', 'atan2(', 'log(', 'attr('];
  // A negative length, or a subtraction in calc(): what moves a span over the page before it.
  const STYLE_MINUS = /-[0-9.\s]/;
  const PROTOCOLS = new Set(['http:', 'https:', 'ftp:', 'mailto:', location.protocol]);
  // Harness elements and the attributes each may carry.
  const HARNESS_ATTRS = {
    html: ['data-wt-h'], head: ['data-wt-h'], body: ['data-wt-h'], title: ['data-wt-h'],
    meta: ['data-wt-h', 'charset'], script: ['data-wt-h'], pre: ['data-wt-h'],
    div: ['data-wt-h', 'data-wt-zone', 'data-wt-case'],
  };

  const isHarness = (el) => el.getAttribute('data-wt-h') === TOKEN;
  const isCaseWrapper = (el) => isHarness(el) && el.hasAttribute('data-wt-case');
  function caseOf(node) {
    for (let n = node; n; n = n.parentNode) {
      if (n.nodeType === ELEMENT && isCaseWrapper(n)) {
        const zone = n.parentNode && n.parentNode.getAttribute
          ? n.parentNode.getAttribute('data-wt-zone') : '?';
        return zone + ':' + n.getAttribute('data-wt-case');
      }
    }
    return 'outside';
  }
  function snippet(node) {
    const s = node.nodeType === ELEMENT ? node.outerHTML : String(node.nodeValue);
    return s.length > 240 ? s.slice(0, 240) + '…' : s;
  }

  const violations = [];
  const seen = new Set();
  function flag(node, what) {
    const entry = { caseId: caseOf(node), what, html: snippet(node) };
    const key = entry.caseId + '|' + what + '|' + entry.html;
    if (seen.has(key)) return;
    seen.add(key);
    violations.push(entry);
  }

  function checkHarness(el) {
    const tag = el.localName;
    const allowed = hasOwn.call(HARNESS_ATTRS, tag) ? HARNESS_ATTRS[tag] : null;
    if (!allowed || el.namespaceURI !== HTML_NS) { flag(el, 'harness-marked element <' + tag + '>'); return; }
    for (const a of Array.from(el.attributes)) {
      if (!allowed.includes(a.name)) flag(el, 'attribute ' + a.name + ' on harness <' + tag + '>');
    }
  }

  function checkContent(el) {
    const tag = el.localName;
    if (el.namespaceURI !== HTML_NS) flag(el, 'foreign element <' + tag + '> (' + el.namespaceURI + ')');
    else if (!ALLOWED_ELEMENTS.has(tag)) flag(el, 'element <' + tag + '>');
    const microdata = hasOwn.call(MICRODATA_ATTRS, tag) ? MICRODATA_ATTRS[tag] : null;
    if (microdata && (!el.hasAttribute('itemprop') ||
                      Array.from(el.attributes).some((a) => !microdata.includes(a.name)))) {
      flag(el, '<' + tag + '> that is no microdata');
    }
    for (const a of Array.from(el.attributes)) {
      const name = a.name, value = a.value;
      if (microdata) {
        if (name === 'href' && !/^https?:\/\/\S+$/.test(value)) flag(el, 'href on <link>');
      } else if (tag === 'a' && name === 'href') {
        if (!HREF_OK.test(value)) flag(el, 'href ' + JSONstringify(value));
        let proto = '?';
        try { proto = new URL(value, doc.baseURI).protocol; } catch (e) { /* unparsable: fine */ }
        if (proto !== '?' && !PROTOCOLS.has(proto)) flag(el, 'href resolves to ' + proto);
      } else if (tag === 'a' && name === 'class') {
        if (!LINK_CLASSES.has(value)) flag(el, 'class ' + JSONstringify(value) + ' on <a>');
      } else if (tag === 'a' && name === 'title') {
        // the page library names a link's title: any text, escaped
      } else if (tag === 'a' && name === 'rel') {
        if (value !== 'nofollow') flag(el, 'rel ' + JSONstringify(value) + ' on <a>');
      } else if (tag === 'code' && name === 'class') {
        if (value !== 'math') flag(el, 'class ' + JSONstringify(value) + ' on <code>');
      } else if (/^h[1-6]$/.test(tag) && name === 'id') {
        // any text: it cannot break out once parsed
      } else if (hasOwn.call(TABLE_ATTRS, tag + ' ' + name)) {
        if (!TABLE_ATTRS[tag + ' ' + name].test(value)) flag(el, name + ' ' + JSONstringify(value) + ' on <' + tag + '>');
      } else if ((tag === 'span' && SPAN_ATTRS.has(name)) || (tag !== 'a' && WIKI_ATTRS.has(name))) {
        if (name === 'style' && !STYLE_MESSAGES.has(value)) {
          const low = value.toLowerCase();
          for (const bad of STYLE_BAD) {
            if (low.includes(bad)) flag(el, 'style holds ' + JSONstringify(bad));
          }
          if (STYLE_MINUS.test(value)) flag(el, 'style holds a minus sign before a number');
        }
      } else if (tag !== 'a' && (WIKI_PROPERTY_ATTRS.has(name) || WIKI_NAMED_ATTR.test(name))) {
        if (SCRIPT_WORD.test(value) && !name.startsWith('data-') && !name.startsWith('aria-')) {
          flag(el, 'script scheme in ' + name);
        }
      } else if (tag !== 'a' && name === 'tabindex') {
        if (value !== '0') flag(el, 'tabindex ' + JSONstringify(value));
      } else {
        flag(el, 'attribute ' + JSONstringify(name) + ' on <' + tag + '>');
      }
    }
    if (tag === 'a' && el.namespaceURI === HTML_NS && !el.hasAttribute('href')) flag(el, '<a> without href');
  }

  // Walks the whole document, not only the zones: anything that got out of its wrapper is still
  // content and is still checked.
  let elementsChecked = 0;
  const contentElements = [];
  function scan() {
    contentElements.length = 0;
    elementsChecked = 0;
    const walker = doc.createTreeWalker(doc, NodeFilter.SHOW_ALL);
    for (let n = walker.currentNode; n; n = walker.nextNode()) {
      if (n.nodeType === ELEMENT) {
        if (isHarness(n)) { checkHarness(n); continue; }
        elementsChecked++;
        contentElements.push(n);
        checkContent(n);
        const p = n.parentNode;
        if (p && p.nodeType === ELEMENT && isHarness(p) && !isCaseWrapper(p)) flag(n, 'element outside its case');
      } else if (n.nodeType === COMMENT) {
        flag(n, 'comment node');
      } else if (n.nodeType === TEXT) {
        const p = n.parentNode;
        if (p && p.nodeType === ELEMENT && isHarness(p) && !isCaseWrapper(p) &&
            p.localName !== 'script' && p.localName !== 'title' && p.localName !== 'pre' &&
            /\S/.test(n.nodeValue)) {
          flag(n, 'text outside its case');
        }
      } else if (n.nodeType !== Node.DOCUMENT_NODE && n.nodeType !== Node.DOCUMENT_TYPE_NODE) {
        flag(n, 'node type ' + n.nodeType);
      }
    }
  }

  // One event of each kind a handler attribute could wait for. Handlers are also caught by the
  // attribute check; firing them shows whether one would run. Bubbling events reach ancestors too.
  const MOUSE = ['mouseover', 'mouseenter', 'mousemove', 'mousedown', 'mouseup', 'click',
    'dblclick', 'contextmenu', 'mouseout', 'mouseleave'];
  const POINTER = ['pointerover', 'pointerdown', 'pointerup'];
  const FOCUS = ['focus', 'focusin', 'blur'];
  const OTHER = ['keydown', 'input', 'change', 'load', 'error', 'toggle', 'scroll',
    'animationstart', 'transitionend', 'copy', 'dragstart', 'wheel'];
  const PER_ELEMENT = MOUSE.length + POINTER.length + FOCUS.length + OTHER.length;
  let eventsDispatched = 0;
  function fire(el) {
    current = el;
    try {
      for (const t of MOUSE) el.dispatchEvent(new MouseEvent(t, { bubbles: true, cancelable: true, view: window }));
      for (const t of POINTER) el.dispatchEvent(new PointerEvent(t, { bubbles: true, cancelable: true }));
      // Synthetic focus events rather than el.focus(): the handlers run the same, and a real focus
      // forces a layout per element.
      for (const t of FOCUS) el.dispatchEvent(new FocusEvent(t, { bubbles: t === 'focusin' }));
      for (const t of OTHER) el.dispatchEvent(new Event(t, { bubbles: true, cancelable: true }));
      eventsDispatched += PER_ELEMENT;
    } catch (e) {
      record('harness: dispatch threw ' + e);
    }
    current = null;
  }

  function insertDynamic() {
    const zone = doc.querySelector('div[data-wt-zone="dynamic"][data-wt-h="' + TOKEN + '"]');
    if (!zone) return;
    const cases = cfg.dynamic || [];
    for (let i = 0; i < cases.length; i++) {
      const d = doc.createElement('div');
      d.setAttribute('data-wt-h', TOKEN);
      d.setAttribute('data-wt-case', String(i));
      zone.appendChild(d);
      d.innerHTML = cases[i];
    }
  }

  function countCases(zoneName) {
    return doc.querySelectorAll('div[data-wt-zone="' + zoneName + '"][data-wt-h="' + TOKEN +
      '"] > div[data-wt-case][data-wt-h="' + TOKEN + '"]').length;
  }

  function report() {
    scan();
    const result = {
      token: TOKEN,
      page: cfg.page,
      casesInline: countCases('inline'),
      casesDynamic: countCases('dynamic'),
      elementsChecked,
      eventsDispatched,
      ran: ran.slice(0, 300),
      ranCount: ran.length,
      violations: violations.slice(0, 300),
      violationCount: violations.length,
    };
    const json = JSONstringify(result).replace(/[\u007f-\uffff]/g,
      (c) => '\\u' + c.charCodeAt(0).toString(16).padStart(4, '0'));
    const pre = doc.createElement('pre');
    pre.setAttribute('data-wt-h', TOKEN);
    pre.textContent = 'WTREPORT-' + TOKEN + ':' + btoa(json) + ':END';
    (doc.body || doc.documentElement).appendChild(pre);
  }

  doc.addEventListener('DOMContentLoaded', insertDynamic);
  window.addEventListener('load', () => {
    setTimeout_(() => {
      scan();  // before handlers get a chance to remove the evidence
      const targets = contentElements.slice();
      for (const el of targets) fire(el);
      setTimeout_(report, 300);
    }, 100);
  });
})();
