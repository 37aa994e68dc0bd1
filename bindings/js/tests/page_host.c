/*
 * page_host.c - the native side of the package's page comparison: renders each FILE with the page
 * library (the file's base name as the title) into OUT_DIR/NAME.html and OUT_DIR/NAME.json.
 *
 *   page_host OUT_DIR FILE...
 */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <wtpage.h>

static char *read_all(const char *path, size_t *length) {
    FILE *in = fopen(path, "rb");
    if (in == NULL) return NULL;
    size_t capacity = 1 << 16, used = 0;
    char *data = malloc(capacity);
    size_t got;
    while (data != NULL && (got = fread(data + used, 1, capacity - used, in)) > 0) {
        used += got;
        if (used == capacity) {
            char *grown = realloc(data, capacity *= 2);
            if (grown == NULL) free(data);
            data = grown;
        }
    }
    fclose(in);
    *length = used;
    return data;
}

static int write_all(const char *dir, const char *name, const char *ext, const char *bytes,
                     size_t length) {
    char path[4096];
    snprintf(path, sizeof path, "%s/%s.%s", dir, name, ext);
    FILE *out = fopen(path, "wb");
    if (out == NULL) return 0;
    int ok = fwrite(bytes, 1, length, out) == length;
    return fclose(out) == 0 && ok;
}

int main(int argc, char **argv) {
    if (argc < 2) {
        fputs("usage: page_host OUT_DIR FILE...\n", stderr);
        return 2;
    }
    for (int i = 2; i < argc; ++i) {
        const char *base = strrchr(argv[i], '/');
        char name[1024];
        snprintf(name, sizeof name, "%s", base != NULL ? base + 1 : argv[i]);
        char *dot = strrchr(name, '.');
        if (dot != NULL) *dot = '\0';
        size_t length = 0;
        char *text = read_all(argv[i], &length);
        if (text == NULL) {
            fprintf(stderr, "page_host: cannot read %s\n", argv[i]);
            return 1;
        }
        wtpage_options options;
        wtpage_options_init(&options);
        options.title = name;
        wtpage_error error;
        wtpage_result *result = wtpage_render(text, length, &options, &error);
        free(text);
        if (result == NULL) {
            fprintf(stderr, "page_host: %s: %s\n", argv[i], error.message);
            return 1;
        }
        int ok = write_all(argv[1], name, "html", result->body, result->body_length) &&
                 write_all(argv[1], name, "json", result->metadata, result->metadata_length);
        wtpage_free(result);
        if (!ok) {
            fprintf(stderr, "page_host: cannot write into %s\n", argv[1]);
            return 1;
        }
    }
    return 0;
}
