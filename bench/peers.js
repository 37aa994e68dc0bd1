// Times the JavaScript peers in-process on the corpus: parse + HTML of every article, one after
// another, as our whole-corpus benchmark does. Prints one JSON object per peer on stdout.
//
//   node peers.js CORPUS_DIR PEERS_DIR [MIN_SECONDS]
//
// PEERS_DIR holds node_modules/ with wtf_wikipedia, wtf-plugin-html and wikiparser-node.
'use strict';

const fs = require('fs');
const path = require('path');

const [corpusDir, peersDir, minArg] = process.argv.slice(2);
const minSeconds = Number(minArg || 3);
const modules = path.join(peersDir, 'node_modules');
// Some peers ship ES modules compiled to CommonJS, with the export under `default`.
const load = (name) => {
  const m = require(path.join(modules, name));
  return m && m.__esModule && m.default ? m.default : m;
};
const version = (name) => JSON.parse(fs.readFileSync(path.join(modules, name, 'package.json'), 'utf8')).version;

const files = fs.readdirSync(corpusDir).filter((f) => f.endsWith('.wiki')).sort();
const raw = files.map((f) => fs.readFileSync(path.join(corpusDir, f)));
const bytes = raw.reduce((n, b) => n + b.length, 0);
const texts = raw.map((b) => b.toString('utf8'));

function peers() {
  const list = [];
  try {
    const wtf = load('wtf_wikipedia');
    wtf.extend(load('wtf-plugin-html'));
    list.push({
      peer: 'wtf_wikipedia + wtf-plugin-html',
      version: `${version('wtf_wikipedia')} + ${version('wtf-plugin-html')}`,
      run: (t) => wtf(t).html(),
    });
  } catch (e) {
    console.error(`peers.js: wtf_wikipedia not usable: ${e.message}`);
  }
  try {
    const Parser = load('wikiparser-node');
    list.push({
      peer: 'wikiparser-node',
      version: version('wikiparser-node'),
      run: (t) => Parser.parse(t).toHtml(),
    });
  } catch (e) {
    console.error(`peers.js: wikiparser-node not usable: ${e.message}`);
  }
  return list;
}

for (const p of peers()) {
  let failures = 0;
  let outBytes = 0;
  const pass = () => {
    for (const t of texts) {
      try {
        outBytes += p.run(t).length;
      } catch (e) {
        failures += 1;
      }
    }
  };
  pass(); // warm-up: JIT and lazy loading
  failures = 0;
  let passes = 0;
  const t0 = process.hrtime.bigint();
  let seconds = 0;
  while (passes < 2 || seconds < minSeconds) {
    pass();
    passes += 1;
    seconds = Number(process.hrtime.bigint() - t0) / 1e9;
  }
  console.log(JSON.stringify({
    peer: p.peer,
    version: p.version,
    mbps: (bytes * passes) / seconds / 1e6,
    passes,
    seconds,
    failures: failures / passes,
    articles: texts.length,
    bytes,
    out: outBytes > 0,
  }));
}
