/* consumer.c - a host built against the installed library, as a user would build one. */
#include <stdio.h>
#include <wtcore.h>

int main(void) {
    const char *doc = "== Intro ==\nSee [[Main Page|the main page]].";
    printf("version %s\n", wtcore_version());
    fputs(wtcore_to_html(doc, NULL), stdout);
    printf("%s\n%s\n", wtcore_extract_headings_json(doc), wtcore_extract_links_json(doc));
    printf("last error [%s]\n", wtcore_last_error());
    return 0;
}
