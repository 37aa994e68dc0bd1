# Allocation-failure suite: only in a build whose internal units carry the failure seam
# (-DWTCORE_ALLOC_FAULTS=ON). scripts/ci.d/30-alloc-faults.sh builds and runs it under ASan + UBSan.
if(WTCORE_ALLOC_FAULTS)
  add_executable(wtcore_alloc_fault_tests ${CMAKE_CURRENT_LIST_DIR}/alloc_faults_test.cpp)
  target_link_libraries(wtcore_alloc_fault_tests PRIVATE wtcore_internal GTest::gtest_main)
  # The seam's counters are declared only under this macro.
  target_compile_definitions(wtcore_alloc_fault_tests PRIVATE
    WT_ALLOC_FAULTS=1
    WT_ARTICLES_DIR="${WT_ARTICLES_DIR}")
  wt_set_warnings(wtcore_alloc_fault_tests)
  gtest_discover_tests(wtcore_alloc_fault_tests
    TEST_PREFIX "alloc."
    PROPERTIES LABELS alloc-faults
    DISCOVERY_TIMEOUT 60)
endif()

# A copy of an object library's units compiled with the seam, as that library compiles them.
function(wt_add_seam_copy name objects)
  get_target_property(sources ${objects} SOURCES)
  get_target_property(dir ${objects} SOURCE_DIR)
  list(TRANSFORM sources PREPEND ${dir}/ REGEX "^[^/]")
  add_library(${name} OBJECT ${sources})
  foreach(property INCLUDE_DIRECTORIES COMPILE_DEFINITIONS COMPILE_OPTIONS)
    set_property(TARGET ${name} PROPERTY ${property} $<TARGET_PROPERTY:${objects},${property}>)
  endforeach()
  target_compile_definitions(${name} PRIVATE WT_ALLOC_FAULTS=1)
endfunction()

# The page library's units with the seam: complete result or WTPAGE_ERROR_MEMORY. Its sweep takes
# well under a second, so every build runs it: where the build's own units lack the seam, on a
# copy of them compiled with it.
add_executable(wtpage_alloc_fault_tests ${CMAKE_CURRENT_LIST_DIR}/page_alloc_faults_test.cpp)
if(WTCORE_ALLOC_FAULTS)
  target_link_libraries(wtpage_alloc_fault_tests PRIVATE wtpage_internal GTest::gtest_main)
  set(wt_page_sweep_labels alloc-faults)
else()
  wt_add_seam_copy(wtcore_seam_workers wtcore_workers)
  wt_add_seam_copy(wtpage_seam_objects wtpage_objects)
  target_sources(wtpage_alloc_fault_tests PRIVATE $<TARGET_OBJECTS:wtpage_seam_objects>
    $<TARGET_OBJECTS:wtcore_seam_workers>)
  target_include_directories(wtpage_alloc_fault_tests PRIVATE
    $<TARGET_PROPERTY:wtpage_objects,INCLUDE_DIRECTORIES> ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(wtpage_alloc_fault_tests PRIVATE GTest::gtest_main)
  set(wt_page_sweep_labels "")
endif()
target_compile_definitions(wtpage_alloc_fault_tests PRIVATE WT_ALLOC_FAULTS=1)
wt_set_warnings(wtpage_alloc_fault_tests)
gtest_discover_tests(wtpage_alloc_fault_tests
  TEST_PREFIX "alloc."
  PROPERTIES LABELS "${wt_page_sweep_labels}"
  DISCOVERY_TIMEOUT 60)
