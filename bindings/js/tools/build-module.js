// Run by `npm pack`: builds the WebAssembly module (CMake preset `wasm`, which copies it beside
// index.js) when the package sits in its source tree, then checks that the module is there.
import { execFileSync } from 'node:child_process';
import { existsSync } from 'node:fs';
import { fileURLToPath } from 'node:url';

const here = fileURLToPath(new URL('..', import.meta.url));
const root = fileURLToPath(new URL('../../..', import.meta.url));
const module = `${here}veltrane-wikitext.wasm`;

if (existsSync(`${root}CMakePresets.json`)) {
  for (const args of [['--preset', 'wasm'], ['--build', '--preset', 'wasm']]) {
    execFileSync('cmake', args, { cwd: root, stdio: ['ignore', 'ignore', 'inherit'] });
  }
}
if (!existsSync(module)) {
  console.error(`no ${module}: build it first (cmake --preset wasm && cmake --build --preset wasm)`);
  process.exit(1);
}
