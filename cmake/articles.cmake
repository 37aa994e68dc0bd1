# The documents the tests and benchmarks run on, as WT_ARTICLES_DIR. Real articles make them
# stronger but are optional: scripts/articles.sh picks WT_CORPUS_DIR when it holds any, else the
# repository's own documents, and says which.
set(WT_CORPUS_DIR "$ENV{WT_CORPUS_DIR}" CACHE PATH
    "Folder of real articles (*.wiki) for the end-to-end tests; empty looks beside the checkout")
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env WT_CORPUS_DIR=${WT_CORPUS_DIR} bash ${CMAKE_SOURCE_DIR}/scripts/articles.sh tests
  OUTPUT_VARIABLE WT_ARTICLES_DIR OUTPUT_STRIP_TRAILING_WHITESPACE
  ERROR_VARIABLE WT_ARTICLES_NOTE ERROR_STRIP_TRAILING_WHITESPACE
  COMMAND_ERROR_IS_FATAL ANY)
message(STATUS "${WT_ARTICLES_NOTE}")
# The real articles alone (empty when there are none), for suites that generate pages instead.
set(WT_REAL_ARTICLES_DIR "")
if(NOT WT_ARTICLES_DIR STREQUAL "${CMAKE_SOURCE_DIR}/fuzz/seeds")
  set(WT_REAL_ARTICLES_DIR "${WT_ARTICLES_DIR}")
endif()
