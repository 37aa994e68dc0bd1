// Live preview: converts the textarea on every change, at most once per animation frame, and puts
// the library's HTML into the page through an inert template (its scripts and handlers never run,
// and the library emits none anyway).
import { load } from '../bindings/js/index.js';

const source = document.getElementById('source');
const mode = document.getElementById('mode');
const status = document.getElementById('status');
const preview = document.getElementById('preview');
const outline = document.getElementById('outline');

// Replaces only the top-level blocks that changed: the browser then restyles and lays out just
// those, so typing in a long article stays cheap.
function patch(target, fresh) {
  const old = target.childNodes;
  const next = fresh.childNodes;
  let head = 0;
  while (head < old.length && head < next.length && old[head].isEqualNode(next[head])) head += 1;
  let tail = 0;
  while (
    tail < old.length - head &&
    tail < next.length - head &&
    old[old.length - 1 - tail].isEqualNode(next[next.length - 1 - tail])
  ) {
    tail += 1;
  }
  const range = document.createRange();
  range.setStart(target, head);
  range.setEnd(target, old.length - tail);
  range.deleteContents();
  const added = document.createDocumentFragment();
  for (let i = next.length - tail - head; i > 0; i -= 1) added.append(next[head]);
  target.insertBefore(added, target.childNodes[head] ?? null);
}

function showOutline(headings) {
  const list = document.createElement('ol');
  for (const { level, text, anchor } of headings) {
    const item = document.createElement('li');
    const link = document.createElement('a');
    link.href = `#${anchor}`;
    link.textContent = text;
    item.style.marginLeft = `${level - 2}em`;
    item.append(link);
    list.append(item);
  }
  outline.replaceChildren(...(headings.length ? [list] : []));
}

function start(wt) {
  let queued = false;
  const render = () => {
    queued = false;
    const text = source.value;
    const started = performance.now();
    let html;
    let headings;
    if (mode.value === 'page') {
      ({ body: html, headings } = wt.page(text));
    } else {
      html = wt.toHtml(text);
      headings = wt.headings(text);
    }
    const converted = performance.now();
    const template = document.createElement('template');
    template.innerHTML = html;
    patch(preview, template.content);
    showOutline(headings);
    const shown = performance.now();
    const kb = (new Blob([text]).size / 1024).toFixed(1);
    status.value = `${kb} KB · converted in ${(converted - started).toFixed(1)} ms · into the page in ${(shown - converted).toFixed(1)} ms`;
    // Read by the browser test and the benchmark.
    Object.assign(document.body.dataset, {
      renders: String(Number(document.body.dataset.renders || 0) + 1),
      convertMs: String(converted - started),
      domMs: String(shown - converted),
    });
  };
  const queue = () => {
    if (queued) return;
    queued = true;
    requestAnimationFrame(render);
  };
  source.addEventListener('input', queue);
  mode.addEventListener('change', queue);
  render();
  document.body.dataset.ready = 'true';
}

load().then(start, (error) => {
  status.value = `cannot load the converter: ${error.message}`;
  document.body.dataset.ready = 'failed';
});
