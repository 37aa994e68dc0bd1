// wtdump.cpp - the C interface of include/wtdump.h over the dump pipeline.
#include <wtdump.h>

#include <unistd.h>

#include <atomic>
#include <cstring>
#include <exception>
#include <new>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "dump_pipeline.h"
#include "template_pool.h"

namespace {

using wtcore_tool::DumpCalls;
using wtcore_tool::DumpJob;
using wtcore_tool::DumpMode;

void copy_error(const std::string &message, char *error, size_t error_size) {
    if (error == nullptr || error_size == 0) return;
    size_t n = std::min(message.size(), error_size - 1);
    std::memcpy(error, message.data(), n);
    error[n] = '\0';
}

// The job in the pipeline's terms; false with `problem` set when a field is out of range.
bool to_dump_job(const wtdump_job &in, DumpJob &job, std::string &problem) {
    if (in.input == nullptr || *in.input == '\0') {
        problem = "no dump to read";
        return false;
    }
    if ((in.jsonl != nullptr) == (in.out_dir != nullptr)) {
        problem = "one of jsonl and out_dir is needed";
        return false;
    }
    if (in.mode < WTDUMP_MODE_HTML || in.mode > WTDUMP_MODE_TEMPLATES || in.calls < 0 ||
        in.calls > WTDUMP_CALLS_INFOBOXES) {
        problem = "unknown mode or calls";
        return false;
    }
    job.input = in.input;
    if (in.index != nullptr) job.index = in.index;
    if (in.jsonl != nullptr) job.jsonl = in.jsonl;
    if (in.out_dir != nullptr) job.out_dir = in.out_dir;
    if (in.program != nullptr) job.program = in.program;
    job.mode = static_cast<DumpMode>(in.mode);
    job.calls = static_cast<DumpCalls>(in.calls);
    job.all_namespaces = (in.flags & WTDUMP_ALL_NAMESPACES) != 0;
    job.skip_redirects = (in.flags & WTDUMP_SKIP_REDIRECTS) != 0;
    job.all_revisions = (in.flags & WTDUMP_ALL_REVISIONS) != 0;
    job.quiet = (in.flags & WTDUMP_QUIET) != 0;
    job.handle_signals = (in.flags & WTDUMP_HANDLE_SIGNALS) != 0;
    if (in.namespace_count > 0)
        job.namespaces.assign(in.namespaces, in.namespaces + in.namespace_count);
    job.limit = in.limit;
    job.max_page_bytes = in.max_page_bytes;
    job.workers = in.workers == 0 ? 1 : in.workers;
    if ((in.flags & WTDUMP_STREAM_RANGE) != 0) {
        if (job.index.empty() || in.first_stream > in.last_stream) {
            problem = job.index.empty() ? "a stream range needs the index"
                                        : "the stream range ends before it starts";
            return false;
        }
        job.streams = wtcore_tool::StreamRange{static_cast<size_t>(in.first_stream),
                                               static_cast<size_t>(in.last_stream)};
    }
    job.now = in.now;
    if (in.site_name != nullptr) job.site_name = in.site_name;
    if (in.templates != nullptr) job.templates = in.templates;
    if (in.templates_from != nullptr) job.templates_from = in.templates_from;
    if (in.save_templates != nullptr) job.save_templates = in.save_templates;
    job.expand_templates = (in.flags & WTDUMP_EXPAND_TEMPLATES) != 0;
    job.mark_missing_templates = (in.flags & WTDUMP_MARK_MISSING_TEMPLATES) != 0;
    const int sources = !job.templates.empty() + !job.templates_from.empty() + job.expand_templates;
    if (sources > 1) {
        problem =
            "one source of templates at most (templates, templates_from, expansion from "
            "the dump)";
        return false;
    }
    if (sources == 1 && job.mode != DumpMode::page && job.mode != DumpMode::text) {
        problem = "templates are expanded in the page and text modes only";
        return false;
    }
    if (job.mark_missing_templates && sources == 0) {
        problem = "missing templates are marked only with a source of templates";
        return false;
    }
    if (!job.save_templates.empty() && sources > job.expand_templates) {
        problem = "saving the dump's templates takes no other source";
        return false;
    }
    if ((job.expand_templates || !job.save_templates.empty()) && job.input == "-") {
        problem = "the dump's own templates need the dump as a file, not standard input";
        return false;
    }
    if (job.mode == DumpMode::templates && job.calls == DumpCalls::none) job.calls = DumpCalls::all;
    return true;
}

void set_error(wtpage_error *error, int code, const std::string &message) {
    if (error == nullptr) return;
    error->code = code;
    copy_error(message, error->message, sizeof error->message);
}

unsigned online_cpus() {
    long n = sysconf(_SC_NPROCESSORS_ONLN);
    return n > 0 ? static_cast<unsigned>(n) : 1;
}

}  // namespace

struct wtdump_templates {
    std::unique_ptr<wtcore_tool::TemplatePool> pool;
};

extern "C" {

void wtdump_job_init(wtdump_job *job, size_t struct_size) {
    if (job == nullptr || struct_size < sizeof(wtdump_job)) return;
    *job = wtdump_job{};
    job->struct_size = sizeof(wtdump_job);
    job->jsonl = "-";
    job->workers = 1;
}

int wtdump_run(const wtdump_job *job, char *error, size_t error_size) {
    std::string message;
    int status = 2;
    try {
        DumpJob dump;
        if (job == nullptr || job->struct_size < sizeof(wtdump_job)) {
            message = "the job was not made by wtdump_job_init";
        } else if (to_dump_job(*job, dump, message)) {
            status = wtcore_tool::run_dump(dump, message);
        }
    } catch (const std::bad_alloc &) {
        status = 1;
        message = "out of memory";
    } catch (const std::exception &failure) {
        status = 1;
        message = failure.what();
    } catch (...) {
        status = 1;
        message = "unexpected failure";
    }
    if (status != 0) copy_error(message, error, error_size);
    return status;
}

wtdump_templates *wtdump_templates_open(const char *path, int kind, unsigned readers, char *error,
                                        size_t error_size) {
    using wtcore_tool::SourceKind;
    std::string message;
    try {
        if (path == nullptr || *path == '\0') {
            message = "no path to read templates from";
        } else if (kind < WTDUMP_TEMPLATES_DETECT || kind > WTDUMP_TEMPLATES_EXPORT) {
            message = "unknown kind of template source";
        } else {
            const SourceKind kinds[] = {SourceKind::detect, SourceKind::saved,
                                        SourceKind::export_xml};
            auto pool = wtcore_tool::TemplatePool::open(
                path, kinds[kind], readers == 0 ? online_cpus() : readers, message);
            if (pool) return new wtdump_templates{std::move(pool)};
        }
    } catch (const std::bad_alloc &) {
        message = "out of memory";
    } catch (const std::exception &failure) {
        message = failure.what();
    } catch (...) {
        message = "unexpected failure";
    }
    copy_error(message, error, error_size);
    return nullptr;
}

wtpage_result *wtdump_templates_render(wtdump_templates *templates, const char *wikitext,
                                       size_t length, const wtpage_options *options,
                                       wtpage_error *error) {
    wtpage_error failure{};
    try {
        if (templates == nullptr) {
            set_error(error, WTPAGE_ERROR_ARGUMENT, "no template source");
            return nullptr;
        }
        wtpage_options own;
        wtpage_options_init(&own, sizeof own);
        if (options != nullptr) {
            if (options->size < sizeof options->size || options->size > sizeof own) {
                set_error(error, WTPAGE_ERROR_OPTIONS, "options of an unknown size");
                return nullptr;
            }
            // The host's fields over the defaults, as the page library reads a shorter struct.
            std::memcpy(&own, options, options->size);
            own.size = sizeof own;
        }
        std::string source_error;
        wtpage_result *result =
            templates->pool->render(wikitext, length, own, failure, source_error);
        if (result != nullptr) {
            if (error != nullptr) *error = wtpage_error{};
            return result;
        }
        if (!source_error.empty())
            set_error(error, WTDUMP_ERROR_TEMPLATES, source_error);
        else if (error != nullptr)
            *error = failure;
    } catch (const std::bad_alloc &) {
        set_error(error, WTPAGE_ERROR_MEMORY, "out of memory");
    } catch (...) {
        set_error(error, WTDUMP_ERROR_TEMPLATES, "unexpected failure");
    }
    return nullptr;
}

size_t wtdump_templates_render_batch(wtdump_templates *templates, const char *const *texts,
                                     const size_t *lengths, size_t count,
                                     const wtpage_options *options, unsigned threads,
                                     wtpage_result **results, wtpage_error *errors) {
    if (results == nullptr) return count;
    if (count > 0 && (texts == nullptr || lengths == nullptr)) {
        for (size_t i = 0; i < count; ++i) {
            results[i] = nullptr;
            set_error(errors ? &errors[i] : nullptr, WTPAGE_ERROR_ARGUMENT, "no documents");
        }
        return count;
    }
    std::atomic<size_t> next{0}, failed{0};
    auto work = [&] {
        for (size_t i; (i = next.fetch_add(1)) < count;) {
            results[i] = wtdump_templates_render(templates, texts[i], lengths[i], options,
                                                 errors ? &errors[i] : nullptr);
            if (results[i] == nullptr) failed.fetch_add(1);
        }
    };
    size_t wanted = threads == 0 ? online_cpus() : threads;
    if (wanted > count) wanted = count;
    std::vector<std::thread> helpers;
    try {
        for (size_t k = 1; k < wanted; ++k) helpers.emplace_back(work);
    } catch (const std::exception &) {
        // Threads that cannot start leave their share to the others.
    }
    work();
    for (auto &helper : helpers) helper.join();
    return failed.load();
}

int wtdump_templates_kind(const wtdump_templates *templates) {
    if (templates == nullptr) return -1;
    return templates->pool->kind() == wtcore_tool::SourceKind::saved ? WTDUMP_TEMPLATES_SAVED
                                                                     : WTDUMP_TEMPLATES_EXPORT;
}

void wtdump_templates_close(wtdump_templates *templates) { delete templates; }

const char *wtdump_version(void) { return WTDUMP_VERSION; }

}  // extern "C"
