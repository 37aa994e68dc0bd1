"""Whole XML export dumps through the native dump pipeline (libveltrane-wikitext-dump.so).

``convert_dump`` runs in this process what ``wtcore --dump`` runs: one thread reads and
decompresses, ``threads`` threads convert pages through the page library, one thread writes JSON
Lines in dump order; its file is byte for byte what the tool writes with the same options. The
call holds no interpreter lock while it runs (ctypes releases it), so other Python threads go on.

The library is found as the core is: the file named by ``VELTRANE_WIKITEXT_DUMP_LIB``, else
``libveltrane-wikitext-dump.so`` in this package's folder, else the dynamic linker's search.
It is loaded on first use.
"""

from __future__ import annotations

import ctypes
import os
import threading
from typing import Any, Dict, Iterable, Optional, Sequence, Tuple, Union

from ._page import _Error, _Options, option_bytes

DUMP_LIBRARY_NAME = "libveltrane-wikitext-dump.so"
DUMP_ENV_VAR = "VELTRANE_WIKITEXT_DUMP_LIB"

MODES = {"html": 0, "page": 1, "text": 2, "links": 3, "headings": 4, "templates": 5}
_CALLS_NONE, _CALLS_ALL, _CALLS_INFOBOXES = 0, 1, 2
_ALL_NAMESPACES, _SKIP_REDIRECTS, _ALL_REVISIONS, _QUIET = 1, 2, 4, 8
_STREAM_RANGE, _MARK_MISSING_TEMPLATES, _EXPAND_TEMPLATES = 32, 64, 128


class _Job(ctypes.Structure):
    _fields_ = [
        ("struct_size", ctypes.c_size_t),
        ("input", ctypes.c_char_p),
        ("index", ctypes.c_char_p),
        ("jsonl", ctypes.c_char_p),
        ("out_dir", ctypes.c_char_p),
        ("program", ctypes.c_char_p),
        ("mode", ctypes.c_int),
        ("calls", ctypes.c_int),
        ("flags", ctypes.c_uint),
        ("namespaces", ctypes.POINTER(ctypes.c_int64)),
        ("namespace_count", ctypes.c_size_t),
        ("limit", ctypes.c_uint64),
        ("max_page_bytes", ctypes.c_uint64),
        ("workers", ctypes.c_uint),
        ("first_stream", ctypes.c_uint64),
        ("last_stream", ctypes.c_uint64),
        ("templates", ctypes.c_char_p),
        ("templates_from", ctypes.c_char_p),
        ("save_templates", ctypes.c_char_p),
        ("now", ctypes.c_longlong),
        ("site_name", ctypes.c_char_p),
    ]


_SIGNATURES: Dict[str, Tuple[Sequence[Any], Any]] = {
    "wtdump_job_init": ([ctypes.POINTER(_Job), ctypes.c_size_t], None),
    "wtdump_run": ([ctypes.POINTER(_Job), ctypes.c_char_p, ctypes.c_size_t], ctypes.c_int),
    "wtdump_version": ([], ctypes.c_char_p),
    # Template sources for single pages (see _store); results are the page library's.
    "wtdump_templates_open": ([ctypes.c_char_p, ctypes.c_int, ctypes.c_uint, ctypes.c_char_p,
                               ctypes.c_size_t], ctypes.c_void_p),
    "wtdump_templates_render": ([ctypes.c_void_p, ctypes.c_char_p, ctypes.c_size_t,
                                 ctypes.POINTER(_Options), ctypes.POINTER(_Error)],
                                ctypes.c_void_p),
    "wtdump_templates_render_batch": ([ctypes.c_void_p, ctypes.POINTER(ctypes.c_char_p),
                                       ctypes.POINTER(ctypes.c_size_t), ctypes.c_size_t,
                                       ctypes.POINTER(_Options), ctypes.c_uint,
                                       ctypes.POINTER(ctypes.c_void_p), ctypes.POINTER(_Error)],
                                      ctypes.c_size_t),
    "wtdump_templates_kind": ([ctypes.c_void_p], ctypes.c_int),
    "wtdump_templates_close": ([ctypes.c_void_p], None),
}

_loaded: Optional[Tuple[ctypes.CDLL, str]] = None
_load_lock = threading.Lock()


def load() -> Tuple[ctypes.CDLL, str]:
    """The dump library and its path."""
    global _loaded
    with _load_lock:
        if _loaded is None:
            from . import _load  # the core's search, with the dump library's names

            lib, path = _load(env={**os.environ,
                                   "VELTRANE_WIKITEXT_LIB": os.environ.get(DUMP_ENV_VAR, "")},
                              system_name=DUMP_LIBRARY_NAME, signatures=_SIGNATURES)
            for name, (argtypes, restype) in _SIGNATURES.items():
                function = getattr(lib, name)
                function.argtypes = list(argtypes)
                function.restype = restype
            _loaded = (lib, path)
        return _loaded


def _path(value: Union[str, os.PathLike]) -> bytes:
    return os.fsencode(value)


def convert_dump(path: Union[str, os.PathLike], out: Union[str, os.PathLike], mode: str = "page",
                 *, index: Optional[Union[str, os.PathLike]] = None,
                 streams: Optional[Tuple[int, int]] = None, threads: Optional[int] = None,
                 templates_json: bool = False, infoboxes_only: bool = False,
                 namespaces: Union[str, Iterable[int]] = (0,), skip_redirects: bool = False,
                 limit: int = 0, all_revisions: bool = False, max_page_bytes: int = 0,
                 templates: Optional[Union[str, os.PathLike, Any]] = None,
                 templates_from: Optional[Union[str, os.PathLike]] = None,
                 expand_templates: bool = False,
                 template_dir: Optional[Union[str, os.PathLike]] = None,
                 mark_missing_templates: bool = False, quiet: bool = True, now: int = 0,
                 site_name: Optional[str] = None) -> None:
    """Converts the dump at ``path`` into the JSON Lines file ``out``, as ``wtcore --dump``.

    ``mode`` is html (the core's HTML), page or text (the page library's, with metadata), links,
    headings, or templates (the calls alone); ``templates_json`` adds the calls to another mode's
    records, ``infoboxes_only`` keeps the infoboxes. ``index`` names a multistream dump's index;
    ``streams=(first, last)`` then converts those streams only (numbered from 0, as
    ``--streams``). In the page and text modes templates and modules expand from one source:
    ``templates``, a folder of NAME.wiki and Module:NAME.lua files or a store saved by
    ``wtcore --save-templates`` (``--templates``; ``template_dir`` is the same) or a
    ``TemplateStore`` (its path, opened again by the pipeline), ``templates_from``,
    an export's XML (``--templates-from``), or ``expand_templates``, the dump's own
    (``--expand-templates``); ``mark_missing_templates`` links those it lacks. ``now`` and
    ``site_name`` are the pages' time and ``{{SITENAME}}``, and what their modules' ``os.time``
    and ``mw.site.siteName`` give, as for ``page()``. ``namespaces`` is
    a list of numbers or "all". ``threads`` defaults to one per CPU. Raises ValueError for a bad argument or stream range, RuntimeError when the dump cannot
    be converted (the message is the tool's; the pages before the fault are written).
    """
    if mode not in MODES:
        raise ValueError(f"mode must be one of {', '.join(MODES)}, not {mode!r}")
    if infoboxes_only and not (templates_json or mode == "templates"):
        raise ValueError("infoboxes_only applies to templates_json or mode='templates'")
    lib, _ = load()
    job = _Job()
    lib.wtdump_job_init(ctypes.byref(job), ctypes.sizeof(job))
    keep = [_path(path), _path(out)]
    job.input, job.jsonl = keep
    job.program = b"veltrane_wikitext"
    job.mode = MODES[mode]
    if templates_json or mode == "templates":
        job.calls = _CALLS_INFOBOXES if infoboxes_only else _CALLS_ALL
    flags = 0 if not quiet else _QUIET
    if namespaces == "all":
        flags |= _ALL_NAMESPACES
        numbers: list = []
    else:
        numbers = [int(ns) for ns in namespaces]  # type: ignore[union-attr]
        if not numbers:
            raise ValueError("namespaces must name at least one namespace, or be 'all'")
    array = (ctypes.c_int64 * max(len(numbers), 1))(*numbers)
    job.namespaces = ctypes.cast(array, ctypes.POINTER(ctypes.c_int64))
    job.namespace_count = len(numbers)
    if skip_redirects:
        flags |= _SKIP_REDIRECTS
    if all_revisions:
        flags |= _ALL_REVISIONS
    if index is not None:
        keep.append(_path(index))
        job.index = keep[-1]
    if streams is not None:
        first, last = (int(n) for n in streams)
        if index is None or first < 0 or last < first:
            raise ValueError("streams=(first, last) needs index, with 0 <= first <= last")
        flags |= _STREAM_RANGE
        job.first_stream, job.last_stream = first, last
    if template_dir is not None:
        if templates is not None:
            raise ValueError("templates and template_dir are the same argument: give one")
        templates = template_dir
    from ._store import TemplateStore

    if isinstance(templates, TemplateStore):
        # The pipeline opens the store's path itself, read as the store read it.
        if templates.closed:
            raise ValueError("the template store is closed")
        if templates.read_as_export:
            if templates_from is not None:
                raise ValueError("only one of templates, templates_from and expand_templates "
                                 "may be given")
            templates, templates_from = None, templates.path
        else:
            templates = templates.path
    sources = (templates is not None) + (templates_from is not None) + bool(expand_templates)
    if sources > 1:
        raise ValueError("only one of templates, templates_from and expand_templates may be given")
    if sources and mode not in ("page", "text"):
        raise ValueError("templates apply to mode='page' and mode='text'")
    if mark_missing_templates and not sources:
        raise ValueError("mark_missing_templates needs templates")
    for name, value in (("templates", templates), ("templates_from", templates_from)):
        if value is not None:
            keep.append(_path(value))
            setattr(job, name, keep[-1])
    if expand_templates:
        flags |= _EXPAND_TEMPLATES
    if mark_missing_templates:
        flags |= _MARK_MISSING_TEMPLATES
    if limit < 0 or max_page_bytes < 0:
        raise ValueError("limit and max_page_bytes are 0 or more")
    job.limit, job.max_page_bytes = limit, max_page_bytes
    if not isinstance(now, int) or isinstance(now, bool):
        raise TypeError("now must be an int (seconds since 1970, UTC)")
    job.now = now
    if site_name is not None:
        keep.append(option_bytes(site_name, "site_name"))
        job.site_name = keep[-1]
    job.workers = threads if threads else (os.cpu_count() or 1)
    job.flags = flags
    error = ctypes.create_string_buffer(1024)
    status = lib.wtdump_run(ctypes.byref(job), error, len(error))
    message = error.value.decode("utf-8", "replace")
    if status == 2:
        raise ValueError(message)
    if status != 0:
        raise RuntimeError(message)


def version() -> str:
    """The dump library's version."""
    return load()[0].wtdump_version().decode()
