# The wtcore tool, black box: every option and error, through tool_test.py.
# tests/ is read before tools/, so the target is not there yet: ask what will be built.
if(NOT WTCORE_BUILD_TOOLS OR NOT EXISTS ${CMAKE_SOURCE_DIR}/tools/wtcore/CMakeLists.txt)
  return()
endif()
set(WT_TOOL_ENV
  WTCORE_TOOL=$<TARGET_FILE:wtcore>
  WTCORE_VERSION=${PROJECT_VERSION}
  WTCORE_MAN_PAGE=${CMAKE_SOURCE_DIR}/tools/wtcore/wtcore.1
  WTPAGE_HOST=$<TARGET_FILE:wtpage_host>
  WTPAGE_VERSION=${WTPAGE_VERSION}
  WT_ARTICLES_DIR=${WT_ARTICLES_DIR})
if(EXISTS ${CMAKE_SOURCE_DIR}/examples/convert.c)  # target wtcore_example_convert
  list(APPEND WT_TOOL_ENV WTCORE_CONVERT=$<TARGET_FILE:wtcore_example_convert>)
endif()
wt_add_python_cases(SCRIPT ${CMAKE_CURRENT_LIST_DIR}/tool_test.py PREFIX tool LABELS tool
  ENVIRONMENT ${WT_TOOL_ENV})

# White box: template names, redirects and the folder source, compiled from the tool's sources.
find_package(EXPAT QUIET)
find_package(BZip2 QUIET)
find_package(ZLIB QUIET)
find_package(SQLite3 QUIET)
if(EXPAT_FOUND AND BZIP2_FOUND AND ZLIB_FOUND AND SQLite3_FOUND)
  set(WT_TOOL_SRC ${CMAKE_SOURCE_DIR}/dump)
  add_executable(wtcore_template_names_test ${CMAKE_CURRENT_LIST_DIR}/template_names_test.cpp
    ${WT_TOOL_SRC}/template_names.cpp ${WT_TOOL_SRC}/template_store.cpp
    ${WT_TOOL_SRC}/template_dir.cpp ${WT_TOOL_SRC}/template_sqlite.cpp
    ${WT_TOOL_SRC}/dump_reader.cpp ${WT_TOOL_SRC}/dump_source.cpp ${WT_TOOL_SRC}/dump_names.cpp
    ${WT_TOOL_SRC}/io.cpp ${WT_TOOL_SRC}/utf8.cpp)
  target_include_directories(wtcore_template_names_test PRIVATE ${WT_TOOL_SRC} ${CMAKE_SOURCE_DIR}/src)
  target_compile_definitions(wtcore_template_names_test PRIVATE _GNU_SOURCE)
  target_link_libraries(wtcore_template_names_test PRIVATE EXPAT::EXPAT BZip2::BZip2 ZLIB::ZLIB
    SQLite::SQLite3 Threads::Threads GTest::gtest_main)
  wt_set_warnings(wtcore_template_names_test)
  gtest_discover_tests(wtcore_template_names_test DISCOVERY_TIMEOUT 60 PROPERTIES LABELS tool)
endif()
