// page_existence.h - links to pages as the host's knowledge of its pages makes them: a page that
// exists, a missing one ("red link", to its edit address) or the page itself (internal).
#pragma once

#include "page_state.h"

// A missing file is a "Media:" link's whose file the host lacks: it leads to the upload page.
enum class page_link_kind : uint8_t { known, missing, missing_file, self };

// What a link to `canonical` (append_canonical_target's form, fragment and all) is. Without the
// options' page_exists every page is known. `scratch` holds the title the host is asked about;
// memory running out there leaves it failed (and the answer known).
page_link_kind page_link_kind_of(const page_config *config, const char *canonical, uint64_t length,
                                 wt_buf *scratch);

// Appends the opening tag of a link to `canonical` of that kind: <a href title> for a known
// page, <a href class="new" title="… (page does not exist)"> for a missing one, the upload page
// for a missing file, and <a class="mw-selflink selflink"> for the page itself.
int append_page_link_open(wt_buf *out, const page_config *config, const char *canonical,
                          uint64_t length, page_link_kind kind);

// Appends the address of the wiki's script with its title parameter ("/index.php?title=", on
// link_base's host when link_base is a URL), as the edit address gives it: what an address with a
// query takes ({{localurl:Page|action=edit}}). 0 when the edit address is no such script's, -1
// when memory ran out.
int append_script_address(wt_buf *out, const page_config *config);

// The length of link_base's scheme and host when it is a URL ("https://example.org"), else 0.
uint64_t link_base_origin(const page_config *config);
