# The page library called directly (page_host.c): the reference the tool's page options are
# compared with. The JavaScript suite builds the same file on its own (scripts/ci.d/70-js.sh).
add_executable(wtpage_host ${CMAKE_CURRENT_LIST_DIR}/page_host.c)
target_link_libraries(wtpage_host PRIVATE veltrane-wikitext-page)
wt_set_warnings(wtpage_host)
