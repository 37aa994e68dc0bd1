import assert from 'node:assert/strict';
import { test } from 'node:test';
import { corpus, loadModule } from './common.js';

test('converting the corpus 100 times leaves the memory where the second pass left it', async () => {
  const wt = await loadModule();
  const documents = corpus().map(({ bytes }) => new TextDecoder().decode(bytes));
  const pass = () => {
    for (const text of documents) {
      wt.toHtml(text);
      wt.links(text);
      wt.headings(text);
      wt.page(text, { title: 'T' });
      assert.throws(() => wt.page(text, { format: 'pdf' }), TypeError);
    }
  };
  // The allocator's free lists settle over two passes (the first leaves holes of each page's
  // shapes, the second may grow once to fit them); after that, any growth is a leak.
  pass();
  pass();
  const settled = wt.memoryBytes;
  const sizes = new Set();
  for (let i = 2; i < 100; i++) {
    pass();
    sizes.add(wt.memoryBytes);
  }
  assert.deepEqual([...sizes], [settled]);
});

// WebAssembly memory never shrinks: a converter whose call left more than its budget starts over
// on a fresh instance. A converter without a budget shows the document needs more than it.
test('a call that leaves more memory than keepMemoryBytes gives it back', async () => {
  const budget = 8 * 2 ** 20;
  const doc = "== H ==\n[[A|b]] ''c'' &lt; {{t}} x<ref>r</ref>\n".repeat(100000);
  const keeping = await loadModule({ keepMemoryBytes: Infinity });
  const giving = await loadModule({ keepMemoryBytes: budget });
  const html = keeping.toHtml(doc);
  const page = keeping.page(doc, { title: 'T' });
  assert.ok(keeping.memoryBytes > budget, `${keeping.memoryBytes} bytes`);
  assert.equal(giving.toHtml(doc), html);
  assert.ok(giving.memoryBytes <= budget, `${giving.memoryBytes} bytes`);
  assert.deepEqual(giving.page(doc, { title: 'T' }), page);
  assert.ok(giving.memoryBytes <= budget, `${giving.memoryBytes} bytes`);
  assert.equal(giving.toHtml('[[A]]'), keeping.toHtml('[[A]]'));
  assert.deepEqual(giving.links('[[A]]'), [{ target: 'A', text: 'A' }]);
});

// The default budget (64 MiB, as documented) holds after a document that needs far more.
test('after a large document the module keeps no more than its default budget', async () => {
  const wt = await loadModule();
  const doc = new TextEncoder().encode('a [[b]] &lt; c\n'.repeat(2 * 2 ** 20));
  assert.ok(wt.toHtml(doc).startsWith('<p>a <a href="/wiki/b">b</a>'));
  assert.ok(wt.memoryBytes <= 64 * 2 ** 20, `${wt.memoryBytes} bytes`);
});

// The real limit, once: 136 MiB of '<' make 544 MiB of "&lt;", past V8's 2**29 - 24 units. The
// converter reports it as a RangeError, gives the memory back and goes on.
test('a result past the engine\'s string limit is a RangeError', async () => {
  const wt = await loadModule();
  const doc = new Uint8Array(136 * 2 ** 20).fill(0x3c);
  assert.throws(() => wt.toHtml(doc), RangeError);
  assert.ok(wt.memoryBytes <= 64 * 2 ** 20, `${wt.memoryBytes} bytes`);
  assert.equal(wt.toHtml('[[A]]'), '<p><a href="/wiki/A">A</a></p>\n');
});
