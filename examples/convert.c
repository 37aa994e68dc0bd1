/* convert.c - the smallest complete host: reads a wikitext file and prints its HTML, or with
 * --index its heading and link indexes.  Build: cc convert.c -lveltrane-wikitext-core */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "wtcore.h"

static char *read_file(const char *path) {
    FILE *file = fopen(path, "rb");
    if (file == NULL) return NULL;
    size_t size = 0, capacity = 1 << 16;
    char *text = malloc(capacity);
    size_t got;
    while (text != NULL && (got = fread(text + size, 1, capacity - size - 1, file)) > 0) {
        size += got;
        if (capacity - size - 1 == 0) {
            char *bigger = realloc(text, capacity * 2);
            if (bigger == NULL) {
                free(text);
                text = NULL;
                break;
            }
            text = bigger;
            capacity *= 2;
        }
    }
    if (text != NULL) text[size] = '\0';
    fclose(file);
    return text;
}

int main(int argc, char **argv) {
    int index = argc == 3 && strcmp(argv[1], "--index") == 0;
    if (argc != 2 && !index) {
        fprintf(stderr, "usage: %s [--index] FILE\n", argv[0]);
        return 2;
    }
    const char *path = argv[argc - 1];
    char *text = read_file(path);
    if (text == NULL) {
        fprintf(stderr, "%s: cannot read %s\n", argv[0], path);
        return 1;
    }
    if (index) {
        printf("headings: %s\n", wtcore_extract_headings_json(text));
        printf("links: %s\n", wtcore_extract_links_json(text));
    } else {
        fputs(wtcore_to_html(text, NULL), stdout);
    }
    free(text);
    return 0;
}
