import assert from 'node:assert/strict';
import { test } from 'node:test';
import { corpus, loadModule } from './common.js';

test('converting the corpus 100 times leaves the memory where the first pass left it', async () => {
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
  pass();
  const settled = wt.memoryBytes;
  const sizes = new Set();
  for (let i = 1; i < 100; i++) {
    pass();
    sizes.add(wt.memoryBytes);
  }
  assert.deepEqual([...sizes], [settled]);
});
