import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { load } from '../index.js';
import { loadModule } from './common.js';

const wt = await loadModule();

describe('conversions', () => {
  test('toHtml renders blocks, inline markup and links', () => {
    const cases = [
      ['', ''],
      ['== Intro ==\nSee [[Main Page|the main page]].',
        '<h2 id="Intro">Intro</h2>\n<p>See <a href="/wiki/Main_Page">the main page</a>.</p>\n'],
      ["''i'' '''b'''", '<p><i>i</i> <b>b</b></p>\n'],
      ['* one\n* two', '<ul>\n<li>one</li>\n<li>two</li>\n</ul>\n'],
      ['<script>alert(1)</script>', '<p>&lt;script&gt;alert(1)&lt;/script&gt;</p>\n'],
      ['Ünïcødé — 日本語 🙂 [[Café]]', '<p>Ünïcødé — 日本語 🙂 <a href="/wiki/Café">Café</a></p>\n'],
    ];
    for (const [wikitext, html] of cases) assert.equal(wt.toHtml(wikitext), html, JSON.stringify(wikitext));
  });

  test('links and headings come back as parsed arrays', () => {
    assert.deepEqual(wt.links('[[A]] and [[B|c]] and [[#Here]]').slice(0, 2), [
      { target: 'A', text: 'A' },
      { target: 'B', text: 'c' },
    ]);
    assert.deepEqual(wt.headings('== Early life ==\n=== A & B ===\ntext'), [
      { level: 2, text: 'Early life', anchor: 'Early_life' },
      { level: 3, text: 'A & B', anchor: 'A_B' },
    ]);
    assert.deepEqual(wt.links('no links'), []);
    assert.deepEqual(wt.headings(''), []);
  });

  test('a Uint8Array is read as UTF-8 bytes, the same as the string', () => {
    const text = '== Ça ==\n[[Zürich]] 🙂';
    const bytes = new TextEncoder().encode(text);
    assert.equal(wt.toHtml(bytes), wt.toHtml(text));
    assert.deepEqual(wt.links(bytes), wt.links(text));
    assert.deepEqual(wt.headings(bytes.subarray(0, 10)), wt.headings('== Ça ==\n'));
  });

  test('the bytes forms are the UTF-8 of the string forms, each a copy of its own', () => {
    const text = '== Ça ==\n[[Zürich]] 🙂 <b>x</b>';
    const html = wt.toHtmlBytes(text);
    assert.ok(html instanceof Uint8Array);
    assert.deepEqual(html, new TextEncoder().encode(wt.toHtml(text)));
    assert.deepEqual(JSON.parse(new TextDecoder().decode(wt.linksBytes(text))), wt.links(text));
    assert.deepEqual(JSON.parse(new TextDecoder().decode(wt.headingsBytes(text))), wt.headings(text));
    const before = Array.from(html);
    wt.toHtmlBytes('x'.repeat(100000));
    assert.deepEqual(Array.from(html), before); // later calls do not write into it
    assert.throws(() => wt.toHtmlBytes(5), TypeError);
  });

  test('the document ends at its first NUL, as in the C library', () => {
    assert.equal(wt.toHtml('[[A]]\0[[B]]'), wt.toHtml('[[A]]'));
    assert.deepEqual(wt.links(new Uint8Array([0x5b, 0x5b, 0x41, 0x5d, 0x5d, 0, 0x5b])), [{ target: 'A', text: 'A' }]);
    assert.equal(wt.toHtml('\0== x =='), '');
  });

  test('a lone surrogate becomes U+FFFD rather than invalid UTF-8', () => {
    assert.equal(wt.toHtml('a\ud800b'), '<p>a\ufffdb</p>\n');
  });

  test('results do not depend on earlier, larger calls', () => {
    const big = `${'[[Long link]] '.repeat(50000)}\n== End ==`;
    const small = '[[A]]';
    const first = wt.toHtml(small);
    assert.equal(wt.links(big).length, 50000);
    assert.equal(wt.toHtml(big).length > big.length, true);
    assert.equal(wt.toHtml(small), first);
    assert.deepEqual(wt.headings(small), []);
  });
});

describe('module', () => {
  test('the version is the page library\'s', () => {
    assert.match(wt.version, /^\d+\.\d+\.\d+$/);
  });

  test('each load has its own instance and memory', async () => {
    const other = await loadModule({ keepMemoryBytes: Infinity });
    other.toHtml('x'.repeat(4 << 20));
    assert.notEqual(other.memoryBytes, wt.memoryBytes);
    assert.equal(wt.toHtml('[[A]]'), other.toHtml('[[A]]'));
  });

  test('large name tables are keyed from the platform\'s random bytes, and output does not depend on the key', async () => {
    const headings = Array.from({ length: 3000 }, (_, i) => `== h${i} ==\n== h${i} ==\n`).join('');
    const original = globalThis.crypto.getRandomValues;
    let calls = 0;
    globalThis.crypto.getRandomValues = function (array) {
      calls += 1;
      return original.call(this, array);
    };
    let first;
    try {
      first = wt.page(headings).body;
    } finally {
      globalThis.crypto.getRandomValues = original;
    }
    assert.ok(calls > 0, 'random_get was not answered with random bytes');
    const other = await loadModule();
    assert.equal(other.page(headings).body, first);
    assert.match(first, /<h2 id="h2999_2">/);
  });

  test('load takes a compiled module or its bytes', async () => {
    const { readFile } = await import('node:fs/promises');
    const path = process.env.WTCORE_WASM || new URL('../veltrane-wikitext.wasm', import.meta.url);
    const bytes = await readFile(path);
    for (const module of [bytes, new WebAssembly.Module(bytes)]) {
      assert.equal((await load({ module })).toHtml("'''x'''"), '<p><b>x</b></p>\n');
    }
  });
});

describe('errors', () => {
  test('a document that is not a string or bytes is a TypeError', () => {
    for (const bad of [undefined, null, 42, 1n, true, {}, [], ['[[A]]'], new ArrayBuffer(4), new Uint16Array(2), Symbol('x')]) {
      for (const call of [(s) => wt.toHtml(s), (s) => wt.links(s), (s) => wt.headings(s), (s) => wt.page(s)]) {
        assert.throws(() => call(bad), TypeError);
      }
    }
  });

  test('bad page options are a TypeError, checked before anything runs', () => {
    const cases = [null, 'title', 3, { title: 5 }, { title: {} }, { linkBase: [] }, { format: 'pdf' }, { format: 1 },
      { renderFiles: 'yes' }];
    for (const options of cases) assert.throws(() => wt.page('x', options), TypeError, JSON.stringify(options));
  });

  test('bad load arguments reject', async () => {
    await assert.rejects(load(null), TypeError);
    for (const keepMemoryBytes of [-1, '64', NaN, null]) await assert.rejects(load({ keepMemoryBytes }), TypeError);
    await assert.rejects(load({ module: new Uint8Array([0, 1, 2, 3]) }), WebAssembly.CompileError);
    await assert.rejects(load({ module: new URL('file:///nonexistent/x.wasm') }), { code: 'ENOENT' });
  });

  // The engine's string limit (2**29 - 24 units in V8, where it throws a plain Error) brought down
  // to a small size, so the path runs without half a gigabyte of output.
  test('a result longer than a string can be is a RangeError, and the converter goes on', () => {
    const decode = TextDecoder.prototype.decode;
    TextDecoder.prototype.decode = function (bytes, ...rest) {
      if (bytes !== undefined && bytes.length > 1000) {
        throw Object.assign(new Error('Cannot create a string longer than 0x1fffffe8 characters'), { code: 'ERR_STRING_TOO_LONG' });
      }
      return decode.call(this, bytes, ...rest);
    };
    try {
      const long = 'x'.repeat(2000);
      for (const call of [() => wt.toHtml(long), () => wt.page(long), () => wt.links(`[[${long}]]`)]) {
        assert.throws(call, (error) => error instanceof RangeError && error.code === 'ERR_STRING_TOO_LONG');
      }
      assert.equal(wt.toHtmlBytes(long).length, long.length + 8); // the way round: no string made
    } finally {
      TextDecoder.prototype.decode = decode;
    }
    assert.equal(wt.toHtml('[[A]]'), '<p><a href="/wiki/A">A</a></p>\n');
  });

  test('an error leaves the converter usable', () => {
    assert.throws(() => wt.toHtml(7), TypeError);
    assert.equal(wt.toHtml('[[A]]'), '<p><a href="/wiki/A">A</a></p>\n');
  });
});

describe('page', () => {
  test('page renders a body with its links and headings, reading past a NUL', () => {
    const page = wt.page('== Intro ==\n[[A|b]] x\0[[C]]', { title: 'Some page' });
    assert.match(page.body, /^<h2 id="Intro">Intro<\/h2>\n/);
    assert.ok(page.body.includes('x\ufffd'));
    assert.deepEqual(page.headings, [{ level: 2, text: 'Intro', anchor: 'Intro' }]);
    assert.deepEqual(page.links.map((l) => l.target), ['A', 'C']);
    assert.deepEqual(page.links[0], { target: 'A', text: 'b' });
  });

  // The page library's skeleton reports links and headings only; this becomes a plain test as soon
  // as its metadata carries the title.
  const metadataPending = !('title' in wt.page('x')) && 'the page library does not report the rest of its metadata yet';
  test('page passes title, link base and format through, and reports categories', { todo: metadataPending }, () => {
    const page = wt.page('[[A]] [[Category:Things]]', { title: 'Some page', linkBase: '/w/' });
    assert.equal(page.title, 'Some page');
    assert.ok(page.body.includes('href="/w/A"'));
    assert.deepEqual(page.categories, ['Things']);
    assert.equal(wt.page("'''bold''' &amp; x", { format: 'text' }).body.trim(), 'bold & x');
  });
  test('page shows files as figures unless renderFiles is false', () => {
    const file = '[[File:A.jpg|thumb|A caption]]';
    assert.match(wt.page(file).body, /<figure[^>]*>.*A caption.*<\/figure>/s);
    assert.doesNotMatch(wt.page(file, { renderFiles: false }).body, /figure|caption/);
  });
});
