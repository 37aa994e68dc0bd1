# The wtcore tool, black box: every option and error, through tool_test.py (Python's standard
# library only). One CTest per case, so a failure names what broke.
# tests/ is read before tools/, so the target is not there yet: ask what will be built.
if(NOT WTCORE_BUILD_TOOLS OR NOT EXISTS ${CMAKE_SOURCE_DIR}/tools/wtcore/CMakeLists.txt)
  return()
endif()
set(WT_TOOL_TEST ${CMAKE_CURRENT_LIST_DIR}/tool_test.py)
if(NOT EXISTS /usr/bin/python3)
  message(WARNING "/usr/bin/python3 not found: the wtcore tool tests are not registered")
  return()
endif()
execute_process(COMMAND /usr/bin/python3 ${WT_TOOL_TEST} --list
  OUTPUT_VARIABLE WT_TOOL_CASES OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE WT_TOOL_LIST_RESULT)
if(NOT WT_TOOL_LIST_RESULT EQUAL 0)
  message(FATAL_ERROR "cannot list the cases of ${WT_TOOL_TEST}")
endif()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${WT_TOOL_TEST})

# The page library called directly: what the tool's page options must pass on untouched.
add_executable(wtcore_page_render ${CMAKE_CURRENT_LIST_DIR}/page_render.c)
target_link_libraries(wtcore_page_render PRIVATE veltrane-wikitext-page)
wt_set_warnings(wtcore_page_render)

set(WT_TOOL_ENV
  WTCORE_TOOL=$<TARGET_FILE:wtcore>
  WTCORE_VERSION=${PROJECT_VERSION}
  WTCORE_MAN_PAGE=${CMAKE_SOURCE_DIR}/tools/wtcore/wtcore.1
  WTPAGE_RENDER=$<TARGET_FILE:wtcore_page_render>
  WTPAGE_VERSION=${WTPAGE_VERSION}
  WT_ARTICLES_DIR=${WT_ARTICLES_DIR})
if(EXISTS ${CMAKE_SOURCE_DIR}/examples/convert.c)  # target wtcore_example_convert
  list(APPEND WT_TOOL_ENV WTCORE_CONVERT=$<TARGET_FILE:wtcore_example_convert>)
endif()
foreach(case ${WT_TOOL_CASES})
  string(REGEX REPLACE "^test_" "" name ${case})
  add_test(NAME tool.${name} COMMAND /usr/bin/python3 ${WT_TOOL_TEST} ${case})
  set_tests_properties(tool.${name} PROPERTIES
    ENVIRONMENT "${WT_TOOL_ENV}"
    SKIP_REGULAR_EXPRESSION "OK \\(skipped="
    LABELS tool
    TIMEOUT 300)
endforeach()
