"""The page library (libveltrane-wikitext-page.so): real wiki pages, reentrant.

Loaded on first use, so hosts with only the core library can still import the package. Calls run
without the interpreter lock (ctypes releases it around every foreign call) and without a lock of
ours: the page library keeps no shared state, so threads convert in parallel. What a call does
with the lock held is kept short, since threads take turns at it: the options struct is made once
per distinct set of options, and the body is decoded straight from the library's buffer.
"""

from __future__ import annotations

import ctypes
import json
import os
import threading
from typing import Any, Dict, List, Mapping, Optional, Tuple

from . import _text_bytes

PAGE_LIBRARY_NAME = "libveltrane-wikitext-page.so"
PAGE_ENV_VAR = "VELTRANE_WIKITEXT_PAGE_LIB"

_FORMAT_HTML, _FORMAT_TEXT = 0, 1
_RENDER_FILES, _NO_METADATA, _DROP_TABLES, _DROP_REFERENCES = 1 << 0, 1 << 1, 1 << 2, 1 << 3
_DROP_FILES = 1 << 10
_TEMPLATES_JSON, _TEMPLATES_ONLY, _MARK_MISSING_TEMPLATES = 1 << 6, 1 << 7, 1 << 8
_EXPAND_ONLY = 1 << 9
_ERROR_OPTIONS, _ERROR_MEMORY = 2, 3
_BATCH_RENDER, _BATCH_CORE_HTML = 0, 1


class _Words(ctypes.Structure):
    _fields_ = [("words", ctypes.POINTER(ctypes.c_char_p)), ("count", ctypes.c_size_t)]


_LOOKUP = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p, ctypes.c_size_t,
                           ctypes.POINTER(ctypes.c_void_p), ctypes.POINTER(ctypes.c_size_t))
_PAGE_EXISTS = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p, ctypes.c_size_t)


class _Options(ctypes.Structure):
    _fields_ = [("size", ctypes.c_size_t), ("format", ctypes.c_int), ("flags", ctypes.c_uint),
                ("title", ctypes.c_char_p), ("link_base", ctypes.c_char_p),
                ("redirect_words", _Words), ("category_names", _Words),
                ("file_names", _Words), ("language_codes", _Words),
                ("infobox_names", _Words), ("template_lookup", _LOOKUP),
                ("template_context", ctypes.c_void_p),
                ("note_list_names", _Words), ("invoke", ctypes.c_void_p),
                ("invoke_context", ctypes.c_void_p), ("site_name", ctypes.c_char_p),
                ("now", ctypes.c_longlong), ("interwiki", _Words),
                ("image_url", ctypes.c_char_p), ("page_exists", _PAGE_EXISTS),
                ("page_exists_context", ctypes.c_void_p), ("edit_url", ctypes.c_char_p)]


class _Error(ctypes.Structure):
    _fields_ = [("code", ctypes.c_int), ("message", ctypes.c_char * 256)]


class _Result(ctypes.Structure):
    _fields_ = [("body", ctypes.c_void_p), ("body_length", ctypes.c_size_t),
                ("metadata", ctypes.c_void_p), ("metadata_length", ctypes.c_size_t),
                ("templates", ctypes.c_void_p), ("templates_length", ctypes.c_size_t)]


_SIGNATURES = {
    "wtpage_version": ([], ctypes.c_char_p),
    "wtpage_options_init": ([ctypes.POINTER(_Options), ctypes.c_size_t], None),
    # Results as plain addresses (read through _Result.from_address): cheaper than a pointer
    # object and its .contents on every call.
    "wtpage_render": ([ctypes.c_char_p, ctypes.c_size_t, ctypes.POINTER(_Options),
                       ctypes.POINTER(_Error)], ctypes.c_void_p),
    "wtpage_free": ([ctypes.c_void_p], None),
    "wtpage_render_batch": ([ctypes.c_int, ctypes.POINTER(ctypes.c_char_p),
                             ctypes.POINTER(ctypes.c_size_t), ctypes.c_size_t,
                             ctypes.POINTER(_Options), ctypes.c_uint,
                             ctypes.POINTER(ctypes.c_void_p), ctypes.POINTER(_Error)],
                            ctypes.c_size_t),
}

_loaded: Optional[Tuple[ctypes.CDLL, str]] = None
_load_lock = threading.Lock()
# The calls that return at once, through a handle that keeps the interpreter lock: dropping the
# lock and taking it back around them costs more than they do, and while other threads convert,
# taking it back can mean waiting for one of them.
_QUICK = ("wtpage_free", "wtpage_options_init")
_quick: Any = None


def _copy_decode(address: int, length: int, errors: bytes) -> str:
    return ctypes.string_at(address, length).decode("utf-8", errors.decode())


def _utf8_decoder() -> Any:
    """(address, length, errors) -> str: the interpreter's own UTF-8 decoder called on the
    library's buffer (no bytes copy in between), where the interpreter exports it."""
    try:
        prototype = ctypes.PYFUNCTYPE(ctypes.py_object, ctypes.c_void_p, ctypes.c_ssize_t,
                                      ctypes.c_char_p)
        return prototype(("PyUnicode_DecodeUTF8", ctypes.pythonapi))
    except (AttributeError, OSError):
        return _copy_decode


_decode_utf8 = _utf8_decoder()
_ESCAPE = b"surrogateescape"


def load(env: Mapping[str, str] = os.environ) -> Tuple[ctypes.CDLL, str]:
    """The page library and its path, found as the core is (env var, package folder, system)."""
    global _loaded, _quick
    with _load_lock:
        if _loaded is None:
            from . import _load  # the core's search, with the page library's names

            lib, path = _load(env={**env, "VELTRANE_WIKITEXT_LIB": env.get(PAGE_ENV_VAR, "")},
                              system_name=PAGE_LIBRARY_NAME, signatures=_SIGNATURES)
            for name, (argtypes, restype) in _SIGNATURES.items():
                function = getattr(lib, name)
                function.argtypes = list(argtypes)
                function.restype = restype
            quick = ctypes.PyDLL(path)
            for name in _QUICK:
                function = getattr(quick, name)
                function.argtypes = list(_SIGNATURES[name][0])
                function.restype = _SIGNATURES[name][1]
            _quick = quick
            _loaded = (lib, path)
        return _loaded


class Page:
    """A rendered page: its HTML, and its plain text and metadata, each made on first use. With
    expand_only, the page's wikitext after expansion instead (``.html`` and ``.text`` are "")."""

    __slots__ = ("html", "wikitext", "_data", "_flags", "_options", "_metadata_json", "_metadata",
                 "_text", "_calls")

    def __init__(self, body: str, metadata_json: bytes, data: bytes, flags: int,
                 options: Tuple[Any, ...]):
        expanded = bool(flags & _EXPAND_ONLY)
        self.html = "" if expanded else body
        self.wikitext: Optional[str] = body if expanded else None
        self._metadata_json = metadata_json
        self._metadata: Optional[Dict[str, Any]] = None
        self._text: Optional[str] = "" if expanded else None
        self._calls: Optional[List[Dict[str, Any]]] = None
        self._data = data
        self._flags = flags
        self._options = options

    @property
    def text(self) -> str:
        if self._text is None:
            self._text = render(self._data, _FORMAT_TEXT, self._flags | _NO_METADATA,
                                *self._options)[0]
        return self._text

    @property
    def metadata(self) -> Dict[str, Any]:
        if self._metadata is None:
            self._metadata = json.loads(self._metadata_json.decode("utf-8", "surrogateescape"))
        return self._metadata

    # An expansion's metadata holds none of these: they are empty then.
    @property
    def links(self) -> List[Dict[str, str]]:
        return self.metadata.get("links", [])

    @property
    def headings(self) -> List[Dict[str, Any]]:
        return self.metadata.get("headings", [])

    @property
    def categories(self) -> List[str]:
        return self.metadata.get("categories", [])

    @property
    def languages(self) -> List[Dict[str, str]]:
        return self.metadata.get("languages", [])

    @property
    def redirect(self) -> Optional[str]:
        return self.metadata.get("redirect")

    @property
    def templates(self) -> Dict[str, int]:
        return {t["name"]: t["count"] for t in self.metadata.get("templates", [])}

    @property
    def template_calls(self) -> List[Dict[str, Any]]:
        """Every call of the page, outermost first, as the page library's templates JSON."""
        if self._calls is None:
            _, _, calls = render(self._data, _FORMAT_HTML, _TEMPLATES_JSON | _TEMPLATES_ONLY,
                                 *self._options[:3], templates=True)
            self._calls = json.loads(calls.decode("utf-8", "surrogateescape"))
        return self._calls

    @property
    def infoboxes(self) -> List["Infobox"]:
        """The page's infoboxes, outermost ones, in order: field name to plain text each."""
        return [Infobox(call) for call in _walk_calls(self.template_calls) if call["infobox"]]

    def __repr__(self) -> str:
        if self.wikitext is not None:
            return f"<Page {len(self.wikitext)} chars of expanded wikitext>"
        return f"<Page {len(self.html)} chars of HTML>"


class Infobox(dict):
    """An infobox's fields (name to plain text); `.name` and `.call`, the whole structure."""

    def __init__(self, call: Dict[str, Any]):
        super().__init__((p["name"], p["text"]) for p in call["params"])
        self.name: str = call["normalized"]
        self.call: Dict[str, Any] = call


def _walk_calls(calls: List[Dict[str, Any]]) -> Any:
    """Infoboxes stand outermost or inside another call's value (a wrapper): both are found, an
    infobox's own values are not searched again."""
    for call in calls:
        if call["infobox"]:
            yield call
            continue
        for param in call["params"]:
            yield from _walk_calls(param["templates"])


def option_bytes(value: Any, what: str) -> bytes:
    """A text option as the NUL-terminated UTF-8 the library reads: a str, with no NUL (C would
    end the text there and use what came before without a word)."""
    if not isinstance(value, str):
        raise TypeError(f"{what} must be a str, not {type(value).__name__}")
    try:
        data = value.encode("utf-8", "surrogateescape")
    except UnicodeEncodeError as error:
        raise ValueError(f"{what} holds the lone surrogate U+{ord(value[error.start]):04X}") from None
    if b"\0" in data:
        raise ValueError(f"{what} must not contain NUL characters")
    return data


def word_list(values: Any, what: str) -> List[bytes]:
    """A word list option (a list, tuple or other iterable of str) as UTF-8 words."""
    if values is None:
        return []
    if isinstance(values, (str, bytes, bytearray, memoryview)):
        # A bare string is iterable too, and would be read as its letters.
        raise TypeError(f"{what} must be a list of str, not a bare {type(values).__name__}")
    try:
        items = list(values)
    except TypeError:
        raise TypeError(f"{what} must be a list of str, not {type(values).__name__}") from None
    return [option_bytes(v, f"{what}[{i}]") for i, v in enumerate(items)]


def _words(values: List[bytes]) -> _Words:
    if not values:
        return _Words(None, 0)
    array = (ctypes.c_char_p * len(values))(*values)
    return _Words(ctypes.cast(array, ctypes.POINTER(ctypes.c_char_p)), len(values))


class Lookup:
    """A template lookup over a dict (name to wikitext) or a callable (name to wikitext or None).

    Names arrive as wikis compare them ("Infobox person"); a dict is also asked with the name's
    first letter in lower case and with "_" for spaces, as pages write them."""

    def __init__(self, templates: Any):
        if isinstance(templates, Mapping):
            table = templates

            def find(name: str) -> Any:
                for key in (name, name[:1].lower() + name[1:], name.replace(" ", "_")):
                    if key in table:
                        return table[key]
                return None
        elif callable(templates):
            find = templates
        else:
            raise TypeError(f"templates must be a dict or a callable, not {type(templates).__name__}")
        self.find = find


class _LookupCall:
    """The lookup of one render. An exception cannot cross into the library: the first one is
    kept, every later name is answered "unknown" without asking Python again (the render runs
    out fast), and render() raises it once the library returns."""

    def __init__(self, find: Any):
        self._find = find
        self._alive: List[bytes] = []  # the texts handed out stay alive until the call returns
        self.error: Optional[BaseException] = None
        self.function = _LOOKUP(self._lookup)

    def _lookup(self, _context: Any, name: int, length: int, wikitext: Any, size: Any) -> int:
        if self.error is not None:
            return 0
        try:
            key = ctypes.string_at(name, length).decode("utf-8", "surrogateescape")
            text = self._find(key)
            if text is None:
                return 0
            data = _text_bytes(text, f"the wikitext of template {key!r}")
        except BaseException as error:  # KeyboardInterrupt too: raised once the library is back
            self.error = error
            return 0
        self._alive.append(data)
        wikitext[0] = ctypes.cast(ctypes.c_char_p(data), ctypes.c_void_p).value
        size[0] = len(data)
        return 1


class PageExists:
    """Which pages exist, for red links: a container of titles (a set, a dict, anything with
    ``in``) or a callable from a title to true or false. Titles arrive as the wiki shows them
    ("User talk:Foo bar": spaces, first letters upper-cased, no fragment)."""

    def __init__(self, pages: Any):
        if callable(pages):
            self.find = pages
        elif hasattr(pages, "__contains__") and not isinstance(pages, (str, bytes, bytearray)):
            self.find = pages.__contains__
        else:
            raise TypeError("page_exists must be a container of titles or a callable, "
                            f"not {type(pages).__name__}")


class _PageExistsCall:
    """The existence callback of one render; an exception is kept and raised as _LookupCall's."""

    def __init__(self, find: Any):
        self._find = find
        self.error: Optional[BaseException] = None
        self.function = _PAGE_EXISTS(self._exists)

    def _exists(self, _context: Any, title: int, length: int) -> int:
        if self.error is not None:
            return 1  # as without the callback: the render runs out plainly
        try:
            return 1 if self._find(ctypes.string_at(title, length).decode("utf-8", "surrogateescape")) else 0
        except BaseException as error:  # KeyboardInterrupt too: raised once the library is back
            self.error = error
            return 1


_Calls = Tuple[Any, ...]  # the callbacks of one call, _LookupCall and _PageExistsCall
_NO_OPTIONS: Tuple[Any, Any, _Calls] = (None, None, ())
# Options structs without a lookup, by their values: read-only for the library, so every thread
# and every later call with the same options shares one. Bounded: a caller cycling through many
# titles gets a fresh table now and then, not a growing one.
_cached_options: Dict[Tuple[Any, ...], Tuple[Any, Any, _Calls]] = {}
_CACHED_OPTIONS_MAX = 64


def _options(fmt: int, flags: int, title: Optional[bytes], link_base: Optional[bytes],
             words: Tuple[Tuple[str, Tuple[bytes, ...]], ...],
             lookup: Optional[Lookup],
             image_url: Optional[bytes] = None, now: int = 0,
             site_name: Optional[bytes] = None, exists: Optional[PageExists] = None,
             edit_url: Optional[bytes] = None) -> Tuple[Any, Any, _Calls]:
    """The options of one call (None for the defaults), what must stay alive while the library
    reads them, and the call's callbacks. `words` holds the non-empty word lists only."""
    if lookup is None and exists is None:
        if not (fmt or flags or title is not None or link_base is not None or words
                or image_url is not None or now or site_name is not None or edit_url is not None):
            return _NO_OPTIONS
        key = (fmt, flags, title, link_base, words, image_url, now, site_name, edit_url)
        cached = _cached_options.get(key)
        if cached is not None:
            return cached
    options = _Options()
    _quick.wtpage_options_init(ctypes.byref(options), ctypes.sizeof(options))
    options.format = fmt
    options.flags = flags
    options.title = title
    options.link_base = link_base
    options.image_url = image_url
    options.now = now
    options.site_name = site_name
    options.edit_url = edit_url
    keep = [(_words(list(values)), values) for _, values in words]
    for (name, _), (value, _) in zip(words, keep):
        setattr(options, name, value)
    calls: List[Any] = []
    if lookup is not None:
        call = _LookupCall(lookup.find)
        options.template_lookup = call.function
        calls.append(call)
    if exists is not None:
        asked = _PageExistsCall(exists.find)
        options.page_exists = asked.function
        calls.append(asked)
    if calls:
        return ctypes.byref(options), (options, keep), tuple(calls)
    made = (ctypes.byref(options), (options, keep), ())
    if len(_cached_options) >= _CACHED_OPTIONS_MAX:
        _cached_options.clear()
    _cached_options[key] = made
    return made


def _raise_error(error: _Error, where: str = "") -> None:
    message = error.message.decode("utf-8", "replace") + where
    if error.code == _ERROR_MEMORY:
        raise MemoryError(message)
    from ._store import ERROR_TEMPLATES, TemplateStoreError

    if error.code == ERROR_TEMPLATES:
        raise TemplateStoreError(message)
    raise ValueError(message)


def _raise_callback_error(calls: _Calls) -> None:
    """Raises the first exception a callback of the call kept, once the library is back."""
    for call in calls:
        if call.error is not None:
            raise call.error


def _is_store(lookup: Any) -> bool:
    """Whether the lookup is a TemplateStore, which the dump library renders through."""
    return lookup is not None and not isinstance(lookup, Lookup)


def render(data: bytes, fmt: int, flags: int, title: Optional[bytes], link_base: Optional[bytes],
           words: Tuple[Tuple[str, Tuple[bytes, ...]], ...], lookup: Any = None,
           image_url: Optional[bytes] = None, now: int = 0, site_name: Optional[bytes] = None,
           exists: Optional[PageExists] = None, edit_url: Optional[bytes] = None,
           templates: bool = False) -> Tuple[Any, ...]:
    """One wtpage_render call (through the dump library's wtdump_templates_render when `lookup`
    is a TemplateStore), the options already checked and encoded (see page()): the body as
    str (invalid UTF-8 as lone surrogates), the metadata JSON as bytes, and with `templates` the
    calls' JSON as bytes."""
    lib = (_loaded if _loaded is not None else load())[0]
    store = _is_store(lookup)
    options, _keep, calls = _options(fmt, flags, title, link_base, words,
                                     None if store else lookup, image_url, now, site_name,
                                     exists, edit_url)
    error = _Error()
    # The interpreter lock is released for the call: ctypes does that for every CDLL function.
    if store:
        address = lookup._render(data, options, ctypes.byref(error))  # type: ignore[union-attr]
    else:
        address = lib.wtpage_render(data, len(data), options, ctypes.byref(error))
    try:
        _raise_callback_error(calls)
        if not address:
            _raise_error(error)
        r = _Result.from_address(address)
        body = _decode_utf8(r.body, r.body_length, _ESCAPE)
        metadata = ctypes.string_at(r.metadata, r.metadata_length)
        if templates:
            return body, metadata, ctypes.string_at(r.templates, r.templates_length)
        return body, metadata
    finally:
        if address:
            _quick.wtpage_free(address)


def render_batch(what: int, datas: List[bytes], threads: int, flags: int = 0,
                 title: Optional[bytes] = None, link_base: Optional[bytes] = None,
                 words: Tuple[Tuple[str, Tuple[bytes, ...]], ...] = (),
                 lookup: Any = None,
                 image_url: Optional[bytes] = None, now: int = 0,
                 site_name: Optional[bytes] = None, exists: Optional[PageExists] = None,
                 edit_url: Optional[bytes] = None) -> List[Tuple[str, bytes]]:
    """(body as str, metadata bytes) of every document, from one wtpage_render_batch call (or
    the store's wtdump_templates_render_batch): the
    library renders them on `threads` native threads (0: one per CPU) while the interpreter lock
    is released."""
    lib = (_loaded if _loaded is not None else load())[0]
    store = _is_store(lookup)
    options, _keep, calls = _options(_FORMAT_HTML, flags, title, link_base, words,
                                     None if store else lookup, image_url, now, site_name,
                                     exists, edit_url)
    count = len(datas)
    texts = (ctypes.c_char_p * count)(*datas)  # pointers into the bytes objects, no copy
    lengths = (ctypes.c_size_t * count)(*[len(d) for d in datas])
    results = (ctypes.c_void_p * count)()
    errors = (_Error * count)()
    try:
        if store:
            failed = lookup._render_batch(texts, lengths, count, options,  # type: ignore
                                          threads, results, errors)
        else:
            failed = lib.wtpage_render_batch(what, texts, lengths, count, options, threads,
                                             results, errors)
        _raise_callback_error(calls)
        if failed:
            first = next(i for i in range(count) if not results[i])
            _raise_error(errors[first], f" (document {first})")
        out = []
        for address in results:
            r = _Result.from_address(address)
            out.append((_decode_utf8(r.body, r.body_length, _ESCAPE),
                        ctypes.string_at(r.metadata, r.metadata_length)))
        return out
    finally:
        for address in results:
            if address:
                _quick.wtpage_free(address)
