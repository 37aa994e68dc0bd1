/* page_consumer.c - a host of the installed page library: the reentrant core form and a page. */
#include <stdio.h>
#include <string.h>
#include <wtpage.h>

int main(void) {
    const char *doc = "== Intro ==\nSee [[Main Page|the main page]].";
    wtpage_error error;
    wtpage_result *core = wtpage_core_html(doc, strlen(doc), &error);
    wtpage_result *page = wtpage_render(doc, strlen(doc), NULL, &error);
    if (core == NULL || page == NULL) {
        printf("failed: %s\n", error.message);
        return 1;
    }
    printf("page library %s\n", wtpage_version());
    fputs(core->body, stdout);
    printf("render %s\n", page->body_length != 0 && page->metadata[0] == '{' ? "ok" : "empty");
    wtpage_free(core);
    wtpage_free(page);
    return 0;
}
