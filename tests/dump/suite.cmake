# wtcore --dump, black box: XML export dumps through dump_test.py. Like the tool's suite, it asks
# what will be built, as tests/ comes first.
if(NOT WTCORE_BUILD_TOOLS OR NOT EXISTS ${CMAKE_SOURCE_DIR}/tools/wtcore/CMakeLists.txt)
  return()
endif()
wt_add_python_cases(SCRIPT ${CMAKE_CURRENT_LIST_DIR}/dump_test.py PREFIX dump LABELS tool dump
  ENVIRONMENT WTCORE_TOOL=$<TARGET_FILE:wtcore> WT_CORPUS_DIR=${WT_REAL_ARTICLES_DIR})

# White box: the byte carrier, the page names and the JSON strings, compiled from the tool's sources.
find_package(EXPAT QUIET)
if(EXPAT_FOUND)
  add_executable(wtcore_dump_units_test ${CMAKE_CURRENT_LIST_DIR}/dump_units_test.cpp
    ${CMAKE_SOURCE_DIR}/dump/dump_reader.cpp ${CMAKE_SOURCE_DIR}/dump/dump_names.cpp
    ${CMAKE_SOURCE_DIR}/dump/json_string.cpp ${CMAKE_SOURCE_DIR}/src/wt_buffer.cpp)
  target_include_directories(wtcore_dump_units_test PRIVATE ${CMAKE_SOURCE_DIR}/dump ${CMAKE_SOURCE_DIR}/src)
  target_link_libraries(wtcore_dump_units_test PRIVATE EXPAT::EXPAT GTest::gtest_main)
  wt_set_warnings(wtcore_dump_units_test)
  gtest_discover_tests(wtcore_dump_units_test DISCOVERY_TIMEOUT 60 PROPERTIES LABELS dump)
endif()
