"""TemplateStore: templates and Lua modules from a source opened once, through page() and pages(),
byte for byte as `wtcore --templates` renders them."""

import os
import pickle
import shutil
import sqlite3
import subprocess
import threading

import pytest

import veltrane_wikitext as wt

TOOL = os.environ.get("WTCORE_TOOL", "")


def _dump_library_loads():
    from veltrane_wikitext import dumps

    try:
        dumps.load()
    except ImportError:
        return False
    return True


pytestmark = pytest.mark.skipif(not _dump_library_loads(), reason="needs the dump library")
needs_tool = pytest.mark.skipif(not TOOL or not shutil.which(TOOL), reason="needs WTCORE_TOOL")

TEMPLATES = {
    "Greet": "Hello {{{1|you}}}! {{#invoke:Format|bold|{{{1|you}}}}}",
    "Infobox person": "{| class=\"infobox\"\n! {{{name}}}\n|-\n| {{#if:{{{born|}}}|Born {{{born}}}}}\n|}",
    "Old": "#REDIRECT [[Template:Greet]]",
}
MODULES = {
    # frame, frame:getParent, expandTemplate and mw.text, as real modules use them.
    "Format": "local p = {}\n"
              "function p.bold(frame)\n"
              "  return \"'''\" .. mw.text.trim(frame.args[1]) .. \"'''\"\n"
              "end\n"
              "function p.parent(frame)\n"
              "  local name = frame:getParent().args.name or '?'\n"
              "  return frame:expandTemplate{title = 'Greet', args = {name}}\n"
              "end\n"
              "function p.clock(frame)\n"
              "  return os.date('!%Y-%m-%d', os.time()) .. ' ' .. mw.site.siteName\n"
              "end\n"
              "function p.spin(frame)\n"
              "  local n = 0\n"
              "  for i = 1, tonumber(frame.args[1]) do n = n + i % 7 end\n"
              "  return tostring(n)\n"
              "end\n"
              "return p\n",
}
PAGE = ("{{Infobox person|name=Ada|born=1815}}\n"
        "'''{{PAGENAME}}''' says {{greet|Ada}} and {{Old|Bob}}; {{#invoke:Format|bold| x }}\n"
        "{{#invoke:Format|nothing}} {{Missing}} [[Analytical Engine]]\n"
        "== Notes ==\n{{#invoke:Missing module|f}}")


def _xml_page(title, ns, text):
    escaped = text.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;")
    return (f"<page><title>{title}</title><ns>{ns}</ns><revision><text>{escaped}</text>"
            "</revision></page>\n")


@pytest.fixture(scope="module")
def sources(tmp_path_factory):
    root = tmp_path_factory.mktemp("sources")
    folder = root / "folder"
    folder.mkdir()
    for name, text in TEMPLATES.items():
        (folder / f"{name.replace(' ', '_')}.wiki").write_text(text)
    for name, text in MODULES.items():
        (folder / f"Module:{name}.lua").write_text(text)
    export = root / "export.xml"
    export.write_text("<mediawiki>\n" + "".join(
        [_xml_page(f"Template:{n}", 10, t) for n, t in TEMPLATES.items()]
        + [_xml_page(f"Module:{n}", 828, t) for n, t in MODULES.items()]
        + [_xml_page("Article", 0, "{{Greet|dump}}")]) + "</mediawiki>\n")
    found = {"folder": str(folder), "export": str(export)}
    if TOOL and shutil.which(TOOL):
        store = root / "wiki.db"
        subprocess.run([TOOL, "--dump", str(export), "--save-templates", str(store), "-q"],
                       check=True)
        found["store"] = str(store)
    return found


def tool(*args, text=PAGE):
    return subprocess.run([TOOL, *args, "-"], input=text.encode(), check=True,
                          stdout=subprocess.PIPE).stdout.decode()


def open_store(sources, kind):
    if kind not in sources and kind != "dump":
        pytest.skip("needs WTCORE_TOOL to save a store")
    if kind == "dump":
        return wt.TemplateStore.from_dump(sources["export"])
    return wt.TemplateStore(sources[kind])


@needs_tool
@pytest.mark.parametrize("kind", ["folder", "store", "export", "dump"])
def test_a_page_renders_as_the_tool_renders_it(sources, kind):
    option = (["--templates-from", sources["export"]] if kind in ("export", "dump")
              else ["--templates", sources[kind]])
    with open_store(sources, kind) as store:
        page = wt.page(PAGE, "Ada Lovelace", templates=store, mark_missing_templates=True)
        marked = ["--mark-missing-templates", "--title", "Ada Lovelace", *option]
        assert page.html == tool("--page", *marked)
        assert page.text == tool("--text", *marked)
        assert wt.page(PAGE, "Ada Lovelace", templates=store).html == tool(
            "--page", "--title", "Ada Lovelace", *option)
        # The metadata, the expansion's report with it, as --meta gives it.
        assert page.metadata == __import__("json").loads(tool("--meta", *marked))
        expanded = wt.page(PAGE, "Ada Lovelace", templates=store, expand_only=True)
        assert expanded.wikitext + "\n" == tool("--expand", "--title", "Ada Lovelace", *option)
    assert "<b>Ada</b>" in page.html and "Hello Bob!" in page.html  # the redirect followed
    report = page.metadata["expansion"]
    assert report["expanded"] > 0 and any("Missing module" in e for e in report["errors"])


def test_every_source_gives_the_same_page_and_pages_agrees(sources):
    rendered = {}
    for kind in ("folder", "export", "dump", "store"):
        if kind not in sources and kind != "dump":
            continue
        with open_store(sources, kind) as store:
            rendered[kind] = wt.page(PAGE, "Ada Lovelace", templates=store).html
            docs = [PAGE, "{{Greet|1}}", "{{Infobox person|name=B}}"] * 20
            many = wt.pages(docs, threads=4, title="Ada Lovelace", templates=store)
            assert [p.html for p in many] == [
                wt.page(d, "Ada Lovelace", templates=store).html for d in docs]
            expanded = wt.pages(["{{Greet|1}}"], templates=store, expand_only=True)
            assert expanded[0].wikitext == "Hello 1! '''1'''" and expanded[0].html == ""
    assert len(set(rendered.values())) == 1, rendered
    assert "Hello Ada! <b>Ada</b>" in rendered["folder"]


def test_the_store_is_not_the_dict_lookup(sources):
    # A dict knows templates but not modules; the store runs both.
    with wt.TemplateStore(sources["folder"]) as store:
        through_store = wt.page("{{Greet|Ada}}", templates=store).html
    through_dict = wt.page("{{Greet|Ada}}", templates=TEMPLATES).html
    assert through_store == "<p>Hello Ada! <b>Ada</b></p>\n"
    assert through_dict == "<p>Hello Ada! </p>\n"


def test_sources_that_cannot_be_read_raise_with_the_reason(tmp_path, sources):
    corrupt = tmp_path / "corrupt.db"
    corrupt.write_bytes(b"SQLite format 3\0" + b"\xff" * 200)
    text = tmp_path / "notes.txt"
    text.write_text("neither a store nor an export")
    broken = tmp_path / "broken.xml"
    broken.write_text(open(sources["export"]).read()[:120])
    for path, reason in ((tmp_path / "missing.db", "No such file or directory"),
                         (corrupt, "not a database"), (text, "1:1: syntax error"),
                         (broken, "broken.xml")):
        with pytest.raises(wt.TemplateStoreError, match=reason) as raised:
            wt.TemplateStore(path)
        assert str(path) in str(raised.value) or "broken" in str(raised.value)
    with pytest.raises(wt.TemplateStoreError, match="syntax error"):
        wt.TemplateStore.from_dump(os.path.join(sources["folder"], "Greet.wiki"))
    with pytest.raises(ValueError, match="readers"):
        wt.TemplateStore(sources["folder"], readers=-1)


@needs_tool
def test_a_locked_store_raises_then_recovers(sources, tmp_path):
    path = tmp_path / "locked.db"
    shutil.copy(sources["store"], path)
    writer = sqlite3.connect(path, isolation_level=None)
    writer.execute("BEGIN EXCLUSIVE")
    with pytest.raises(wt.TemplateStoreError, match="locked"):
        wt.TemplateStore(path)
    writer.execute("ROLLBACK")
    with wt.TemplateStore(path) as store:
        writer.execute("BEGIN EXCLUSIVE")  # while the store is open: its next reader waits, fails
        with pytest.raises(wt.TemplateStoreError, match="locked"):
            wt.pages(["{{Greet}}"] * 4, threads=4, templates=store)
        writer.execute("ROLLBACK")
        assert wt.page("{{Greet}}", templates=store).html == "<p>Hello you! <b>you</b></p>\n"
    writer.close()


def test_a_closed_store_refuses_pages_and_close_waits_for_them(sources):
    store = wt.TemplateStore(sources["folder"])
    slow = "{{#invoke:Format|spin|3000000}}"
    done = []
    worker = threading.Thread(target=lambda: done.append(wt.page(slow, templates=store).html))
    worker.start()
    while not store._in_use and worker.is_alive():
        pass
    store.close()  # returns once the page rendering through it is done
    assert done and done[0].startswith("<p>") and "error" not in done[0]
    worker.join()
    store.close()
    assert store.closed and "closed" in repr(store)
    with pytest.raises(ValueError, match="closed"):
        wt.page("{{Greet}}", templates=store)
    with pytest.raises(ValueError, match="closed"):
        wt.pages(["{{Greet}}"], templates=store)


def test_threads_share_one_store_and_render_without_the_interpreter_lock(sources):
    with wt.TemplateStore.from_dump(sources["export"], readers=2) as store:
        expected = {n: wt.page("{{Greet|%d}}" % n, templates=store).html for n in range(40)}
        got, failures = {}, []

        def work(k):
            try:
                for n in range(k, 40, 8):
                    got[n] = wt.page("{{Greet|%d}}" % n, templates=store).html
            except BaseException as error:  # noqa: BLE001 - reported below
                failures.append(error)

        threads = [threading.Thread(target=work, args=(k,)) for k in range(8)]
        for t in threads:
            t.start()
        for t in threads:
            t.join()
        assert not failures and got == expected

        # A thread ticking every millisecond gets the interpreter while a slow module runs
        # only if the render released it.
        ticks, started, stop = [], threading.Event(), threading.Event()

        def tick():
            started.set()
            while not stop.is_set():
                ticks.append(1)
                stop.wait(0.001)

        ticker = threading.Thread(target=tick)
        ticker.start()
        started.wait()
        del ticks[:]
        try:
            wt.page("{{#invoke:Format|spin|5000000}}", templates=store)
        finally:
            stop.set()
            ticker.join()
        assert len(ticks) > 10


def test_a_store_travels_to_another_process_as_its_path(sources):
    with wt.TemplateStore(sources["folder"]) as store:
        copy = pickle.loads(pickle.dumps(store))
    with copy:
        assert copy.path == sources["folder"]
        assert wt.page("{{Greet|x}}", templates=copy).html == "<p>Hello x! <b>x</b></p>\n"


@pytest.mark.parametrize("kind", ["folder", "export"])
def test_convert_dump_takes_a_store_as_its_path(sources, tmp_path, kind):
    given = {"templates": sources[kind]} if kind == "folder" else {
        "templates_from": sources[kind]}
    wt.convert_dump(sources["export"], tmp_path / "by_path.jsonl", "page", **given)
    with wt.TemplateStore(sources[kind]) as store:
        assert store.read_as_export == (kind == "export")
        wt.convert_dump(sources["export"], tmp_path / "by_store.jsonl", "page", templates=store)
    by_store = (tmp_path / "by_store.jsonl").read_bytes()
    assert by_store == (tmp_path / "by_path.jsonl").read_bytes()
    assert b"Hello dump! <b>dump</b>" in by_store
    with pytest.raises(ValueError, match="closed"):
        wt.convert_dump(sources["export"], tmp_path / "x.jsonl", "page", templates=store)


def test_convert_dump_runs_each_sources_own_modules(sources, tmp_path):
    # Runs one after another in one process, each with a source of its own: each page's modules
    # come from its run's source.
    other = tmp_path / "other"
    shutil.copytree(sources["folder"], other)
    module = other / "Module:Format.lua"
    module.write_text(module.read_text().replace('"\'\'\'"', '"\'\'"'))
    for folder, shown in ((sources["folder"], b"<b>dump</b>"), (str(other), b"<i>dump</i>"),
                          (sources["folder"], b"<b>dump</b>")):
        out = tmp_path / "out.jsonl"
        wt.convert_dump(sources["export"], out, "page", templates=folder)
        assert shown in out.read_bytes()


def test_the_pages_time_and_site_name_reach_its_modules(sources, tmp_path):
    text = "{{#invoke:Format|clock}} {{CURRENTYEAR}} {{SITENAME}}"
    given = {"now": 1700000000, "site_name": "Examplepedia"}  # 2023-11-14
    with open_store(sources, "folder") as store:
        assert "1970-01-01 Wikipedia 2000 Wikipedia" in wt.page(text, templates=store).html
        one = wt.page(text, templates=store, **given).html
        assert "2023-11-14 Examplepedia 2023 Examplepedia" in one
        assert [p.html for p in wt.pages([text] * 4, threads=2, templates=store, **given)] == [
            one] * 4
    assert "2023 Examplepedia" in wt.page("{{CURRENTYEAR}} {{SITENAME}}", templates={},
                                          **given).html
    export = tmp_path / "clock.xml"
    export.write_text("<mediawiki>\n" + _xml_page("Article", 0, text) + "</mediawiki>\n")
    out = tmp_path / "clock.jsonl"
    wt.convert_dump(export, out, "page", templates=sources["folder"], **given)
    assert b"2023-11-14 Examplepedia 2023 Examplepedia" in out.read_bytes()
    with pytest.raises(TypeError):
        wt.page(text, templates=store, now="2023")
