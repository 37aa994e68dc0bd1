# The shared object's boundary as the dynamic linker sees it: symbols, soname, dependencies.
add_test(NAME wtcore_exports
  COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/check_exports.sh $<TARGET_FILE:veltrane-wikitext-core> "${WTCORE_SANITIZE}")
