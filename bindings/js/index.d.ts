/** A document: text, or its UTF-8 bytes. Conversion stops at the first NUL, as in the C library. */
export type Wikitext = string | Uint8Array;

export interface Link {
  target: string;
  text: string;
}

export interface Heading {
  level: number;
  text: string;
  /** The id the heading carries in the HTML. */
  anchor: string;
}

export interface PageOptions {
  /** The page's title. */
  title?: string | null;
  /** Prefix of internal links; "/wiki/" by default. */
  linkBase?: string | null;
  /** "html" (the default) or "text" (plain text, entities decoded). */
  format?: 'html' | 'text';
  /** Files, galleries and image maps as <figure> with their caption (the default); false drops them. */
  renderFiles?: boolean;
}

export interface Page {
  /** The HTML fragment, or the text with format "text". */
  body: string;
  title: string | null;
  redirect: string | null;
  categories: string[];
  languages: { code: string; title: string }[];
  templates: { name: string; count: number }[];
  /** The internal links the body shows. */
  links: Link[];
  headings: Heading[];
}

/**
 * Every call throws a TypeError for a document or options of the wrong kind, and a RangeError
 * when its result cannot be had: memory ran out in the module, or the result is longer than the
 * engine's strings can be (`code` is then 'ERR_STRING_TOO_LONG').
 */
export interface Converter {
  /** The library's version. */
  readonly version: string;
  /** Bytes of the module's memory: it grows to fit the largest document seen, and is given back
   * (a fresh instance) after a call that leaves more than `keepMemoryBytes`. */
  readonly memoryBytes: number;
  /** A safe HTML fragment. */
  toHtml(wikitext: Wikitext): string;
  /** The same HTML as UTF-8 bytes, a copy of its own: no string is made, so no string limit. */
  toHtmlBytes(wikitext: Wikitext): Uint8Array;
  /** The links as the library's JSON bytes (UTF-8). */
  linksBytes(wikitext: Wikitext): Uint8Array;
  /** The headings as the library's JSON bytes (UTF-8). */
  headingsBytes(wikitext: Wikitext): Uint8Array;
  /** The internal links, in document order. */
  links(wikitext: Wikitext): Link[];
  /** The headings, in document order. */
  headings(wikitext: Wikitext): Heading[];
  /** A whole page: templates, references, tables and the rest, with its metadata. */
  page(wikitext: Wikitext, options?: PageOptions): Page;
}

export interface LoadOptions {
  /** The module, its bytes, or its URL; by default veltrane-wikitext.wasm beside index.js. */
  module?: WebAssembly.Module | BufferSource | URL | string;
  /** Module memory a call may leave behind, in bytes (64 MiB by default): past it the converter
   * starts a fresh instance, since WebAssembly memory cannot shrink. Infinity keeps it all. */
  keepMemoryBytes?: number;
}

/** Compiles and instantiates the module. Each converter has its own memory. */
export function load(options?: LoadOptions): Promise<Converter>;
