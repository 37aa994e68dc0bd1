// veltrane-wikitext: wikitext to safe HTML in Node.js and browsers, through the WebAssembly build
// of the C libraries. One module instance per load(); every call is synchronous and copies its
// result out, so the instance's memory holds nothing between calls but one reused input block.
// WebAssembly memory never shrinks: a call that leaves more than `keepMemoryBytes` of it gets the
// converter a fresh instance, and the old memory goes with the garbage.

const MODULE_FILE = 'veltrane-wikitext.wasm';
const WASI = 'wasi_snapshot_preview1';
const ENOSYS = 52;

const encoder = new TextEncoder();
const decoder = new TextDecoder();

// The module may import a few WASI calls that the converters never reach; each answers "not
// supported" rather than pretending to work. The one it does reach, random_get (the key of its
// name tables' hash), gets the platform's secure random bytes, written into the instance's memory
// once `attach` has named that instance.
function importsFor(module) {
  const imports = {};
  let memory = null;
  const randomGet = (signedAt, signedLength) => {
    if (memory === null) return ENOSYS;
    const at = signedAt >>> 0;
    const length = signedLength >>> 0;
    // getRandomValues fills at most 65,536 bytes a call.
    for (let done = 0; done < length; done += 65536) {
      const part = Math.min(65536, length - done);
      globalThis.crypto.getRandomValues(new Uint8Array(memory.buffer, at + done, part));
    }
    return 0;
  };
  for (const { module: from, name, kind } of WebAssembly.Module.imports(module)) {
    if (kind !== 'function') throw new Error(`unexpected import ${from}.${name}`);
    imports[from] ??= {};
    imports[from][name] =
      from === WASI && name === 'proc_exit'
        ? (code) => {
            throw new Error(`the module exited with status ${code}`);
          }
        : from === WASI && name === 'random_get' && globalThis.crypto?.getRandomValues
          ? randomGet
          : () => ENOSYS;
  }
  const attach = (instance) => {
    memory = instance.exports.memory;
    return instance;
  };
  return { imports, attach };
}

async function compile(source) {
  if (source instanceof WebAssembly.Module) return source;
  if (ArrayBuffer.isView(source) || source instanceof ArrayBuffer) {
    return WebAssembly.compile(source);
  }
  const url = source === undefined ? new URL(MODULE_FILE, import.meta.url) : new URL(source);
  if (url.protocol === 'file:') {
    const { readFile } = await import('node:fs/promises');
    return WebAssembly.compile(await readFile(url));
  }
  const response = await fetch(url);
  if (!response.ok) throw new Error(`cannot fetch ${url}: HTTP ${response.status}`);
  return WebAssembly.compile(await response.arrayBuffer());
}

function checkDocument(wikitext) {
  if (typeof wikitext !== 'string' && !(wikitext instanceof Uint8Array)) {
    throw new TypeError(`wikitext must be a string or a Uint8Array, not ${describe(wikitext)}`);
  }
}

function describe(value) {
  if (value === null) return 'null';
  if (Array.isArray(value)) return 'an array';
  return typeof value === 'object' ? `an object (${value.constructor?.name ?? 'no prototype'})` : typeof value;
}

function optionalString(value, name) {
  if (value !== undefined && value !== null && typeof value !== 'string') {
    throw new TypeError(`${name} must be a string, not ${describe(value)}`);
  }
}

const KEEP_MEMORY_BYTES = 64 * 2 ** 20;

// A result the engine cannot make into a string (V8 stops at 2**29 - 24 UTF-16 units and throws
// a plain Error) is a RangeError, as are the module's own failures.
function tooLongForAString(bytes, cause) {
  const error = new RangeError(`the result (${bytes} bytes of UTF-8) is longer than a JavaScript string can be`, { cause });
  error.code = 'ERR_STRING_TOO_LONG';
  return error;
}

// Results leave the module's memory once: decoded straight from it into a string, or copied.
function decodeResult(bytes) {
  try {
    return decoder.decode(bytes);
  } catch (error) {
    throw tooLongForAString(bytes.length, error);
  }
}

const copyResult = (bytes) => bytes.slice();

const FORMATS = { html: 0, text: 1 };
const DROP_FILES = 1 << 10;  // files render by default, as the wiki shows them

// Byte offsets in the module's structs (wasm32: pointers and size_t are four bytes).
const RESULT = { body: 0, bodyLength: 4, metadata: 8, metadataLength: 12 };
// The options struct as far as this package sets it (size, format, flags, title, link base): the
// module keeps the defaults of the fields past that size.
const OPTIONS = { format: 4, flags: 8, title: 12, linkBase: 16, size: 20 };
const ERROR_SIZE = 4 + 256;

class Wikitext {
  #module;
  #keepMemoryBytes;
  #renewing = false;
  #x;
  #input = 0;
  #inputCapacity = 0;
  #error;
  #options = 0;

  constructor(module, instance, keepMemoryBytes) {
    this.#module = module;
    this.#keepMemoryBytes = keepMemoryBytes;
    this.#start(instance);
  }

  #start(instance) {
    this.#x = instance.exports;
    this.#x._initialize?.();
    this.#input = 0;
    this.#inputCapacity = 0;
    this.#error = this.#alloc(ERROR_SIZE);
    this.#options = this.#alloc(OPTIONS.size);
  }

  // After every call, failed or not: memory past the budget is given back by starting over.
  // Instantiating a compiled module is cheap; where it may not be done synchronously (a browser's
  // main thread may refuse), the fresh instance is made asynchronously and swapped in when it is
  // ready, which is between calls, as every call is synchronous.
  #settle() {
    if (this.#renewing || this.#x.memory.buffer.byteLength <= this.#keepMemoryBytes) return;
    const { imports, attach } = importsFor(this.#module);
    let instance;
    try {
      instance = attach(new WebAssembly.Instance(this.#module, imports));
    } catch {
      this.#renewing = true;
      WebAssembly.instantiate(this.#module, imports).then(
        (fresh) => {
          this.#renewing = false;
          this.#start(attach(fresh));
        },
        () => {
          this.#renewing = false;
        },
      );
      return;
    }
    this.#start(instance);
  }

  /** The library's version. */
  get version() {
    return this.#cString(this.#x.wtpage_version());
  }

  /** Bytes of the module's linear memory: it grows to fit the largest document seen, and is given
   * back after a call that leaves more than `keepMemoryBytes`. */
  get memoryBytes() {
    return this.#x.memory.buffer.byteLength;
  }

  toHtml(wikitext) {
    return this.#core(this.#x.wtpage_core_html, wikitext, decodeResult);
  }

  /** The HTML as UTF-8 bytes (a copy of its own): no string to make, no length limit but memory. */
  toHtmlBytes(wikitext) {
    return this.#core(this.#x.wtpage_core_html, wikitext, copyResult);
  }

  linksBytes(wikitext) {
    return this.#core(this.#x.wtpage_core_links_json, wikitext, copyResult);
  }

  headingsBytes(wikitext) {
    return this.#core(this.#x.wtpage_core_headings_json, wikitext, copyResult);
  }

  links(wikitext) {
    return JSON.parse(this.#core(this.#x.wtpage_core_links_json, wikitext, decodeResult));
  }

  headings(wikitext) {
    return JSON.parse(this.#core(this.#x.wtpage_core_headings_json, wikitext, decodeResult));
  }

  page(wikitext, options = {}) {
    checkDocument(wikitext);
    if (options === null || typeof options !== 'object') {
      throw new TypeError(`options must be an object, not ${describe(options)}`);
    }
    const { title, linkBase, format = 'html', renderFiles = true } = options;
    optionalString(title, 'options.title');
    optionalString(linkBase, 'options.linkBase');
    if (!Object.hasOwn(FORMATS, format)) {
      throw new TypeError(`options.format must be "html" or "text", not ${JSON.stringify(format)}`);
    }
    if (typeof renderFiles !== 'boolean') {
      throw new TypeError(`options.renderFiles must be a boolean, not ${describe(renderFiles)}`);
    }

    try {
      return this.#render(wikitext, title, linkBase, format, renderFiles);
    } finally {
      this.#settle();
    }
  }

  #render(wikitext, title, linkBase, format, renderFiles) {
    const x = this.#x;
    // Document, title and link base share the input block, each ending with a NUL.
    const extras = [title, linkBase].map((s) => (typeof s === 'string' ? s : null));
    const extraRoom = extras.reduce((n, s) => n + (s === null ? 0 : s.length * 3 + 1), 0);
    const length = this.#write(wikitext, extraRoom);
    let at = this.#input + length + 1;
    const pointers = extras.map((s) => {
      if (s === null) return 0;
      const start = at;
      at += this.#encodeAt(s, at) + 1;
      return start;
    });
    x.wtpage_options_init(this.#options, OPTIONS.size);
    const view = new DataView(x.memory.buffer);
    view.setInt32(this.#options + OPTIONS.format, FORMATS[format], true);
    view.setUint32(this.#options + OPTIONS.flags, renderFiles ? 0 : DROP_FILES, true);
    view.setUint32(this.#options + OPTIONS.title, pointers[0], true);
    if (pointers[1] !== 0) view.setUint32(this.#options + OPTIONS.linkBase, pointers[1], true);
    const result = x.wtpage_render(this.#input, length, this.#options, this.#error);
    const [body, metadata] = this.#take(result, decodeResult, true);
    return { body, ...JSON.parse(metadata) };
  }

  #core(convert, wikitext, read) {
    checkDocument(wikitext);
    try {
      const length = this.#write(wikitext, 0);
      return this.#take(convert(this.#input, length, this.#error), read, false)[0];
    } finally {
      this.#settle();
    }
  }

  #alloc(size) {
    const pointer = this.#x.malloc(size);
    if (pointer === 0) throw new RangeError(`out of memory (${size} bytes)`);
    return pointer;
  }

  // Puts the document into the input block, growing it when needed, and returns its byte count.
  // A string takes at most three bytes per UTF-16 unit; `extra` leaves room after its NUL.
  #write(wikitext, extra) {
    const room = (typeof wikitext === 'string' ? wikitext.length * 3 : wikitext.length) + 1 + extra;
    if (room > this.#inputCapacity) {
      const capacity = Math.max(room, Math.min(this.#inputCapacity * 2, 2 ** 31));
      this.#x.free(this.#input);
      this.#input = 0;
      this.#inputCapacity = 0;
      this.#input = this.#alloc(capacity);
      this.#inputCapacity = capacity;
    }
    let length;
    if (typeof wikitext === 'string') {
      length = this.#encodeAt(wikitext, this.#input);
    } else {
      new Uint8Array(this.#x.memory.buffer, this.#input, wikitext.length).set(wikitext);
      length = wikitext.length;
    }
    new Uint8Array(this.#x.memory.buffer)[this.#input + length] = 0;
    return length;
  }

  #encodeAt(text, at) {
    const target = new Uint8Array(this.#x.memory.buffer, at, text.length * 3 + 1);
    const { written } = encoder.encodeInto(text, target);
    target[written] = 0;
    return written;
  }

  // Reads a result's body (and metadata) out with `read` and releases it; a NULL result becomes
  // the error the module reported.
  #take(result, read, withMetadata) {
    const buffer = this.#x.memory.buffer;
    if (result === 0) {
      const view = new DataView(buffer);
      const code = view.getInt32(this.#error, true);
      const message = this.#cString(this.#error + 4);
      const error = code === 2 ? new TypeError(message) : new RangeError(message);
      error.code = code;
      throw error;
    }
    try {
      const view = new DataView(buffer);
      const bytes = (pointer, length) =>
        new Uint8Array(buffer, view.getUint32(result + pointer, true), view.getUint32(result + length, true));
      const body = read(bytes(RESULT.body, RESULT.bodyLength));
      return [body, withMetadata ? read(bytes(RESULT.metadata, RESULT.metadataLength)) : ''];
    } finally {
      this.#x.wtpage_free(result);
    }
  }

  #cString(pointer) {
    const bytes = new Uint8Array(this.#x.memory.buffer, pointer);
    return decoder.decode(bytes.subarray(0, bytes.indexOf(0)));
  }
}

/**
 * Loads the WebAssembly module and returns a converter.
 * `options.module`: a WebAssembly.Module, the module's bytes, or its URL; by default the
 * veltrane-wikitext.wasm beside this file. `options.keepMemoryBytes`: the module memory a call may
 * leave behind (64 MiB by default); past it the converter starts a fresh instance.
 */
export async function load(options = {}) {
  if (options === null || typeof options !== 'object') {
    throw new TypeError(`options must be an object, not ${describe(options)}`);
  }
  const { keepMemoryBytes = KEEP_MEMORY_BYTES } = options;
  if (typeof keepMemoryBytes !== 'number' || !(keepMemoryBytes >= 0)) {
    throw new TypeError(`options.keepMemoryBytes must be a number of bytes, not ${describe(keepMemoryBytes)}`);
  }
  const module = await compile(options.module);
  const { imports, attach } = importsFor(module);
  const instance = attach(await WebAssembly.instantiate(module, imports));
  return new Wikitext(module, instance, keepMemoryBytes);
}
