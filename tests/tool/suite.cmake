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
