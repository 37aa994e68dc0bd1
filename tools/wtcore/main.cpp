// main.cpp - wtcore: wikitext files or whole XML dumps to HTML, text, or their links, headings and
// metadata as JSON, from the command line.
#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include <sys/stat.h>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <map>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include <wtcore.h>
#include <wtdump.h>
#include <wtpage.h>

#include "convert.h"
#include "dump_pipeline.h"
#include "file_batch.h"
#include "io.h"
#include "module_runtime.h"
#include "options.h"
#include "template_sqlite.h"
#include "template_store.h"

namespace {

using namespace wtcore_tool;

// Keeps a file name from ending the comment that carries it.
std::string comment_safe(std::string name) {
    size_t at = 0;
    while ((at = name.find("--", at)) != std::string::npos) name.replace(at, 2, "- -");
    return name;
}

bool read_and_warn(const std::string &path, const Settings &settings, std::string &text) {
    std::string error, warning;
    bool ok = read_document(path, !uses_page_library(settings), text, error, warning);
    if (!ok || !warning.empty())
        std::fprintf(stderr, "wtcore: %s\n", ok ? warning.c_str() : error.c_str());
    return ok;
}

int run_single(const Options &options) {
    const bool several = options.files.size() > 1;
    const bool to_file = options.has_output && options.output != "-";
    std::string out;
    int status = 0;
    for (const auto &path : options.files) {
        std::string text, result, error;
        if (!read_and_warn(path, options.settings, text)) {
            status = 1;
            continue;
        }
        bool converted;
        if (several && options.settings.mode != Mode::html) {
            converted = convert_record(text, path, options.settings, result, error);
        } else {
            converted = convert_document(text, path, options.settings, result, error);
            if (several) result.insert(0, "<!-- wtcore: " + comment_safe(path) + " -->\n");
        }
        if (!converted) {
            std::fprintf(stderr, "wtcore: %s\n", error.c_str());
            status = 1;
            continue;
        }
        out += result;
        if (!to_file) {
            if (!write_stdout(out, error)) {
                std::fprintf(stderr, "wtcore: %s\n", error.c_str());
                return 1;
            }
            out.clear();
        }
    }
    if (to_file) {
        if (status != 0) {
            std::fprintf(stderr, "wtcore: '%s' not written, as an input could not be converted\n",
                         options.output.c_str());
            return status;
        }
        std::string error;
        if (!write_output_file(options.output, out, error)) {
            std::fprintf(stderr, "wtcore: %s\n", error.c_str());
            return 1;
        }
    }
    return status;
}

int run_out_dir(const Options &options) {
    const std::string &dir = options.out_dir;
    BatchJob job;
    job.inputs = options.files;
    job.settings = options.settings;
    job.workers = options.jobs;
    job.quiet = options.quiet;
    const std::string extension = output_extension(options.settings);
    std::map<std::string, std::string> owner;
    for (const auto &input : job.inputs) {
        std::string output = batch_output_path(dir, input, extension);
        auto [it, fresh] = owner.emplace(output, input);
        if (!fresh)
            usage_error("'" + it->second + "' and '" + input + "' would both be written to '" +
                        output + "'");
        job.outputs.push_back(output);
    }

    // Outputs are written relative to the directory's descriptor, so no link inside it is
    // followed (nor one standing for it).
    job.out_dir_fd = open_directory(AT_FDCWD, dir, true);
    if (job.out_dir_fd < 0) {
        std::fprintf(stderr, "wtcore: %s\n", directory_error(dir, errno).c_str());
        return 1;
    }
    int status = run_batch(job);
    close(job.out_dir_fd);
    return status;
}

// The parsed dump through the dump library, which reports on standard error itself.
int run_dump_job(const DumpJob &dump) {
    wtdump_job job;
    wtdump_job_init(&job, sizeof job);
    job.input = dump.input.c_str();
    job.index = dump.index.empty() ? nullptr : dump.index.c_str();
    job.jsonl = dump.jsonl.empty() ? nullptr : dump.jsonl.c_str();
    job.out_dir = dump.out_dir.empty() ? nullptr : dump.out_dir.c_str();
    job.program = "wtcore";
    job.mode = static_cast<int>(dump.mode);
    job.calls = static_cast<int>(dump.calls);
    job.flags = WTDUMP_HANDLE_SIGNALS | (dump.all_namespaces ? WTDUMP_ALL_NAMESPACES : 0) |
                (dump.skip_redirects ? WTDUMP_SKIP_REDIRECTS : 0) |
                (dump.all_revisions ? WTDUMP_ALL_REVISIONS : 0) | (dump.quiet ? WTDUMP_QUIET : 0);
    job.namespaces = dump.namespaces.data();
    job.namespace_count = dump.namespaces.size();
    job.limit = dump.limit;
    job.max_page_bytes = dump.max_page_bytes;
    job.workers = dump.workers;
    auto text_or_null = [](const std::string &text) {
        return text.empty() ? nullptr : text.c_str();
    };
    job.templates = text_or_null(dump.templates);
    job.templates_from = text_or_null(dump.templates_from);
    job.save_templates = text_or_null(dump.save_templates);
    if (dump.expand_templates) job.flags |= WTDUMP_EXPAND_TEMPLATES;
    if (dump.mark_missing_templates) job.flags |= WTDUMP_MARK_MISSING_TEMPLATES;
    if (dump.streams) {
        job.flags |= WTDUMP_STREAM_RANGE;
        job.first_stream = dump.streams->first;
        job.last_stream = dump.streams->last;
    }
    return wtdump_run(&job, nullptr, 0);
}

// Opens the source of templates the options name, if any; false after saying why.
bool open_template_source(const std::string &path, const std::string &from, unsigned threads,
                          std::shared_ptr<TemplateSource> &source) {
    std::string error;
    if (!path.empty())
        source = open_templates(path, error);
    else if (!from.empty())
        source = collect_template_store(from, threads, error);
    else
        return true;
    if (source) return true;
    std::fprintf(stderr, "wtcore: %s\n", error.c_str());
    return false;
}

int run(int argc, char **argv) {
    Options options = parse_options(argc, argv);
    if (options.dump) {
        // Pages are allocated by the reading thread, their outputs by converters, and both freed
        // by the writer; with an arena per thread glibc keeps growing its heaps, with two it
        // reuses them.
        mallopt(M_ARENA_MAX, 2);
        return run_dump_job(*options.dump);
    }
    install_cleanup_handlers();
    // The main thread converts too when no worker thread starts.
    if (!open_template_source(options.settings.templates, options.settings.templates_from,
                              options.jobs + 1, options.settings.template_source))
        return 1;
    if (options.settings.template_source)
        options.settings.modules = make_module_runtime(options.settings.template_source);
    return options.has_out_dir ? run_out_dir(options) : run_single(options);
}

}  // namespace

// Outputs are written whole or not at all, so an exception ending the run leaves nothing
// half-written; it only needs to be told.
int main(int argc, char **argv) {
    try {
        return run(argc, argv);
    } catch (const std::bad_alloc &) {
        std::fputs("wtcore: out of memory\n", stderr);
    } catch (const std::exception &error) {
        std::fprintf(stderr, "wtcore: %s\n", error.what());
    } catch (...) {
        std::fputs("wtcore: unexpected failure\n", stderr);
    }
    return 1;
}
