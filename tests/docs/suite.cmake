# The README's code against the repository's: the host it shows is examples/hello.c and prints what
# the README says.
add_test(NAME docs.readme_host
  COMMAND /usr/bin/python3 ${CMAKE_CURRENT_LIST_DIR}/docs_test.py ${CMAKE_SOURCE_DIR}/README.md
    $<TARGET_FILE:wtcore_example_hello>)
