# Run by ctest before it runs anything (a test include file, see ge_add_listed_cases in
# tests/CMakeLists.txt): lists the cases of PROGRAM that FILTER picks and adds one entry a case.
# A skip fails the entry like any other, which GoogleTest's own discovery cannot give (its skip
# pattern cannot be taken back). A program that is missing or cannot list its cases is an
# entry that fails and says so.
#
# Variables: PROGRAM, FILTER, LISTING (the cached listing), ENVIRONMENT, NO_SKIP (the pattern
# that fails an entry), NOT_RUN (the pattern of a case this machine cannot run), ENTRY_PREFIX
# (an entry for a failure of the listing itself).

include("${CMAKE_CURRENT_LIST_DIR}/ProgramCases.cmake")
ge_list_program_cases("${FILTER}" cases)
if(NOT cases_listed)
  return()
endif()
foreach(name IN LISTS cases)
  add_test("${name}" "${PROGRAM}" "--gtest_filter=${name}")
  set_tests_properties("${name}" PROPERTIES ENVIRONMENT "${ENVIRONMENT}" COST 10
                       FAIL_REGULAR_EXPRESSION "${NO_SKIP}" SKIP_REGULAR_EXPRESSION "${NOT_RUN}")
endforeach()
if(NOT cases)
  ge_failing_listing_entry("${PROGRAM} lists no case for ${FILTER}")
endif()
