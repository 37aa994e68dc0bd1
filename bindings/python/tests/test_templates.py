"""Template calls and infoboxes through Python."""

import array
import os

import pytest

import veltrane_wikitext as wt

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))))
CORPUS = os.path.join(ROOT, "..", "shared", "corpus", "articles")

PAGE = """{{Short description|A town}}
{{Infobox settlement
| name = Exampletown
| population = {{formatnum:9569}}
| country = [[France|French Republic]]
| founded = {{Start date|1850|3|1}}
}}
'''Exampletown''' is a town.<ref>{{cite web|url=http://example.com|title=Source}}</ref>
"""


def test_infobox_fields_as_plain_text_and_the_structure_behind():
    p = wt.page(PAGE)
    assert len(p.infoboxes) == 1
    box = p.infoboxes[0]
    assert box == {"name": "Exampletown", "population": "9,569", "country": "French Republic",
                   "founded": ""}
    assert box.name == "Infobox settlement"
    founded = next(q for q in box.call["params"] if q["name"] == "founded")
    assert founded["templates"][0]["name"] == "Start date"
    assert [q["wikitext"] for q in founded["templates"][0]["params"]] == ["1850", "3", "1"]
    country = next(q for q in box.call["params"] if q["name"] == "country")
    assert country["links"] == [{"target": "France", "text": "French Republic"}]


def test_every_call_in_document_order():
    calls = wt.page(PAGE).template_calls
    assert [c["name"] for c in calls] == ["Short description", "Infobox settlement", "cite web"]
    assert calls[0]["params"] == [{"name": "1", "wikitext": "A town", "text": "A town",
                                   "links": [], "templates": []}]


def test_infobox_names_option_and_wrapped_infoboxes():
    text = "{{Persondata|NAME=Ada}} {{Wrapper|1={{Taxobox|regnum=Animalia}}}}"
    assert [b.name for b in wt.page(text).infoboxes] == ["Taxobox"]
    assert [b.name for b in wt.page(text, infobox_names=["Persondata"]).infoboxes] == [
        "Persondata", "Taxobox"]


def test_corpus_infoboxes_have_their_fields():
    path = os.path.join(CORPUS, "united-kingdom.wiki")
    if not os.path.exists(path):
        return
    with open(path, "rb") as f:
        boxes = wt.page(f.read()).infoboxes
    assert boxes and boxes[0].name.startswith("Infobox")
    assert any(value for value in boxes[0].values())


def test_expansion_from_a_dict_or_a_callable():
    templates = {"Greet": "Hello, {{{1|nobody}}}! [[{{{1|Nobody}}}]]", "loop": "{{Loop}}"}
    p = wt.page("{{greet|World}} {{Missing}}", templates=templates)
    assert p.text == "Hello, World! World\n"
    assert p.links == [{"target": "World", "text": "World"}]
    assert p.metadata["expansion"] == {"expanded": 1, "errors": []}
    asked = []

    def lookup(name):
        asked.append(name)
        return "x{{Loop}}" if name == "Loop" else None

    p = wt.page("{{loop}} {{Missing}}", templates=lookup, mark_missing_templates=True)
    assert asked == ["Loop", "Missing"]  # a loop is cut before the lookup is asked again
    assert p.text == "xTemplate loop detected: Template:Loop Template:Missing\n"
    assert p.metadata["expansion"]["errors"] == ["template loop cut: Loop"]


@pytest.mark.parametrize("error", [RuntimeError("no"), KeyboardInterrupt(), SystemExit(3)],
                         ids=lambda e: type(e).__name__)
def test_an_exception_in_the_lookup_is_raised_from_page(error):
    asked = []

    def lookup(name):
        asked.append(name)
        raise error

    with pytest.raises(type(error)) as raised:
        wt.page("a{{T}}b{{U}}{{V}}", templates=lookup)
    assert raised.value is error
    assert asked == ["T"]  # the render asks nothing more once the lookup failed
    # The lookup's own calls are not spoilt for the next page.
    assert wt.page("a{{T}}b", templates={"T": "x"}).text == "axb\n"


def test_a_lookup_that_fails_later_fails_the_page_text_too():
    calls = [0]

    def lookup(name):
        calls[0] += 1
        if calls[0] > 1:
            raise LookupError(name)
        return "x"

    p = wt.page("a{{T}}b", templates=lookup)
    assert p.html == "<p>axb</p>\n"
    with pytest.raises(LookupError):
        p.text


@pytest.mark.parametrize("value", [5, 2.5, ["x"], object()], ids=lambda v: type(v).__name__)
def test_a_template_text_that_is_not_text_is_a_type_error(value):
    with pytest.raises(TypeError, match="template 'A'"):
        wt.page("{{A}}", templates={"A": value})


def test_a_template_text_may_be_any_bytes_like_object():
    for value in ("[[x]]", b"[[x]]", bytearray(b"[[x]]"), memoryview(b"[[x]]"),
                  array.array("B", b"[[x]]")):
        assert wt.page("{{A}}", templates={"A": value}).html == '<p><a href="/wiki/X" title="X">x</a></p>\n'
