"""Template calls and infoboxes through Python."""

import os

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
    assert p.text == "x Template:Missing\n"
    assert p.metadata["expansion"]["errors"] == ["template loop cut: Loop"]


def test_a_failing_callable_is_an_unknown_template():
    def lookup(name):
        raise RuntimeError("no")

    assert wt.page("a{{T}}b", templates=lookup).text == "ab\n"
