#include <stdio.h>
#include <wtcore.h>

int main(void) {
    const char *doc = "== Intro ==\nSee [[Main Page|the main page]].";
    fputs(wtcore_to_html(doc, NULL), stdout);
    /* <h2 id="Intro">Intro</h2>\n<p>See <a href="/wiki/Main_Page">the main page</a>.</p>\n */
    printf("%s\n%s\n", wtcore_extract_headings_json(doc), wtcore_extract_links_json(doc));
    return 0;
}
