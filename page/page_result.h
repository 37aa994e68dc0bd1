// page_result.h - one heap block per result: the wtpage_result header, the body, then the
// metadata, so wtpage_free is a single free and a failure leaves nothing behind (internal).
#pragma once

#include "wt_page_contract.h"
#include "wtpage.h"

// The body is written straight into the block after the header; finish_result appends the
// metadata and hands the block over.
struct result_builder {
    wt_buf block;
};

// 1 when the block and its header could be had.
int begin_result(result_builder *builder, uint64_t size_hint);
// Where the body starts; the body is block.length - body_offset bytes long until finish_result.
constexpr uint64_t k_result_body_offset = (sizeof(wtpage_result) + 15) / 16 * 16;
// Ends the body, appends the metadata and the templates' JSON (either may be empty) and returns
// the result, or null when memory ran out (the block is then released).
wtpage_result *finish_result(result_builder *builder, const char *metadata,
                             uint64_t metadata_length, const char *templates,
                             uint64_t templates_length);
// Releases an unfinished result.
void abandon_result(result_builder *builder);

// Fills `error` (when not null) with a code and message.
void set_error(wtpage_error *error, int code, const char *message);
