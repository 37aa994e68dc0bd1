# White-box tests of the page library's units, through their internal headers; the real articles
# scripts/articles.sh finds, when there are some, feed the template value cases.
file(GLOB WT_PAGE_UNIT_TEST_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*_test.cpp)
add_executable(wtpage_unit_tests ${WT_PAGE_UNIT_TEST_SOURCES})
target_link_libraries(wtpage_unit_tests PRIVATE wtpage_internal GTest::gtest_main)
target_compile_definitions(wtpage_unit_tests PRIVATE WT_CORPUS_DIR="${WT_REAL_ARTICLES_DIR}")
wt_set_warnings(wtpage_unit_tests)
gtest_discover_tests(wtpage_unit_tests TEST_PREFIX "page_units." DISCOVERY_TIMEOUT 60)
