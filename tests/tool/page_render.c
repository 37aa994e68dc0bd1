/* page_render.c - the page library called directly, as the tool tests' reference: reads a document
 * from standard input and prints what wtpage_render gives for it.
 * Usage: page_render html|text|meta TITLE */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <wtpage.h>

int main(int argc, char **argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: page_render html|text|meta TITLE\n");
        return 2;
    }
    size_t length = 0, capacity = 1 << 16;
    char *text = malloc(capacity);
    size_t got;
    while (text != NULL && (got = fread(text + length, 1, capacity - length, stdin)) > 0) {
        length += got;
        if (length == capacity) {
            char *bigger = realloc(text, capacity *= 2);
            if (bigger == NULL) free(text);
            text = bigger;
        }
    }
    if (text == NULL) return 1;
    wtpage_options options;
    wtpage_options_init(&options);
    options.title = argv[2];
    int meta = strcmp(argv[1], "meta") == 0;
    if (strcmp(argv[1], "text") == 0) options.format = WTPAGE_FORMAT_TEXT;
    if (!meta) options.flags |= WTPAGE_NO_METADATA;
    wtpage_error error;
    wtpage_result *result = wtpage_render(text, length, &options, &error);
    free(text);
    if (result == NULL) {
        fprintf(stderr, "page_render: %s\n", error.message);
        return 1;
    }
    if (meta)
        fwrite(result->metadata, 1, result->metadata_length, stdout);
    else
        fwrite(result->body, 1, result->body_length, stdout);
    wtpage_free(result);
    return 0;
}
