# The dump library's template sources for single pages (wtdump_templates_*), as a host renders
# through them: every kind of source, its errors, and many threads on one source.
if(NOT TARGET veltrane-wikitext-dump)
  return()
endif()
find_package(SQLite3 REQUIRED)
add_executable(wtdump_templates_tests ${CMAKE_CURRENT_LIST_DIR}/template_store_test.cpp)
target_link_libraries(wtdump_templates_tests PRIVATE veltrane-wikitext-dump veltrane-wikitext-page
  SQLite::SQLite3 GTest::gtest_main Threads::Threads)
wt_set_warnings(wtdump_templates_tests)
gtest_discover_tests(wtdump_templates_tests DISCOVERY_TIMEOUT 60 PROPERTIES LABELS dump)
