"""Python binding for libveltrane-wikitext-core.

Turns wikitext into a safe HTML fragment and lists a document's internal links and headings::

    >>> import veltrane_wikitext as wt
    >>> wt.to_html("== Intro ==\\nSee [[Main Page|the main page]].")
    '<h2 id="Intro">Intro</h2>\\n<p>See <a href="/wiki/Main_Page">the main page</a>.</p>\\n'
    >>> wt.links("[[A]] and [[B|c]]")
    [{'target': 'A', 'text': 'A'}, {'target': 'B', 'text': 'c'}]

Text is ``str`` (encoded as UTF-8) or any bytes-like object (passed as is). The library treats
every non-ASCII byte as opaque and copies it into the HTML, so the HTML holds exactly the bytes the
input had; the JSON of ``links`` and ``headings`` is always UTF-8 (an ill-formed byte sequence
there becomes U+FFFD). ``str`` results are decoded as UTF-8 with ``errors="surrogateescape"``: valid UTF-8
reads as usual, and an invalid byte 0xNN becomes the lone surrogate U+DCNN, so nothing is lost and
``result.encode("utf-8", "surrogateescape")`` gives the library's bytes back. Such a string cannot
be written out with the strict UTF-8 codec; use ``to_html_bytes`` (or re-encode as above) when
the input may not be UTF-8. A ``str`` input may itself carry such surrogates: they are encoded
back to their original bytes; any other lone surrogate raises ``ValueError``.

Exceptions: ``ImportError`` (at import, when no library loads), ``TypeError`` (a text that is
neither ``str`` nor bytes-like), ``ValueError`` (a NUL character, or a lone surrogate outside
U+DC80 to U+DCFF), ``RuntimeError`` (the library reported an error, which it never does today).

The shared library keeps its results in process-wide buffers and takes no locks; this module
serialises every call behind one lock and copies each result out before releasing it, so it can be
used from any number of threads.

The library is loaded at import time, from the first of:

``library_path`` is the full path of the file that was loaded.

1. the file named by the environment variable ``VELTRANE_WIKITEXT_LIB`` (a full path), when set;
2. ``libveltrane-wikitext-core.so`` inside this package's folder (a bundled copy);
3. the system loader: ``libveltrane-wikitext-core.so`` through the dynamic linker's search path
   (``LD_LIBRARY_PATH``, the ld.so cache, the default folders), then ``ctypes.util.find_library``.

When the variable is set, only that file is tried: a wrong path is an error, not a reason to pick
some other copy. If nothing loads, the import raises ``ImportError`` listing what was tried.
"""

from __future__ import annotations

import ctypes
import ctypes.util
import json
import os
import threading
from typing import Any, Dict, Iterable, Iterator, List, Mapping, Optional, Sequence, Tuple, Union

__all__ = [
    "to_html",
    "to_html_bytes",
    "links",
    "links_bytes",
    "headings",
    "headings_bytes",
    "version",
    "library_path",
    "LIBRARY_NAME",
    "ENV_VAR",
    "page",
    "pages",
    "to_html_many",
    "Page",
    "TemplateStore",
    "TemplateStoreError",
]

__version__ = "1.0.0"

LIBRARY_NAME = "libveltrane-wikitext-core.so"
ENV_VAR = "VELTRANE_WIKITEXT_LIB"

Text = Union[str, bytes, bytearray, memoryview]

_PACKAGE_DIR = os.path.dirname(os.path.abspath(__file__))


def _candidates(env: Mapping[str, str], package_dir: str,
                system_name: str) -> Iterator[Tuple[str, str]]:
    """The (description, path or name) pairs to try, in order; lazy, as find_library is slow."""
    explicit = env.get(ENV_VAR)
    if explicit:
        yield ENV_VAR, explicit
        return
    yield "bundled copy", os.path.join(package_dir, system_name)
    yield "system loader", system_name
    stem = system_name[3:] if system_name.startswith("lib") else system_name
    stem = stem[:-3] if stem.endswith(".so") else stem
    located = ctypes.util.find_library(stem)
    if located and located != system_name:
        yield "ctypes.util.find_library", located


class _DlInfo(ctypes.Structure):
    _fields_ = [("dli_fname", ctypes.c_char_p), ("dli_fbase", ctypes.c_void_p),
                ("dli_sname", ctypes.c_char_p), ("dli_saddr", ctypes.c_void_p)]


def _loaded_file(lib: ctypes.CDLL, name: str, symbol: str) -> str:
    """The full path of the file the dynamic linker opened for `lib` (`name` may be a bare soname
    it looked up), found through one of its own symbols; `name` itself if the linker cannot say."""
    try:
        dladdr = ctypes.CDLL(None).dladdr
    except (OSError, AttributeError):
        return name
    dladdr.argtypes = [ctypes.c_void_p, ctypes.POINTER(_DlInfo)]
    dladdr.restype = ctypes.c_int
    info = _DlInfo()
    address = ctypes.cast(getattr(lib, symbol), ctypes.c_void_p)
    if not dladdr(address, ctypes.byref(info)) or not info.dli_fname:
        return name
    return os.path.abspath(os.fsdecode(info.dli_fname))


def _load(env: Mapping[str, str] = os.environ,
          package_dir: str = _PACKAGE_DIR,
          system_name: str = LIBRARY_NAME,
          signatures: Optional[Mapping[str, Any]] = None) -> Tuple[ctypes.CDLL, str]:
    """Loads the first candidate that opens; ImportError naming every attempt otherwise."""
    signatures = _SIGNATURES if signatures is None else signatures
    tried: List[str] = []
    for what, path in _candidates(env, package_dir, system_name):
        if os.sep in path and not os.path.exists(path):
            tried.append(f"  {what}: {path}: no such file")
            continue
        try:
            lib = ctypes.CDLL(path)
        except OSError as error:
            tried.append(f"  {what}: {error}")
            continue
        missing = [name for name in signatures if not hasattr(lib, name)]
        if missing:
            tried.append(f"  {what}: {path}: lacks {', '.join(missing)}")
            continue
        return lib, _loaded_file(lib, path, next(iter(signatures)))
    raise ImportError(
        f"veltrane_wikitext: cannot load {system_name}; tried:\n" + "\n".join(tried)
        + f"\nBuild the library and set {ENV_VAR} to its full path, copy it into {package_dir},"
        " or install it where the dynamic linker finds it.")


# name: (argtypes, restype). Results are declared c_char_p so ctypes copies them into bytes at
# once; the copy is taken while the lock is held, before the next call can rewrite the buffer.
_SIGNATURES: Dict[str, Tuple[Sequence[Any], Any]] = {
    "wtcore_version": ([], ctypes.c_char_p),
    "wtcore_last_error": ([], ctypes.c_char_p),
    "wtcore_to_html": ([ctypes.c_char_p, ctypes.c_void_p], ctypes.c_char_p),
    "wtcore_extract_links_json": ([ctypes.c_char_p], ctypes.c_char_p),
    "wtcore_extract_headings_json": ([ctypes.c_char_p], ctypes.c_char_p),
}

_lib, library_path = _load()
for _name, (_argtypes, _restype) in _SIGNATURES.items():
    _function = getattr(_lib, _name)
    _function.argtypes = list(_argtypes)
    _function.restype = _restype
del _name, _argtypes, _restype, _function

# ctypes drops the GIL around foreign calls, so without this two threads could be inside the
# library at once and overwrite each other's result buffer.
_lock = threading.Lock()


def _text_bytes(text: Any, what: str = "wikitext") -> bytes:
    """`text` (str or any bytes-like object) as the bytes the libraries read."""
    if isinstance(text, str):
        try:
            return text.encode("utf-8", "surrogateescape")
        except UnicodeEncodeError as error:
            raise ValueError(
                f"{what} holds the lone surrogate U+{ord(text[error.start]):04X} at index "
                f"{error.start}, which is not text (only U+DC80 to U+DCFF, escaped bytes as this "
                "module returns them, are accepted)") from None
    if isinstance(text, (bytes, bytearray, memoryview)):
        return bytes(text)
    # Any other buffer-protocol object is bytes-like too; ints and the like are not
    # (bytes(5) would silently mean five zero bytes).
    try:
        return memoryview(text).tobytes()
    except TypeError:
        raise TypeError(
            f"{what} must be str or a bytes-like object, not {type(text).__name__}") from None


def _encode(text: Text) -> bytes:
    data = _text_bytes(text)
    if b"\0" in data:
        # C would stop at the NUL and convert a truncated document without a word.
        raise ValueError("wikitext must not contain NUL characters")
    return data


def _call(name: str, text: Text) -> bytes:
    data = _encode(text)
    function = getattr(_lib, name)
    with _lock:
        result = function(data, None) if name == "wtcore_to_html" else function(data)
        error = _lib.wtcore_last_error()
    if error:
        # The only failure the library reports: memory ran out, and the result is its fallback.
        raise MemoryError(f"{name}: {error.decode('utf-8', 'replace')}")
    if result is None:
        raise RuntimeError(f"{name} returned a null pointer")
    return bytes(result)


def _decode(data: bytes) -> str:
    return data.decode("utf-8", "surrogateescape")


def to_html_bytes(text: Text) -> bytes:
    """The HTML fragment for `text`, as the library's bytes."""
    return _call("wtcore_to_html", text)


def to_html(text: Text) -> str:
    """The HTML fragment for `text`; invalid UTF-8 bytes come back as lone surrogates."""
    return _decode(to_html_bytes(text))


def links_bytes(text: Text) -> bytes:
    """The internal links of `text` as the library's JSON bytes."""
    return _call("wtcore_extract_links_json", text)


def links(text: Text) -> List[Dict[str, str]]:
    """The internal links of `text`, in document order: [{"target": ..., "text": ...}, ...]."""
    result: List[Dict[str, str]] = json.loads(_decode(links_bytes(text)))
    return result


def headings_bytes(text: Text) -> bytes:
    """The headings of `text` as the library's JSON bytes."""
    return _call("wtcore_extract_headings_json", text)


def headings(text: Text) -> List[Dict[str, Any]]:
    """The headings of `text`, in document order: [{"level": int, "text": ..., "anchor": ...}]."""
    result: List[Dict[str, Any]] = json.loads(_decode(headings_bytes(text)))
    return result


def version() -> str:
    """The library's version, e.g. "1.0.0"."""
    with _lock:
        value: Optional[bytes] = _lib.wtcore_version()
    return (value or b"").decode("ascii", "replace")


def page(text: Text, title: Optional[str] = None, *, link_base: Optional[str] = None,
         image_url: Optional[str] = None, drop_files: bool = False, render_files: bool = False,
         drop_tables: bool = False, drop_references: bool = False,
         redirect_words: Optional[List[str]] = None, category_names: Optional[List[str]] = None,
         file_names: Optional[List[str]] = None, language_codes: Optional[List[str]] = None,
         infobox_names: Optional[List[str]] = None, note_list_names: Optional[List[str]] = None,
         templates: Any = None, mark_missing_templates: bool = False,
         expand_only: bool = False, now: int = 0, site_name: Optional[str] = None,
         page_exists: Any = None, edit_url: Optional[str] = None) -> "Page":
    """Renders a real wiki page with the page library (libveltrane-wikitext-page.so).

    Files and galleries render as figures with their captions, an ``<img>`` each when
    ``image_url`` gives the pattern of its address ({name}, {path} or {md5}, see wtpage.h), unless
    ``drop_files`` (``render_files`` is accepted and changes nothing); tables and references
    render (as <table> and as numbered notes) unless ``drop_tables`` or ``drop_references``; ``note_list_names`` adds templates that list the notes where they stand.
    Returns a ``Page`` with ``.html``, ``.text`` (plain text), ``.links``, ``.headings``,
    ``.categories``, ``.languages``, ``.redirect`` (or None) and ``.templates`` (name to count);
    the plain text is rendered, and the metadata parsed, on first use. ``.template_calls`` is every
    template call's structure (name, parameters with wikitext, text, links and nested calls) and
    ``.infoboxes`` the infoboxes among them as dicts of field to plain text, each with ``.name``
    and the whole structure as ``.call``; ``infobox_names`` adds name prefixes to "Infobox",
    "Taxobox", "Ficha" and "Info/". ``templates`` (a dict of name to wikitext, or a callable from
    a name to wikitext or None) expands the page's templates first; ``.metadata["expansion"]``
    then says how many were expanded and which limits were hit, and ``mark_missing_templates``
    shows unknown ones as a link to "Template:Name". ``templates`` may also be a
    ``TemplateStore`` (a folder, a saved store or an export, opened once): templates and
    ``{{#invoke:…}}`` modules then expand through it, Lua through the Lua runner, as
    ``wtcore --page --templates PATH`` renders them; a store that fails meanwhile raises
    ``TemplateStoreError``. ``expand_only`` gives the page's wikitext after expansion instead, as
    ``wtcore --expand``: in ``.wikitext``, with ``.metadata`` holding the expansion's report (and
    ``.html`` and ``.text`` empty).
    ``now`` (seconds since 1970, UTC; 0 for the library's fixed default) is the page's time for
    ``#time`` and the date words, and ``site_name`` its ``{{SITENAME}}`` (default "Wikipedia");
    modules run through a ``TemplateStore`` see the same in ``os.time`` and ``mw.site.siteName``.
    ``page_exists`` (a container of titles, such as a set, or a callable from a title to true or
    false; titles as the wiki shows them, "User talk:Foo bar") marks links to missing pages as
    the wiki does (red links: class "new", leading to ``edit_url``, a pattern with ``{title}``,
    by default "/index.php?title={title}&action=edit&redlink=1") and a link to the page itself as
    a self-link; an exception it raises is raised from ``page()`` as a lookup's is.
    The text is str or any bytes-like object, as for ``to_html``; a NUL in it is read as U+FFFD.
    Options of the wrong type raise ``TypeError`` (text options are ``str``, word lists lists of
    ``str``, never a bare string), a NUL in one or options the library refuses ``ValueError``. An
    exception raised while looking up a template (``KeyboardInterrupt`` too) stops the lookups
    and is raised from ``page()``, as is a template text that is neither str nor bytes-like
    (``TypeError``). The page library is found like the core: the variable
    ``VELTRANE_WIKITEXT_PAGE_LIB`` (a full path), then this package's folder, then the system
    loader. Calls run without the interpreter lock, so threads convert in parallel.
    """
    from . import _page

    data = _text_bytes(text)  # a NUL is the library's to read (as U+FFFD)
    if (title is None and link_base is None and templates is None and image_url is None
            and not drop_files
            and not drop_tables and not drop_references and not mark_missing_templates
            and not expand_only and not now and site_name is None and redirect_words is None
            and category_names is None and file_names is None and language_codes is None
            and infobox_names is None and note_list_names is None and page_exists is None
            and edit_url is None):
        flags, options = _DEFAULT_SETTINGS  # the common call, with nothing to check or encode
    else:
        flags, options = _settings(
            title, link_base=link_base, image_url=image_url, drop_files=drop_files,
            render_files=render_files, drop_tables=drop_tables,
            drop_references=drop_references, redirect_words=redirect_words,
            category_names=category_names, file_names=file_names, language_codes=language_codes,
            infobox_names=infobox_names, note_list_names=note_list_names, templates=templates,
            mark_missing_templates=mark_missing_templates, expand_only=expand_only, now=now,
            site_name=site_name, page_exists=page_exists, edit_url=edit_url)
    html, metadata = _page.render(data, _page._FORMAT_HTML, flags, *options)
    return _page.Page(html, metadata, data, flags, options)


def pages(docs: Iterable[Text], threads: int = 0, **options: Any) -> List["Page"]:
    """Renders many pages in one call, as ``page(doc, **options)`` renders each, and returns their
    ``Page`` objects in the order of ``docs``.

    The documents cross into the page library once and render on ``threads`` native threads (0,
    the default: one per CPU) with the interpreter lock released for the whole batch, so this is
    the fast way to use every core. A template lookup (``templates=``) is then called from those
    threads, one at a time under the interpreter lock; a ``TemplateStore`` is read from them all
    at once, without it. Errors are those of ``page()``; a document
    that cannot be rendered fails the whole call."""
    from . import _page

    count = _thread_count(threads)
    datas = [_text_bytes(doc) for doc in docs]
    flags, settings = _settings(**options)
    rendered = _page.render_batch(_page._BATCH_RENDER, datas, count, flags, *settings)
    return [_page.Page(html, metadata, data, flags, settings)
            for data, (html, metadata) in zip(datas, rendered)]


def to_html_many(docs: Iterable[Text], threads: int = 0) -> List[str]:
    """``[to_html(doc) for doc in docs]``, in one call: the page library's reentrant form of the
    core renders the documents on ``threads`` native threads (0: one per CPU) with the interpreter
    lock released. Needs the page library, found as ``page()`` finds it."""
    from . import _page

    count = _thread_count(threads)
    datas = [_encode(doc) for doc in docs]
    rendered = _page.render_batch(_page._BATCH_CORE_HTML, datas, count)
    return [html for html, _ in rendered]


def _thread_count(threads: Any) -> int:
    if not isinstance(threads, int) or isinstance(threads, bool):
        raise TypeError(f"threads must be an int, not {type(threads).__name__}")
    if threads < 0:
        raise ValueError("threads must be 0 (one per CPU) or more")
    return min(threads, 1024)


def _settings(title: Optional[str] = None, *, link_base: Optional[str] = None,
              image_url: Optional[str] = None, drop_files: bool = False,
              render_files: bool = False, drop_tables: bool = False,
              drop_references: bool = False, redirect_words: Optional[List[str]] = None,
              category_names: Optional[List[str]] = None, file_names: Optional[List[str]] = None,
              language_codes: Optional[List[str]] = None,
              infobox_names: Optional[List[str]] = None,
              note_list_names: Optional[List[str]] = None, templates: Any = None,
              mark_missing_templates: bool = False,
              expand_only: bool = False, now: int = 0,
              site_name: Optional[str] = None, page_exists: Any = None,
              edit_url: Optional[str] = None) -> Tuple[int, Tuple[Any, ...]]:
    """page()'s options as the library's flags and (title, link base, words, lookup, image URL,
    time, site name, page existence, edit URL);
    words are
    (option name, words) pairs for the lists that are not empty, all immutable, so that equal
    options make equal keys."""
    from . import _page

    # Options are checked and encoded once here, so a wrong type or a NUL is a clear error
    # before anything renders, and the Page's later renders reuse them.
    title_bytes = _page.option_bytes(title, "title") if title is not None else None
    base_bytes = _page.option_bytes(link_base, "link_base") if link_base is not None else None
    url_bytes = _page.option_bytes(image_url, "image_url") if image_url is not None else None
    site_bytes = _page.option_bytes(site_name, "site_name") if site_name is not None else None
    edit_bytes = _page.option_bytes(edit_url, "edit_url") if edit_url is not None else None
    exists = _page.PageExists(page_exists) if page_exists is not None else None
    if not isinstance(now, int) or isinstance(now, bool):
        raise TypeError("now must be an int (seconds since 1970, UTC)")
    if not -(1 << 63) <= now < (1 << 63):
        raise ValueError("now is out of range")
    lists = ((name, tuple(_page.word_list(values, name))) for name, values in (
        ("redirect_words", redirect_words), ("category_names", category_names),
        ("file_names", file_names), ("language_codes", language_codes),
        ("infobox_names", infobox_names), ("note_list_names", note_list_names)))
    words = tuple((name, values) for name, values in lists if values)
    flags = ((_page._RENDER_FILES if render_files else 0) |
             (_page._DROP_TABLES if drop_tables else 0) |
             (_page._DROP_REFERENCES if drop_references else 0) |
             (_page._DROP_FILES if drop_files else 0))
    if mark_missing_templates:
        flags |= _page._MARK_MISSING_TEMPLATES
    if expand_only:
        flags |= _page._EXPAND_ONLY
    from ._store import TemplateStore

    if templates is None or isinstance(templates, TemplateStore):
        lookup = templates
    else:
        lookup = _page.Lookup(templates)
    return flags, (title_bytes, base_bytes, words, lookup, url_bytes, now, site_bytes, exists,
                   edit_bytes)


_DEFAULT_SETTINGS: Tuple[int, Tuple[Any, ...]] = (0, (None, None, (), None, None, 0, None, None,
                                                      None))


def __getattr__(name: str) -> Any:
    if name == "Page":
        from . import _page

        return _page.Page
    if name in ("TemplateStore", "TemplateStoreError"):  # the dump library, loaded when opened
        from . import _store

        return getattr(_store, name)
    if name == "convert_dump":  # the dump library, loaded on first use
        from .dumps import convert_dump

        return convert_dump
    raise AttributeError(name)
