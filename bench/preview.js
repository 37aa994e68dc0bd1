// Times the live preview in headless Chromium on the largest corpus article, typed into one
// character at a time: the conversion, putting the HTML into the page, the style and layout that
// follow, their sum (the frame's work), and the time from the keystroke to the laid-out frame, which
// adds the wait for the next frame.
//
//   node bench/preview.js [RUNS]      (WT_CORPUS_DIR: articles; CHROMIUM: the browser)
import { corpus } from '../bindings/js/tests/common.js';
import { chromiumUnavailable, launch, serve, until } from '../web/tests/chromium.js';

const runs = Number(process.argv[2] || 40);
const unavailable = chromiumUnavailable();
if (unavailable) {
  console.error(`preview bench: ${unavailable}`);
  process.exit(1);
}
const largest = corpus().reduce((a, b) => (b.bytes.length > a.bytes.length ? b : a));
const text = new TextDecoder().decode(largest.bytes);

const server = await serve();
const page = await launch();
try {
  await page.send('Page.enable');
  await page.send('Page.navigate', { url: `${server.url}web/preview.html` });
  await until(page, "document.body && document.body.dataset.ready === 'true'");
  // The article, then one typed character at its end per run, as an editor sees it. Each run
  // measures from the keystroke's input event to the end of the frame that renders it: the page's
  // conversion and DOM update, then the style and layout of everything (the textarea included),
  // forced by a rAF callback queued after the page's own.
  await page.evaluate(`(() => {
    const s = document.getElementById('source');
    s.value = ${JSON.stringify(text)};
    s.focus();
    s.selectionStart = s.selectionEnd = s.value.length;
    s.dispatchEvent(new Event('input'));
  })()`);
  await page.evaluate('new Promise((r) => setTimeout(r, 200))');
  const arm = `window.__frame = new Promise((resolve) => {
    document.getElementById('source').addEventListener('input', (event) => {
      requestAnimationFrame(() => {
        const started = performance.now();
        document.body.offsetHeight;
        const layout = performance.now() - started;
        const d = document.body.dataset;
        const convert = Number(d.convertMs);
        const insert = Number(d.domMs);
        resolve({ convert, insert, layout, work: convert + insert + layout, latency: performance.now() - event.timeStamp });
      });
    }, { once: true });
  }), 0`;
  const samples = [];
  for (let i = -5; i < runs; i++) {
    await page.evaluate(arm);
    await page.send('Input.insertText', { text: 'abcdefghij\n'[((i % 11) + 11) % 11] });
    const sample = await page.evaluate('window.__frame');
    if (i >= 0) samples.push(sample);
  }
  const stats = (key) => {
    const v = samples.map((s) => s[key]).sort((a, b) => a - b);
    const at = (q) => v[Math.min(v.length - 1, Math.floor(q * v.length))].toFixed(2);
    return `median ${at(0.5)}, p90 ${at(0.9)}, min ${v[0].toFixed(2)}, max ${v[v.length - 1].toFixed(2)}`;
  };
  const version = (await page.send('Browser.getVersion')).product;
  console.log(`${largest.name} (${largest.bytes.length} bytes) in ${version}, ${runs} edits, ms:`);
  console.log(`  convert                     ${stats('convert')}`);
  console.log(`  into the page               ${stats('insert')}`);
  console.log(`  style and layout            ${stats('layout')}`);
  console.log(`  the frame's work (sum)      ${stats('work')}`);
  console.log(`  keystroke to laid-out frame ${stats('latency')}`);
} finally {
  await page.close();
  server.close();
}
