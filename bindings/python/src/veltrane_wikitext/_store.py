"""Templates and modules from a source opened once: ``TemplateStore``, over the dump library's
template sources (libveltrane-wikitext-dump.so, ``wtdump_templates_*``), the ones ``wtcore
--templates`` and ``--templates-from`` read.

A store is shared by every call and every thread: each page borrows one of its readers (a database
connection) while it renders, with the interpreter lock released, and gives it back. Closing waits
for the pages still rendering through it.
"""

from __future__ import annotations

import ctypes
import os
import threading
from typing import Any, Optional, Union

_DETECT, _SAVED, _EXPORT = 0, 1, 2
ERROR_TEMPLATES = 100  # wtpage_error.code of a render whose source failed


class TemplateStoreError(RuntimeError):
    """A source of templates that cannot be read: missing, locked, corrupt, not a source."""


class TemplateStore:
    """Templates (``{{Name}}``) and Lua modules (``{{#invoke:Name|…}}``) from one source, opened
    once and used by ``page(text, templates=store)``, ``pages(…)`` and the rest.

    ``path`` is what ``wtcore --templates`` or ``--templates-from`` reads, told apart as the
    library tells them apart: a folder (``NAME.wiki`` and ``Module:NAME.lua`` files), an SQLite
    store saved by ``wtcore --save-templates``, or else an export's XML (plain, ``.bz2`` or
    ``.gz``), whose namespaces 10 and 828 are collected into a private store first.
    ``TemplateStore.from_dump(path)`` collects a whole dump's the same way (``--expand-templates``'s
    first pass). ``readers`` bounds how many threads render from a collected store at once (0: one
    per CPU); threads beyond it wait their turn.

    Raises ``TemplateStoreError`` with the library's message when the source cannot be read; a
    render whose source fails later (a store locked or damaged meanwhile) raises it too. Use it as
    a context manager, or call ``close()``; a closed store raises ``ValueError`` when used.
    """

    def __init__(self, path: Union[str, os.PathLike], *, readers: int = 0):
        self._open(path, _DETECT, readers)

    @classmethod
    def from_dump(cls, path: Union[str, os.PathLike], *, readers: int = 0) -> "TemplateStore":
        """The templates and modules of a dump or export (plain, ``.bz2``, ``.gz``), collected
        into a private store that is removed from disk once opened."""
        store = cls.__new__(cls)
        store._open(path, _EXPORT, readers)
        return store

    def _open(self, path: Union[str, os.PathLike], kind: int, readers: int) -> None:
        from . import dumps

        self._handle: Optional[int] = None
        if not isinstance(readers, int) or isinstance(readers, bool) or readers < 0:
            raise ValueError("readers must be an int, 0 (one per CPU) or more")
        self.path = os.fspath(path)
        self._kind, self._readers = kind, readers
        self._lib = dumps.load()[0]
        self._in_use = 0
        self._idle = threading.Condition()
        error = ctypes.create_string_buffer(1024)
        # Collecting an export takes a while: the interpreter lock is released meanwhile.
        handle = self._lib.wtdump_templates_open(os.fsencode(self.path), kind, readers, error,
                                                 len(error))
        if not handle:
            raise TemplateStoreError(error.value.decode("utf-8", "replace"))
        self._handle = handle
        # What convert_dump hands the pipeline: the path as `templates` or as `templates_from`.
        self.read_as_export = self._lib.wtdump_templates_kind(handle) == _EXPORT

    @property
    def closed(self) -> bool:
        return self._handle is None

    def close(self) -> None:
        """Releases the source; waits for pages rendering through it. Closing twice is fine."""
        with self._idle:
            handle, self._handle = self._handle, None
            while self._in_use:
                self._idle.wait()
        if handle:
            self._lib.wtdump_templates_close(handle)

    def __enter__(self) -> "TemplateStore":
        return self

    def __exit__(self, *_: Any) -> None:
        self.close()

    def __del__(self) -> None:
        if getattr(self, "_handle", None):
            self.close()

    def __reduce__(self) -> Any:
        # Sent to another process, a store is opened there again from its path.
        return (_reopen, (self.path, self._kind, self._readers))

    def __repr__(self) -> str:
        return f"<TemplateStore {self.path!r}{' closed' if self.closed else ''}>"

    def _borrow(self) -> int:
        with self._idle:
            if self._handle is None:
                raise ValueError("the template store is closed")
            self._in_use += 1
            return self._handle

    def _give_back(self) -> None:
        with self._idle:
            self._in_use -= 1
            if not self._in_use:
                self._idle.notify_all()

    def _render(self, data: bytes, options: Any, error: Any) -> int:
        handle = self._borrow()
        try:
            return self._lib.wtdump_templates_render(handle, data, len(data), options, error)
        finally:
            self._give_back()

    def _render_batch(self, texts: Any, lengths: Any, count: int, options: Any, threads: int,
                      results: Any, errors: Any) -> int:
        handle = self._borrow()
        try:
            return self._lib.wtdump_templates_render_batch(handle, texts, lengths, count, options,
                                                           threads, results, errors)
        finally:
            self._give_back()


def _reopen(path: str, kind: int, readers: int) -> TemplateStore:
    store = TemplateStore.__new__(TemplateStore)
    store._open(path, kind, readers)
    return store
