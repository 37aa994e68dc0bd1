// page_invoke.cpp - the page's side of {{#invoke:…}}: the module's name as the wiki resolves it,
// the hook's output taken as it is, and its failures shown as the wiki shows a script error.
#include "page_invoke.h"

#include "page_limits.h"
#include "wt_page_contract.h"

#include <cstdio>
#include <cstring>

namespace {

struct sink {
    wt_buf *buf;
    bool failed;
};

int write_to(void *s, const char *text, size_t length) {
    sink *to = static_cast<sink *>(s);
    if (length != 0 && (text == nullptr || !wt_buf_append(to->buf, text, length)))
        to->failed = true;
    return to->failed ? 0 : 1;
}

// "module:citation__/CS1" -> "Citation/CS1": the prefix dropped, '_' as a space, runs of spaces
// as one, the first letter upper-case. 0 when nothing is left or the name is too long.
uint64_t module_name(const char *p, uint64_t n, char *out) {
    while (n != 0 && is_title_space(*p)) ++p, --n;
    if (n >= 7 && (p[0] == 'M' || p[0] == 'm') && std::memcmp(p + 1, "odule", 5) == 0 &&
        p[6] == ':') {
        p += 7, n -= 7;
        while (n != 0 && is_title_space(*p)) ++p, --n;
    }
    while (n != 0 && is_title_space(p[n - 1])) --n;
    uint64_t k = 0;
    for (uint64_t i = 0; i < n; ++i) {
        bool space = is_title_space(p[i]);
        if (space && k != 0 && out[k - 1] == ' ') continue;
        if (k == k_longest_title) return 0;
        out[k++] = space ? ' ' : p[i];
    }
    if (k != 0) out[0] = ascii_upper(out[0]);
    return k;
}

// The wiki's box: <strong class="error"> around a span numbered on the page. The core's markup
// does not let that tag through, so the rendered page has a span of the same class instead; the
// expanded wikitext has the wiki's own.
bool script_error(const page_config *config, uint64_t number, wt_buf *out, const char *message,
                  uint64_t length) {
    bool expanded = (config->flags & WTPAGE_EXPAND_ONLY) != 0;
    char id[24];
    std::snprintf(id, sizeof id, "%llu", static_cast<unsigned long long>(number));
    bool ok =
        expanded ? wt_buf_append_str(out,
                                     "<strong class=\"error\"><span class=\"scribunto-error\" "
                                     "id=\"mw-scribunto-error-") &&
                       wt_buf_append_str(out, id) && wt_buf_append_str(out, "\">")
                 : wt_buf_append_str(out, "<span class=\"error\"><span class=\"scribunto-error\">");
    return ok && wt_buf_append_html_escaped(out, message, length) &&
           wt_buf_append_str(out, expanded ? "</span></strong>" : "</span></span>");
}

}  // namespace

bool run_invoke(const page_config *config, wtpage_invoke_call *call, const char *parent,
                uint64_t parent_length, uint64_t *script_errors, wt_buf *out, wt_buf *error) {
    char name[k_longest_title];
    uint64_t n = module_name(call->module, call->module_length, name);
    wt_buf title = {};
    bool ok = true;
    if (parent != nullptr)
        ok = wt_buf_append_str(&title, "Template:") && wt_buf_append(&title, parent, parent_length);
    else
        ok = wt_buf_append(&title, config->title, config->title_length);
    ok = ok && wt_buf_ensure(&title, 0);
    if (!ok) {
        wt_buf_free(&title);
        return false;
    }
    call->module = name;
    call->module_length = static_cast<size_t>(n);
    call->parent_title = title.data != nullptr ? title.data : "";
    call->parent_title_length = static_cast<size_t>(title.length);
    if (n == 0) {
        ok = wt_buf_append_str(error, "Script error: You must specify a module to call.");
    } else if (call->function_length == 0) {
        ok = wt_buf_append_str(error, "Script error: You must specify a function to call.");
    } else {
        uint64_t before = out->length;
        sink to = {out, false};
        int done = config->invoke(config->invoke_context, call, write_to, &to);
        ok = !to.failed;
        if (ok && done == 0) {
            ok = wt_buf_append(error, out->data + before, out->length - before);
            out->length = before;
            if (ok && error->length == 0)
                ok = wt_buf_append_str(error, "Script error: the module failed.");
        }
    }
    wt_buf_free(&title);
    return ok && (error->length == 0 ||
                  script_error(config, (*script_errors)++, out, error->data, error->length));
}
