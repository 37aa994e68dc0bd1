# The shared object's boundary as the dynamic linker sees it: symbols, soname, dependencies.
add_test(NAME wtcore_exports
  COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/check_exports.sh $<TARGET_FILE:veltrane-wikitext-core> "${WTCORE_SANITIZE}")
# The page library: the wtpage_* functions of include/wtpage.h and nothing else, libc only.
add_test(NAME wtpage_exports
  COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/check_exports.sh $<TARGET_FILE:veltrane-wikitext-page>
    "${WTCORE_SANITIZE}" libveltrane-wikitext-page.so
    wtpage_core_headings_json wtpage_core_html wtpage_core_links_json wtpage_free
    wtpage_options_init wtpage_render wtpage_render_batch wtpage_version)
# The dump library: the wtdump_* functions of include/wtdump.h; besides libc it needs the page
# library, the Lua runner (with Lua, libm and libdl), SQLite for template stores, the XML parser,
# the decompressors and the C++ runtime.
if(TARGET veltrane-wikitext-dump)
  add_test(NAME wtdump_exports
    COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/check_exports.sh $<TARGET_FILE:veltrane-wikitext-dump>
      "${WTCORE_SANITIZE}" libveltrane-wikitext-dump.so wtdump_job_init wtdump_run wtdump_templates_close
      wtdump_templates_kind wtdump_templates_open wtdump_templates_render
      wtdump_templates_render_batch wtdump_version)
  set_tests_properties(wtdump_exports PROPERTIES ENVIRONMENT
    "WT_ALLOWED_NEEDED=libveltrane-wikitext-page.so libveltrane-wikitext-lua.so liblua5.1.so.* libdl.so.* libsqlite3.so.* libexpat.so.* libbz2.so.* libz.so.* libstdc++.so.* libm.so.* libgcc_s.so.* ld-linux*")
endif()
