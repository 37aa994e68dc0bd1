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

# The page library's units with the same seam: complete result or WTPAGE_ERROR_MEMORY.
if(WTCORE_ALLOC_FAULTS)
  add_executable(wtpage_alloc_fault_tests ${CMAKE_CURRENT_LIST_DIR}/page_alloc_faults_test.cpp)
  target_link_libraries(wtpage_alloc_fault_tests PRIVATE wtpage_internal GTest::gtest_main)
  target_compile_definitions(wtpage_alloc_fault_tests PRIVATE WT_ALLOC_FAULTS=1)
  wt_set_warnings(wtpage_alloc_fault_tests)
  gtest_discover_tests(wtpage_alloc_fault_tests
    TEST_PREFIX "alloc."
    PROPERTIES LABELS alloc-faults
    DISCOVERY_TIMEOUT 60)
endif()
