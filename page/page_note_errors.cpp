// page_note_errors.cpp - the notes' error messages. '\1' and '\2' in a message stand for its
// first and second value.
#include "page_note_errors.h"

namespace {

// Indexed by the value of note_error, so the rows must keep the enum's order; the empty first row
// is none. The rows are HTML already and are written unescaped. '\1' is an octal escape, which
// takes up to three digits, so a digit must not follow it directly.
constexpr const char *k_messages[] = {
    "",
    "Invalid <code>dir=\"\1\"</code>, must be <code>ltr</code> or <code>rtl</code>",
    "Invalid <code>&lt;ref&gt;</code> tag; name cannot be a simple integer. Use a descriptive "
    "title",
    "The opening <code>&lt;ref&gt;</code> tag is malformed or has a bad name",
    "Invalid <code>&lt;ref&gt;</code> tag; invalid names, e.g. too many",
    "Invalid <code>&lt;ref&gt;</code> tag; refs with no name must have content",
    "Invalid <code>&lt;ref&gt;</code> tag; name \"\1\" defined multiple times with different "
    "content",
    "Invalid parameter in <code>&lt;references&gt;</code> tag",
    "Invalid <code>&lt;ref&gt;</code> tag; no text was provided for refs named <code>\1</code>",
    "<code>&lt;ref&gt;</code> tags exist for a group named \"\1\", but no corresponding "
    "<code>&lt;references group=\"\1\"/&gt;</code> tag was found",
    "<code>&lt;ref&gt;</code> tag in <code>&lt;references&gt;</code> has conflicting group "
    "attribute \"\1\".",
    "<code>&lt;ref&gt;</code> tag with name \"\2\" defined in <code>&lt;references&gt;</code> "
    "has group attribute \"\1\" which does not appear in prior text.",
    "<code>&lt;ref&gt;</code> tag with name \"\1\" defined in <code>&lt;references&gt;</code> "
    "is not used in prior text.",
    "<code>&lt;ref&gt;</code> tag defined in <code>&lt;references&gt;</code> has no name "
    "attribute.",
    "<code>&lt;ref&gt;</code> tag with name \"\1\" defined in <code>&lt;references&gt;</code> "
    "group \"\2\" has no content.",
    "Closing tag missing for <code>&lt;references&gt;</code>",
    "Ran out of custom link labels for group \"\1\". Define more in the "
    "[[MediaWiki:cite_link_label_group-\1]] message.",
};
// This checks the number of rows, not their order: two swapped rows would still compile. It also
// needs labels_ran_out to stay the last enumerator.
static_assert(sizeof k_messages / sizeof k_messages[0] ==
              static_cast<size_t>(note_error::labels_ran_out) + 1);

}  // namespace

// src is read only through the two slices; one left at its default fills its blank with nothing.
// On failure the span may stay unfinished in out.
int append_note_error(wt_buf *out, note_error error, const char *src, page_slice first,
                      page_slice second) {
    if (!wt_buf_append_str(out,
                           "<span class=\"error mw-ext-cite-error\" lang=\"en\" "
                           "dir=\"ltr\">Cite error: "))
        return 0;
    for (const char *m = k_messages[static_cast<size_t>(error)]; *m != '\0'; ++m) {
        int ok = 1;
        if (*m == '\1' || *m == '\2') {
            // The digit picks the value, not its place in the sentence. For list_missing_group
            // with first "g" and second "n", the message names "n" before "g".
            page_slice value = *m == '\1' ? first : second;
            // Values come from the page's source, so a '<' in one must show as text and not open a
            // tag.
            ok = wt_buf_append_html_escaped(out, src + value.offset, value.length);
        } else {
            // The message's own bytes pass through, so its code elements stay markup.
            ok = wt_buf_append_char(out, *m);
        }
        if (!ok) return 0;
    }
    return wt_buf_append_str(out, "</span>");
}
