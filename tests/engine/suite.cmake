# The engine comparison's own logic (normalisation, the parser tests' reasons and fetch, the corpus
# report's counts), without the engine or the network; the comparisons themselves are the CI
# suites 65-engine.sh and 67-parser-tests.sh.
wt_add_python_cases(SCRIPT ${CMAKE_CURRENT_LIST_DIR}/harness_test.py PREFIX engine_harness
  LABELS engine)
