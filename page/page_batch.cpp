// page_batch.cpp - many documents in one call, rendered on native threads.
//
// Each document is rendered exactly as its own call would render it; the threads share nothing
// but the next document's index, so the results do not depend on the number of threads.
#include <atomic>
#include <cstdlib>

#if !defined(__wasi__)
#include <pthread.h>
#include <unistd.h>
#endif

#include "page_result.h"

#include "page_limits.h"

namespace {

struct batch {
    int what;
    const char *const *texts;
    const size_t *lengths;
    size_t count;
    const wtpage_options *options;
    wtpage_result **results;
    wtpage_error *errors;
    std::atomic<size_t> next{0};
    std::atomic<size_t> failed{0};
};

wtpage_result *render_one(const batch &b, size_t i, wtpage_error *error) {
    switch (b.what) {
        case WTPAGE_BATCH_CORE_HTML: return wtpage_core_html(b.texts[i], b.lengths[i], error);
        case WTPAGE_BATCH_CORE_LINKS_JSON:
            return wtpage_core_links_json(b.texts[i], b.lengths[i], error);
        case WTPAGE_BATCH_CORE_HEADINGS_JSON:
            return wtpage_core_headings_json(b.texts[i], b.lengths[i], error);
        default: return wtpage_render(b.texts[i], b.lengths[i], b.options, error);
    }
}

void *work(void *argument) {
    batch *b = static_cast<batch *>(argument);
    for (;;) {
        size_t i = b->next.fetch_add(1, std::memory_order_relaxed);
        if (i >= b->count) return nullptr;
        wtpage_error scratch;
        b->results[i] = render_one(*b, i, b->errors != nullptr ? &b->errors[i] : &scratch);
        if (b->results[i] == nullptr) b->failed.fetch_add(1, std::memory_order_relaxed);
    }
}

// Every document fails the same way: nothing was rendered.
size_t fail_all(const batch &b, int code, const char *message) {
    for (size_t i = 0; i < b.count; ++i) {
        b.results[i] = nullptr;
        if (b.errors != nullptr) set_error(&b.errors[i], code, message);
    }
    return b.count;
}

#if !defined(__wasi__)

unsigned online_cpus() {
    long n = sysconf(_SC_NPROCESSORS_ONLN);
    return n < 1 ? 1u : n > k_max_threads ? k_max_threads : static_cast<unsigned>(n);
}
#endif

}  // namespace

extern "C" WTPAGE_API size_t wtpage_render_batch(int what, const char *const *texts,
                                                 const size_t *lengths, size_t count,
                                                 const wtpage_options *options, unsigned threads,
                                                 wtpage_result **results, wtpage_error *errors) {
    if (results == nullptr) return count;
    batch b;
    b.what = what;
    b.texts = texts;
    b.lengths = lengths;
    b.count = count;
    b.options = options;
    b.results = results;
    b.errors = errors;
    if (count != 0 && (texts == nullptr || lengths == nullptr))
        return fail_all(b, WTPAGE_ERROR_ARGUMENT, "texts or lengths is NULL with documents");
    if (what < WTPAGE_BATCH_RENDER || what > WTPAGE_BATCH_CORE_HEADINGS_JSON)
        return fail_all(b, WTPAGE_ERROR_OPTIONS, "what is not one of the WTPAGE_BATCH_* forms");
#if defined(__wasi__)
    (void)threads;
#else
    if (threads == 0) threads = online_cpus();
    if (threads > k_max_threads) threads = k_max_threads;
    if (threads > count) threads = static_cast<unsigned>(count);
    // The calling thread is one of them; a thread that cannot be started leaves its share to
    // the others.
    pthread_t *started = nullptr;
    unsigned running = 0;
    if (threads > 1)
        started = static_cast<pthread_t *>(std::malloc(sizeof(pthread_t) * (threads - 1)));
    if (started != nullptr)
        while (running + 1 < threads && pthread_create(&started[running], nullptr, work, &b) == 0)
            ++running;
#endif
    work(&b);
#if !defined(__wasi__)
    for (unsigned t = 0; t < running; ++t) pthread_join(started[t], nullptr);
    std::free(started);
#endif
    return b.failed.load(std::memory_order_relaxed);
}
