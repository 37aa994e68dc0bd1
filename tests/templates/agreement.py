"""Template structure against mwparserfromhell, a wikitext parser written by others.

For every document, the calls that are not nested in another call must match one for one: same
name, same parameter names in the same order, same values once trimmed. Documents are the corpus
articles when the folder is there, the repository's own inputs, and generated ones that stress the
splitting rules. Where the two parsers differ on purpose (see KNOWN below), the document is left out
of the count and our side is tested by the C++ fixtures.

Usage: agreement.py LIBRARY [FOLDER ...]
"""

import ctypes
import difflib
import json
import pathlib
import random
import re
import sys

import mwparserfromhell
from mwparserfromhell.nodes import Argument, Comment, Tag, Template

TEMPLATES_JSON = 1 << 6
TEMPLATES_ONLY = 1 << 7


class Words(ctypes.Structure):
    _fields_ = [("words", ctypes.c_void_p), ("count", ctypes.c_size_t)]


class Options(ctypes.Structure):
    _fields_ = [("size", ctypes.c_size_t), ("format", ctypes.c_int), ("flags", ctypes.c_uint),
                ("title", ctypes.c_char_p), ("link_base", ctypes.c_char_p)] + [
        (name, Words) for name in ("redirect", "category", "file", "language", "infobox")] + [
        ("template_lookup", ctypes.c_void_p), ("template_context", ctypes.c_void_p)]


class Result(ctypes.Structure):
    _fields_ = [("body", ctypes.c_char_p), ("body_length", ctypes.c_size_t),
                ("metadata", ctypes.c_char_p), ("metadata_length", ctypes.c_size_t),
                ("templates", ctypes.c_void_p), ("templates_length", ctypes.c_size_t)]


def load(path, flags=TEMPLATES_JSON, decode=json.loads):
    """A function from a document's text to its calls: the library's JSON, decoded."""
    lib = ctypes.CDLL(path)
    lib.wtpage_render.restype = ctypes.POINTER(Result)
    lib.wtpage_render.argtypes = [ctypes.c_char_p, ctypes.c_size_t, ctypes.c_void_p, ctypes.c_void_p]
    lib.wtpage_free.argtypes = [ctypes.POINTER(Result)]
    lib.wtpage_options_init.argtypes = [ctypes.c_void_p, ctypes.c_size_t]
    options = Options()
    lib.wtpage_options_init(ctypes.byref(options), ctypes.sizeof(options))
    options.flags = flags

    def calls(text):
        data = text.encode("utf-8")
        result = lib.wtpage_render(data, len(data), ctypes.byref(options), None)
        assert result, "render failed"
        r = result.contents
        out = decode(ctypes.string_at(r.templates, r.templates_length))
        lib.wtpage_free(result)
        return out

    return calls


def squeeze(name):
    return re.sub(r"\s*:\s*", ":", re.sub(r"\s+", " ", name.strip()))


def ours(calls):
    """(name, ((param name, value), ...)) per call, functions spelled as their source is."""
    shapes = []
    for call in calls:
        params = [(p["name"], p["wikitext"].strip()) for p in call["params"]]
        name = call["name"]
        if call["kind"] == "function" and params and params[0][0] == "1":
            # The colon's argument is part of the name to a parser that does not know functions;
            # the rest keep their numbers, one down.
            name += ":" + params[0][1]
            params = [(str(int(k) - 1) if k.isdigit() and int(k) > 1 and i > 0 else k, v)
                      for i, (k, v) in enumerate(params[1:], 1)]
        shapes.append((squeeze(name), tuple(params)))
    return shapes


def outermost(code, found):
    """The calls of a parsed document not nested in another call, in document order."""
    for node in code.nodes:
        if isinstance(node, Template):
            found.append(node)
        elif isinstance(node, (Argument, Comment)):
            pass
        elif isinstance(node, Tag) and str(node.tag).lower() in UNPARSED:
            pass
        elif isinstance(node, Tag) and str(node.tag).lower() in OWN_WIKITEXT:
            # An extension tag's attributes are no wikitext; its content is.
            if node.contents is not None:
                outermost(node.contents, found)
        else:
            for child in node.__children__():
                outermost(child, found)
    return found


OWN_WIKITEXT = {"ref", "references", "indicator", "poem"}
UNPARSED = {"nowiki", "pre", "math", "syntaxhighlight", "source", "chem", "ce", "gallery",
            "templatedata", "timeline", "score", "graph", "hiero", "imagemap", "inputbox",
            "categorytree", "mapframe", "maplink", "charinsert", "dynamicpagelist",
            "templatestyles", "langconvert", "section"}


def theirs(text):
    shapes = []
    for t in outermost(mwparserfromhell.parse(text), []):
        params = []
        for p in t.params:
            value = str(p.value).strip()
            params.append((str(p.name).strip(), value))
        shapes.append((squeeze(str(t.name)), tuple(params)))
    return shapes


def agreement(a, b):
    matcher = difflib.SequenceMatcher(None, a, b, autojunk=False)
    same = sum(block.size for block in matcher.get_matching_blocks())
    return same, max(len(a), len(b))


UNCLOSED_LINK = "[[half"


def generated(count, seed=17):
    """Documents built from the constructs splitting has to get right."""
    rng = random.Random(seed)
    words = ["alpha", "Beta", "gamma delta", "1952", "x_y", "é", "9,569"]

    def value(depth):
        kind = rng.randrange(10)
        if depth < 3 and kind == 0:
            return call(depth + 1)
        if kind == 1:
            return "[[" + rng.choice(words) + "|" + rng.choice(words) + "]]"
        if kind == 2:
            return rng.choice(words) + "<!-- | c=d -->" + rng.choice(words)
        if kind == 3:
            return "{{" + rng.choice(words) + "|k=" + rng.choice(words) + "}}"
        if kind == 4:
            return "''" + rng.choice(words) + "''"
        if kind == 5:
            return "<nowiki>|}}</nowiki>"
        if kind == 6:
            return "a=b"
        if kind == 7:
            return rng.choice(["{{{1|" + rng.choice(words) + "}}}", "x\ny", "<span>a</span>",
                               "[[File:X.png|thumb|" + rng.choice(words) + "]]"])
        if kind == 8 and rng.random() < 0.3:
            return rng.choice(["{{half " + rng.choice(words), UNCLOSED_LINK, "a }} b", "{ x }"])
        return rng.choice(words)

    def call(depth):
        name = rng.choice(["Infobox person", "cite web", "Foo", "#if:" + rng.choice(words),
                           "formatnum:12345", "lc:ABC", "Template:Bar"])
        parts = ["{{" + (" " if rng.random() < 0.2 else "") + name]
        for _ in range(rng.randrange(6)):
            if rng.random() < 0.5:
                parts.append(rng.choice(["name", "date", " key ", "1", "url"]) + "=" + value(depth))
            else:
                parts.append(value(depth))
        return "|".join(parts) + ("\n" if rng.random() < 0.2 else "") + "}}"

    for _ in range(count):
        pieces = []
        for _ in range(rng.randrange(1, 6)):
            r = rng.random()
            if r < 0.6:
                pieces.append(call(0))
            elif r < 0.7:
                pieces.append("{{unclosed " + rng.choice(words))
            elif r < 0.8:
                pieces.append("<ref>" + call(0) + "</ref>")
            else:
                pieces.append("Some text, [[a link]] and more.")
        yield " ".join(pieces) + "\n"


def show(name, a, b):
    """The first stretch where the two differ."""
    for op, i1, i2, j1, j2 in difflib.SequenceMatcher(None, a, b, autojunk=False).get_opcodes():
        if op != "equal":
            print(f"{name}: ours {a[i1:i2]!r}\n  theirs {b[j1:j2]!r}")
            return


def as_the_page_reads(text):
    """A page escaped as a whole (no '<', yet "&lt;ref" or "&lt;!--") is read unescaped."""
    if "<" in text or ("&lt;ref" not in text and "&lt;!--" not in text):
        return text
    return (text.replace("&lt;", "<").replace("&gt;", ">").replace("&quot;", '"')
            .replace("&amp;", "&"))


# Calls the other parser loses where the wiki's rules are plain, by the reason why: each is a
# fixture of our splitter's tests.
KNOWN = {
    "a value with an unbalanced '' (the preprocessor ignores bold and italic)":
        lambda call: any(v.count("''") % 2 == 1 for _, v in call[1]),
    "a value holding the language converter's -{ }-, whose bars the wiki keeps":
        lambda call: any("-{" in v and "}-" in v for _, v in call[1]),
}
# Calls the other parser finds where the wiki has none, by the reason why.
KNOWN_THEIRS = {
    "a [[ never closed inside the call (its }} closes nothing on a wiki)":
        lambda call: any(v.count("[[") > v.count("]]") for _, v in call[1]),
    "a -{ never closed inside the call (the language converter's; its }} closes nothing on a wiki)":
        lambda call: any(v.count("-{") > v.count("}-") for _, v in call[1]),
}


def explain(a, b):
    """Calls of ours the other parser lost, by KNOWN reason; None when one has no known reason."""
    reasons = []
    for op, i1, i2, j1, j2 in difflib.SequenceMatcher(None, a, b, autojunk=False).get_opcodes():
        if op == "equal":
            continue
        # A call both found but split otherwise is ours lost and theirs found.
        sides = ([(KNOWN, a[i1:i2])] if op in ("delete", "replace") else []) + (
            [(KNOWN_THEIRS, b[j1:j2])] if op in ("insert", "replace") else [])
        for known, calls in sides:
            for call in calls:
                why = next((w for w, test in known.items() if test(call)), None)
                if why is None:
                    return None
                reasons.append(why)
    return reasons


def main():
    calls = load(sys.argv[1])
    folders = [pathlib.Path(f) for f in sys.argv[2:]]
    ok = True
    corpus_same = corpus_total = 0
    explained = {}
    for folder in folders:
        for path in sorted(folder.glob("*.wiki")):
            text = as_the_page_reads(path.read_text(encoding="utf-8", errors="replace"))
            a, b = ours(calls(text)), theirs(text)
            same, total = agreement(a, b)
            reasons = explain(a, b) if same != total else []
            if reasons is None:
                ok = False
                show(path.name, a, b)
            else:
                for why in reasons:
                    explained[why] = explained.get(why, 0) + 1
                total = max(same, total - len(reasons))  # a call split otherwise has two reasons
            corpus_same += same
            corpus_total += total
    gen_same = gen_total = 0
    shown = unclosed_links = 0
    for text in generated(3000):
        a, b = ours(calls(text)), theirs(text)
        same, total = agreement(a, b)
        # A "[[" never closed inside a call: on a wiki the call's "}}" is then no closer and the
        # call stays text (so do we); the other parser drops the brackets and keeps the call.
        if same != total and UNCLOSED_LINK in text:
            unclosed_links += 1
            continue
        gen_same += same
        gen_total += total
        if same != total and shown < 5:
            shown += 1
            print(f"generated: {text!r}\n  ours   {a!r}\n  theirs {b!r}")
    print(f"left out, {unclosed_links} generated document(s): a call holding a never-closed [[")
    for why, count in explained.items():
        print(f"left out, {count} call(s): {why}")
    print(f"documents: {corpus_same}/{corpus_total} calls agree; "
          f"generated: {gen_same}/{gen_total} ({100.0 * gen_same / max(gen_total, 1):.2f}%)")
    if gen_same < 0.995 * gen_total:
        ok = False
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
