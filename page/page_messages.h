// page_messages.h - the wiki's interface messages ({{int:key}}, {{MediaWiki:Key}}): a message is
// the host's MediaWiki:Key page when its template lookup has one, else the built-in English text
// (page_messages_en.inc) (internal).
#pragma once

#include "wt_page_contract.h"

// The title of the page that overrides message `key` ("MediaWiki:Key": '_' as a space, the first
// letter upper-case) into out[0, capacity); 0 when it cannot be one.
uint64_t message_page_title(const char *key, uint64_t n, char *out, uint64_t capacity);

// The built-in text of message `key` (first letter any case, ' ' as '_'); false when none.
bool default_message(const char *key, uint64_t n, const char **text, uint64_t *length);

struct message_argument {
    const char *p;
    uint64_t n;
};
// Appends a message's text with $1, $2, … replaced by its arguments; a number it is not given
// stays as written, as the wiki leaves it.
int append_message_text(const char *text, uint64_t n, const message_argument *args, uint64_t count,
                        wt_buf *out);

// Appends what a message the wiki does not know shows: "⧼key⧽", the key HTML-escaped.
int append_missing_message(const char *key, uint64_t n, wt_buf *out);
