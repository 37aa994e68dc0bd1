"""Pages of wiki XML export dumps, read as they stream in.

::

    >>> from veltrane_wikitext import dump
    >>> for page in dump.pages("enwiki-pages-articles.xml.bz2"):
    ...     print(page.title, page.ns, len(page.text))

Plain, bzip2 and gzip dumps are told apart by their first bytes. The XML is read with the standard
library's streaming parser and each page is dropped once it has been yielded, so memory stays that
of one page whatever the dump's size. Of a page's revisions the newest by timestamp is taken,
whatever their order in the file (or every revision, in dump order, with ``all_revisions=True``).
A revision whose text was deleted has ``deleted`` set and an empty ``text``. A malformed dump
raises ``xml.etree.ElementTree.ParseError``; a dump with bytes XML cannot hold (invalid UTF-8, NUL)
is malformed for this reader, while ``wtcore --dump`` converts such pages and counts them.
"""

from __future__ import annotations

import bz2
import gzip
import os
import xml.etree.ElementTree as ET
from typing import IO, Dict, Iterator, NamedTuple, Optional, Union

__all__ = ["Page", "pages", "open_dump"]


class Page(NamedTuple):
    title: str
    ns: int
    id: Optional[int]
    redirect: Optional[str]  # the target of a redirect page, else None
    text: str
    revision: Optional[int] = None
    timestamp: Optional[str] = None
    deleted: bool = False


def open_dump(path: Union[str, os.PathLike]) -> IO[bytes]:
    """The dump's decompressed bytes, as a binary file object."""
    with open(path, "rb") as f:
        magic = f.read(3)
    if magic.startswith(b"BZh"):
        return bz2.open(path, "rb")
    if magic.startswith(b"\x1f\x8b"):
        return gzip.open(path, "rb")
    return open(path, "rb")


def _local(tag: str) -> str:
    return tag.rpartition("}")[2]


def _number(text: Optional[str]) -> Optional[int]:
    try:
        return int(text.strip()) if text is not None else None
    except ValueError:
        return None


def _child(element: ET.Element, name: str) -> Optional[ET.Element]:
    for child in element:
        if _local(child.tag) == name:
            return child
    return None


def _namespace_of(title: str, names: Dict[str, int]) -> int:
    prefix, colon, _ = title.partition(":")
    return names.get(prefix.lower(), 0) if colon else 0


def pages(path: Union[str, os.PathLike], all_revisions: bool = False) -> Iterator[Page]:
    """Yields the dump's pages in dump order."""
    names: Dict[str, int] = {}
    with open_dump(path) as stream:
        root = None
        depth = 0
        for event, element in ET.iterparse(stream, events=("start", "end")):
            if event == "start":
                depth += 1
                if root is None:
                    root = element
                continue
            depth -= 1
            tag = _local(element.tag)
            if tag == "namespace":
                key = _number(element.get("key"))
                if element.text and key is not None:
                    names[element.text.lower()] = key
            elif tag == "page" and depth == 1:
                yield from _page_records(element, names, all_revisions)
                root.clear()  # drop the pages already yielded


def _page_records(element: ET.Element, names: Dict[str, int], all_revisions: bool):
    title = (_child(element, "title").text or "") if _child(element, "title") is not None else ""
    ns_element = _child(element, "ns")
    ns = _number(ns_element.text) if ns_element is not None else None
    if ns is None:
        ns = _namespace_of(title, names)
    page_id = _number(getattr(_child(element, "id"), "text", None))
    redirect_element = _child(element, "redirect")
    redirect = redirect_element.get("title", "") if redirect_element is not None else None
    revisions = []
    for child in element:
        if _local(child.tag) != "revision":
            continue
        text_element = _child(child, "text")
        deleted = text_element is not None and bool(text_element.get("deleted"))
        revisions.append(Page(
            title, ns, page_id, redirect,
            "" if text_element is None or deleted else (text_element.text or ""),
            _number(getattr(_child(child, "id"), "text", None)),
            getattr(_child(child, "timestamp"), "text", None),
            deleted))
    if not revisions:
        yield Page(title, ns, page_id, redirect, "")
    elif all_revisions:
        yield from revisions
    else:
        # The newest by timestamp; of equal ones, the later in the file.
        best = revisions[0]
        for revision in revisions[1:]:
            if (revision.timestamp or "") >= (best.timestamp or ""):
                best = revision
        yield best
