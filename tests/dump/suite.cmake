# wtcore --dump, black box: XML export dumps through dump_test.py (Python's standard library only),
# one CTest per case. Like the tool's suite, it asks what will be built, as tests/ comes first.
if(NOT WTCORE_BUILD_TOOLS OR NOT EXISTS ${CMAKE_SOURCE_DIR}/tools/wtcore/CMakeLists.txt)
  return()
endif()
set(WT_DUMP_TEST ${CMAKE_CURRENT_LIST_DIR}/dump_test.py)
if(NOT EXISTS /usr/bin/python3)
  message(WARNING "/usr/bin/python3 not found: the dump tests are not registered")
  return()
endif()
execute_process(COMMAND /usr/bin/python3 ${WT_DUMP_TEST} --list
  OUTPUT_VARIABLE WT_DUMP_CASES OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE WT_DUMP_LIST_RESULT)
if(NOT WT_DUMP_LIST_RESULT EQUAL 0)
  message(FATAL_ERROR "cannot list the cases of ${WT_DUMP_TEST}")
endif()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${WT_DUMP_TEST})
foreach(case ${WT_DUMP_CASES})
  string(REGEX REPLACE "^test_" "" name ${case})
  add_test(NAME dump.${name} COMMAND /usr/bin/python3 ${WT_DUMP_TEST} ${case})
  set_tests_properties(dump.${name} PROPERTIES
    ENVIRONMENT "WTCORE_TOOL=$<TARGET_FILE:wtcore>;WT_CORPUS_DIR=${WT_REAL_ARTICLES_DIR}"
    SKIP_REGULAR_EXPRESSION "OK \\(skipped="
    LABELS "tool;dump"
    TIMEOUT 300)
endforeach()

# White box: the byte carrier and the page names, compiled from the tool's sources.
find_package(EXPAT QUIET)
if(EXPAT_FOUND)
  add_executable(wtcore_dump_units_test ${CMAKE_CURRENT_LIST_DIR}/dump_units_test.cpp
    ${CMAKE_SOURCE_DIR}/tools/wtcore/dump_reader.cpp ${CMAKE_SOURCE_DIR}/tools/wtcore/dump_names.cpp)
  target_include_directories(wtcore_dump_units_test PRIVATE ${CMAKE_SOURCE_DIR}/tools/wtcore)
  target_link_libraries(wtcore_dump_units_test PRIVATE EXPAT::EXPAT GTest::gtest_main)
  wt_set_warnings(wtcore_dump_units_test)
  gtest_discover_tests(wtcore_dump_units_test DISCOVERY_TIMEOUT 60 PROPERTIES LABELS dump)
endif()
