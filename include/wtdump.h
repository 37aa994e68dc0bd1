/*
 * wtdump.h - public interface of libveltrane-wikitext-dump.
 *
 * Converts a whole XML export dump (plain, bzip2, gzip, or multistream bzip2 with its index) the
 * way `wtcore --dump` does: one thread reads and decompresses, `workers` threads convert pages
 * through the page library, one thread writes JSON Lines (or one file per page) in dump order.
 * Plain C; the call blocks until the dump is done and may run in several threads at once, each
 * with its own job.
 */
#ifndef WTDUMP_H
#define WTDUMP_H

#include <stddef.h>
#include <stdint.h>

#include "wtpage.h"

#if defined(WTDUMP_BUILDING_LIBRARY)
#define WTDUMP_API __attribute__((visibility("default")))
#else
#define WTDUMP_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* What each page becomes: the core's HTML, the page library's HTML or text with its metadata,
 * the core's links or headings, or only the page's template calls. */
enum wtdump_mode {
    WTDUMP_MODE_HTML = 0,
    WTDUMP_MODE_PAGE = 1,
    WTDUMP_MODE_TEXT = 2,
    WTDUMP_MODE_LINKS = 3,
    WTDUMP_MODE_HEADINGS = 4,
    WTDUMP_MODE_TEMPLATES = 5
};

/* Which template calls go with each page as its "templates" field. */
enum wtdump_calls { WTDUMP_CALLS_NONE = 0, WTDUMP_CALLS_ALL = 1, WTDUMP_CALLS_INFOBOXES = 2 };

#define WTDUMP_ALL_NAMESPACES (1u << 0)
#define WTDUMP_SKIP_REDIRECTS (1u << 1)
#define WTDUMP_ALL_REVISIONS (1u << 2)
#define WTDUMP_QUIET (1u << 3) /* no summary line on standard error */
/* Stop on SIGINT, SIGTERM and SIGHUP with whole records only, and die of the signal: for a
 * program of its own, not for a host with signal handling of its own. */
#define WTDUMP_HANDLE_SIGNALS (1u << 4)
#define WTDUMP_STREAM_RANGE (1u << 5) /* only streams first_stream..last_stream of the index */
/* With a source of templates: a template it lacks shows as a link to Template:NAME. */
#define WTDUMP_MARK_MISSING_TEMPLATES (1u << 6)
/* Expand templates and modules from the dump itself, collected (or saved) before the run; the
 * input must then be a file. */
#define WTDUMP_EXPAND_TEMPLATES (1u << 7)

typedef struct wtdump_job {
    size_t struct_size;        /* set by wtdump_job_init */
    const char *input;         /* the dump; "-" for standard input */
    const char *index;         /* multistream index, or NULL */
    const char *jsonl;         /* JSON Lines output ("-" for standard output), or NULL */
    const char *out_dir;       /* one file per page under it, or NULL; one of jsonl and out_dir */
    const char *program;       /* names the messages on standard error; "wtdump" when NULL */
    int mode;                  /* enum wtdump_mode */
    int calls;                 /* enum wtdump_calls */
    unsigned flags;            /* WTDUMP_* flags */
    const int64_t *namespaces; /* the namespaces to convert, unless WTDUMP_ALL_NAMESPACES */
    size_t namespace_count;    /* 0: the main namespace alone */
    uint64_t limit;            /* pages at most; 0 for all */
    uint64_t max_page_bytes;   /* a larger page is reported and skipped; 0 for the default */
    unsigned workers;          /* converter (and decompressing) threads; 0 for one */
    uint64_t first_stream, last_stream; /* with WTDUMP_STREAM_RANGE, numbered from 0 */
    /* Template expansion in the page and text modes, as wtcore does; at most one source. */
    const char *templates;      /* a folder (NAME.wiki, Module:NAME.lua) or a saved store */
    const char *templates_from; /* an export's XML, its templates and modules collected */
    /* The dump's own templates saved as a store there (whole or not at all) before the run;
     * without WTDUMP_EXPAND_TEMPLATES nothing else is done. */
    const char *save_templates;
    /* The pages' time and site name, as wtpage_options' `now` and `site_name`; the Lua runner's
     * os.time and mw.site.siteName see the same. 0 and NULL are the defaults. */
    long long now;
    const char *site_name;
} wtdump_job;

/* Fills `job` with the defaults: core HTML of the main namespace to standard output. */
WTDUMP_API void wtdump_job_init(wtdump_job *job, size_t struct_size);

/* Runs the job. Returns 0; 1 on a bad dump, a failed write or memory running out (after every
 * page before the fault has been written), or when a page was skipped as too large (after the
 * whole dump); 2 for a bad job (a stream range beyond the index, a missing field). On a status
 * other than 0, `error` (when not NULL) receives the first message, cut to `error_size` bytes
 * with its NUL; every message is also written to standard error. */
WTDUMP_API int wtdump_run(const wtdump_job *job, char *error, size_t error_size);

/* Templates and modules for single pages, from a source opened once: what `templates` and
 * `templates_from` read for a job, for a host that renders pages itself (the Python binding's
 * TemplateStore). Pages render as `wtcore --page --templates PATH` renders them: templates through
 * the source, {{#invoke:}} through a Lua runner of the source's own.
 *
 *     wtdump_templates *store = wtdump_templates_open("wiki.db", WTDUMP_TEMPLATES_DETECT, 0,
 *                                                     error, sizeof error);
 *     wtpage_result *page = wtdump_templates_render(store, text, length, &options, &failure);
 *     ... wtpage_free(page) ...
 *     wtdump_templates_close(store);
 *
 * Threads: the render calls may run on any number of threads at once. Each rendering thread
 * borrows a reader of the source (a database connection) for its page and gives it back; a
 * source with a fixed number of readers (one collected from an export) makes threads beyond it
 * wait for one. Opening and closing are not to overlap a render of the same source. */
typedef struct wtdump_templates wtdump_templates;

/* What wtdump_templates_open reads at its path. */
enum wtdump_templates_kind {
    /* A folder or a store saved by a job's `save_templates` (told by SQLite's file
     * header), as `templates` reads them; any other file as an export, as `templates_from`. */
    WTDUMP_TEMPLATES_DETECT = 0,
    WTDUMP_TEMPLATES_SAVED = 1, /* a folder or a saved store, as `templates` */
    WTDUMP_TEMPLATES_EXPORT = 2 /* an export or a whole dump (plain, .bz2, .gz): namespaces 10
                                   and 828 collected first, as `templates_from` and
                                   WTDUMP_EXPAND_TEMPLATES do */
};

/* wtpage_error.code of a render whose source failed while reading it (a store that became
 * locked or corrupt): the message says why, and no result is made. */
#define WTDUMP_ERROR_TEMPLATES 100

/* Opens the source at `path`. `readers` bounds the threads that render from a collected export
 * at once (0: one per online CPU); the other kinds open a reader per thread as needed. NULL with
 * the message in error[0, error_size) ("cannot read templates from 'PATH': reason") when the
 * source is missing, locked, corrupt or not a source of templates, or the kind is unknown. */
WTDUMP_API wtdump_templates *wtdump_templates_open(const char *path, int kind, unsigned readers,
                                                   char *error, size_t error_size);

/* Renders a page as wtpage_render does with `options` (NULL: the defaults), their
 * template_lookup, template_context, invoke and invoke_context replaced by the source's. NULL
 * with `error` filled when the page library fails or the source does (WTDUMP_ERROR_TEMPLATES);
 * the caller releases a result with wtpage_free. */
WTDUMP_API wtpage_result *wtdump_templates_render(wtdump_templates *templates, const char *wikitext,
                                                  size_t length, const wtpage_options *options,
                                                  wtpage_error *error);

/* wtpage_render_batch's WTPAGE_BATCH_RENDER through the source: `count` documents on up to
 * `threads` threads (the calling one included; 0: one per online CPU), results[i] and errors[i]
 * as wtdump_templates_render gives them. Returns the number of documents that failed; with
 * `results` NULL nothing is done and that is `count`. */
WTDUMP_API size_t wtdump_templates_render_batch(wtdump_templates *templates,
                                                const char *const *texts, const size_t *lengths,
                                                size_t count, const wtpage_options *options,
                                                unsigned threads, wtpage_result **results,
                                                wtpage_error *errors);

/* What the source was opened as: WTDUMP_TEMPLATES_SAVED or WTDUMP_TEMPLATES_EXPORT (a job reads
 * its path as `templates` or as `templates_from`), or -1 for NULL. */
WTDUMP_API int wtdump_templates_kind(const wtdump_templates *templates);

/* Releases the source, its readers and its Lua runner. No render may be running on it. NULL is
 * allowed. */
WTDUMP_API void wtdump_templates_close(wtdump_templates *templates);

/* The library's version, e.g. "1.0.0". */
WTDUMP_API const char *wtdump_version(void);

#ifdef __cplusplus
}
#endif

#endif
