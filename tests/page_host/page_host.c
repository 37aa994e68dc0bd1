/*
 * page_host.c - the page library called directly, the reference the tool's tests and the
 * JavaScript package's tests compare with.
 *
 *   page_host html|text|meta TITLE     the body (HTML or text) or the metadata of the document on
 *                                      standard input, to standard output
 *   page_host --out-dir DIR FILE...    DIR/NAME.html and DIR/NAME.json for each FILE, NAME (also
 *                                      the title) being its base name without its extension
 */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <wtpage.h>

static char *read_all(FILE *in, size_t *length) {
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
    *length = used;
    return data;
}

/* The document rendered, or NULL with the reason on standard error; free it with wtpage_free. */
static wtpage_result *render(FILE *in, const char *what, const char *title, int format,
                             unsigned flags) {
    size_t length = 0;
    char *text = read_all(in, &length);
    if (text == NULL) {
        fprintf(stderr, "page_host: %s: out of memory\n", what);
        return NULL;
    }
    wtpage_options options;
    wtpage_options_init(&options, sizeof options);
    options.title = title;
    options.format = format;
    options.flags |= flags;
    wtpage_error error;
    wtpage_result *result = wtpage_render(text, length, &options, &error);
    free(text);
    if (result == NULL) fprintf(stderr, "page_host: %s: %s\n", what, error.message);
    return result;
}

static int write_file(const char *dir, const char *name, const char *ext, const char *bytes,
                      size_t length) {
    char path[4096];
    snprintf(path, sizeof path, "%s/%s.%s", dir, name, ext);
    FILE *out = fopen(path, "wb");
    if (out == NULL) return 0;
    int ok = fwrite(bytes, 1, length, out) == length;
    return fclose(out) == 0 && ok;
}

static int render_files(const char *dir, int count, char **files) {
    for (int i = 0; i < count; ++i) {
        const char *base = strrchr(files[i], '/');
        char name[1024];
        snprintf(name, sizeof name, "%s", base != NULL ? base + 1 : files[i]);
        char *dot = strrchr(name, '.');
        if (dot != NULL) *dot = '\0';
        FILE *in = fopen(files[i], "rb");
        if (in == NULL) {
            fprintf(stderr, "page_host: cannot read %s\n", files[i]);
            return 1;
        }
        wtpage_result *result = render(in, files[i], name, WTPAGE_FORMAT_HTML, 0);
        fclose(in);
        if (result == NULL) return 1;
        int ok = write_file(dir, name, "html", result->body, result->body_length) &&
                 write_file(dir, name, "json", result->metadata, result->metadata_length);
        wtpage_free(result);
        if (!ok) {
            fprintf(stderr, "page_host: cannot write into %s\n", dir);
            return 1;
        }
    }
    return 0;
}

int main(int argc, char **argv) {
    if (argc >= 3 && strcmp(argv[1], "--out-dir") == 0)
        return render_files(argv[2], argc - 3, argv + 3);
    int meta = argc == 3 && strcmp(argv[1], "meta") == 0;
    int text = argc == 3 && strcmp(argv[1], "text") == 0;
    if (argc != 3 || !(meta || text || strcmp(argv[1], "html") == 0)) {
        fputs(
            "usage: page_host html|text|meta TITLE < DOCUMENT\n"
            "       page_host --out-dir DIR FILE...\n",
            stderr);
        return 2;
    }
    wtpage_result *result =
        render(stdin, "standard input", argv[2], text ? WTPAGE_FORMAT_TEXT : WTPAGE_FORMAT_HTML,
               meta ? 0u : WTPAGE_NO_METADATA);
    if (result == NULL) return 1;
    if (meta)
        fwrite(result->metadata, 1, result->metadata_length, stdout);
    else
        fwrite(result->body, 1, result->body_length, stdout);
    wtpage_free(result);
    return 0;
}
