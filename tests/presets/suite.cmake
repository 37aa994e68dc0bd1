# The main job's preset: no test packages needed, nothing but the libraries, the tool and the
# examples built.
add_test(NAME presets.main_job
  COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/main_job.sh ${CMAKE_COMMAND} ${CMAKE_SOURCE_DIR})
set_tests_properties(presets.main_job PROPERTIES TIMEOUT 120)
