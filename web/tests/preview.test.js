// The preview page in headless Chromium: typing re-renders it, the DOM holds the library's HTML and
// nothing that runs, and the page works with the largest article.
import assert from 'node:assert/strict';
import { mkdirSync, writeFileSync } from 'node:fs';
import { after, before, test } from 'node:test';
import { join } from 'node:path';
import { load } from '../../bindings/js/index.js';
import { corpus } from '../../bindings/js/tests/common.js';
import { chromiumUnavailable, launch, root, serve, until } from './chromium.js';

const unavailable = chromiumUnavailable();
if (unavailable) console.log(`# preview: skipped, Chromium cannot start: ${unavailable}`);
const options = { skip: unavailable ?? false };

let server;
let page;
const renders = () => page.evaluate('Number(document.body.dataset.renders || 0)');

// Waits for a render that started after `since` renders, then a quiet frame.
async function rendered(since) {
  await until(page, `Number(document.body.dataset.renders || 0) > ${since}`);
  await page.evaluate('new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)))');
}

async function replaceSource(text) {
  const before = await renders();
  await page.evaluate(`(() => {
    const s = document.getElementById('source');
    s.value = ${JSON.stringify(text)};
    s.dispatchEvent(new Event('input', { bubbles: true }));
  })()`);
  await rendered(before);
}

before(async () => {
  if (unavailable) return;
  server = await serve();
  page = await launch();
  await page.send('Page.enable');
  await page.send('Page.navigate', { url: `${server.url}web/preview.html` });
  assert.equal(await until(page, 'document.body && document.body.dataset.ready'), 'true');
});

after(async () => {
  try {
    await page?.close();
  } finally {
    server?.close(); // even when the browser's teardown failed, or the event loop stays alive
  }
});

test('typing a document updates the preview', options, async () => {
  await replaceSource('');
  await page.evaluate("document.getElementById('source').focus()");
  const typed = "== Hello ==\nSee [[World]] and ''this''.\n* one\n* two\n";
  const before = await renders();
  for (const key of typed) await page.send('Input.insertText', { text: key });
  await rendered(before);
  assert.equal(await page.evaluate("document.getElementById('source').value"), typed);
  const dom = await page.evaluate(`(() => {
    const p = document.getElementById('preview');
    return {
      heading: p.querySelector('h2')?.outerHTML,
      link: p.querySelector('a')?.outerHTML,
      italic: p.querySelector('i')?.textContent,
      items: [...p.querySelectorAll('ul > li')].map((li) => li.textContent),
      outline: document.querySelector('#outline a')?.getAttribute('href'),
      status: document.getElementById('status').value,
    };
  })()`);
  assert.deepEqual(
    { ...dom, status: undefined },
    {
      heading: '<h2 id="Hello">Hello</h2>',
      link: '<a href="/wiki/World">World</a>',
      italic: 'this',
      items: ['one', 'two'],
      outline: '#Hello',
      status: undefined,
    },
  );
  assert.match(dom.status, /converted in \d+\.\d ms/);
  const { data } = await page.send('Page.captureScreenshot', { format: 'png' });
  const dir = process.env.WTJS_SCREENSHOT_DIR || join(root, 'build/js');
  mkdirSync(dir, { recursive: true });
  writeFileSync(join(dir, 'preview.png'), Buffer.from(data, 'base64'));
});

test('hostile markup shows as text and nothing in it runs', options, async () => {
  const attacks = [
    '<script>window.__ran = 1</script>',
    '<img src=x onerror="window.__ran = 2">',
    '<span onmouseover="window.__ran = 3" style="x">hover</span>',
    '[javascript:window.__ran=4 click]',
    '<iframe src="javascript:window.__ran=5"></iframe>',
    '<svg onload="window.__ran=6"></svg>',
  ].join('\n\n');
  for (const mode of ['core', 'page']) {
    await page.evaluate(`document.getElementById('mode').value = '${mode}'`);
    await replaceSource(`${attacks}\n\n${mode}`);
    await page.evaluate("document.querySelectorAll('#preview *').forEach((e) => { e.dispatchEvent(new MouseEvent('mouseover', { bubbles: true })); e.click?.(); })");
    await page.evaluate('new Promise((r) => setTimeout(r, 100))');
    const dom = await page.evaluate(`({
      ran: window.__ran ?? null,
      elements: [...new Set([...document.querySelectorAll('#preview *')].map((e) => e.localName))].sort(),
      handlers: [...document.querySelectorAll('#preview *')].flatMap((e) => [...e.attributes].map((a) => a.name)).filter((n) => n.startsWith('on')),
      text: document.getElementById('preview').textContent,
    })`);
    assert.equal(dom.ran, null, mode);
    assert.deepEqual(dom.handlers, [], mode);
    // The core's vocabulary is this short; the page library's is longer, but never active content.
    const allowed = mode === 'core' ? /^(p|span|a|br)$/ : /^(?!script|iframe|img|svg|object|embed|style|link|meta|base|form|input|button)/;
    for (const name of dom.elements) assert.match(name, allowed, mode);
    assert.ok(dom.text.includes('<script>window.__ran = 1</script>'), mode);
  }
  await page.evaluate("document.getElementById('mode').value = 'core'");
});

test('the largest article renders whole, in core and page mode', options, async () => {
  const largest = corpus().reduce((a, b) => (b.bytes.length > a.bytes.length ? b : a));
  const text = new TextDecoder().decode(largest.bytes);
  const wt = await load();
  const expected = wt.headings(text).map((h) => h.anchor);
  await replaceSource(text);
  const anchors = await page.evaluate("[...document.querySelectorAll('#preview :is(h1,h2,h3,h4,h5,h6)')].map((h) => h.id)");
  assert.deepEqual(anchors, expected);
  const timing = await page.evaluate('({ ...document.body.dataset })');
  console.log(`# preview: ${largest.name} (${largest.bytes.length} bytes): converted in ${Number(timing.convertMs).toFixed(1)} ms, into the page in ${Number(timing.domMs).toFixed(1)} ms`);

  // Page mode: the preview's DOM is what the page library's HTML parses to.
  const before = await renders();
  await page.evaluate("(() => { const m = document.getElementById('mode'); m.value = 'page'; m.dispatchEvent(new Event('change')); })()");
  await rendered(before);
  const same = await page.evaluate(`((html) => {
    const t = document.createElement('template');
    t.innerHTML = html;
    const shown = document.getElementById('preview').childNodes;
    const fresh = t.content.childNodes;
    return shown.length === fresh.length && [...fresh].every((n, i) => n.isEqualNode(shown[i]));
  })(${JSON.stringify(wt.page(text).body)})`);
  assert.equal(same, true);
});
