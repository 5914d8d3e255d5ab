# Run by ctest before it runs anything (a test include file, see ge_add_listed_cases in
# tests/CMakeLists.txt): lists the cases of PROGRAM that FILTER picks and adds one entry a case.
# A skip fails the entry like any other, which GoogleTest's own discovery cannot give (its skip
# pattern cannot be taken back). A program that is missing or cannot list its cases is an
# entry that fails and says so.
#
# Variables: PROGRAM, FILTER, LISTING (the cached listing), ENVIRONMENT, NO_SKIP (the pattern
# that fails an entry), ENTRY_PREFIX (an entry for a failure of the listing itself).

if(NOT EXISTS "${PROGRAM}")
  add_test("${ENTRY_PREFIX}.listed" "${CMAKE_COMMAND}" -E echo
           "${PROGRAM} is not built: build the tests first")
  set_tests_properties("${ENTRY_PREFIX}.listed" PROPERTIES WILL_FAIL TRUE)
  return()
endif()

if(NOT EXISTS "${LISTING}" OR "${PROGRAM}" IS_NEWER_THAN "${LISTING}")
  execute_process(COMMAND "${PROGRAM}" --gtest_list_tests "--gtest_filter=${FILTER}"
                  OUTPUT_VARIABLE listing RESULT_VARIABLE status ERROR_VARIABLE errors)
  if(NOT status EQUAL 0)
    add_test("${ENTRY_PREFIX}.listed" "${CMAKE_COMMAND}" -E echo
             "${PROGRAM} could not list its cases (${status}): ${errors}")
    set_tests_properties("${ENTRY_PREFIX}.listed" PROPERTIES WILL_FAIL TRUE)
    return()
  endif()
  file(WRITE "${LISTING}" "${listing}")
endif()
file(STRINGS "${LISTING}" lines)

# "Suite." on a line of its own, then its cases indented, each perhaps with "  # GetParam() = ...".
set(suite "")
set(found FALSE)
foreach(line IN LISTS lines)
  if(line MATCHES "^([^ #][^ ]*\\.)")
    set(suite "${CMAKE_MATCH_1}")
  elseif(line MATCHES "^  ([^ #]+)")
    set(name "${suite}${CMAKE_MATCH_1}")
    add_test("${name}" "${PROGRAM}" "--gtest_filter=${name}")
    set_tests_properties("${name}" PROPERTIES ENVIRONMENT "${ENVIRONMENT}" COST 10
                         FAIL_REGULAR_EXPRESSION "${NO_SKIP}")
    set(found TRUE)
  endif()
endforeach()
if(NOT found)
  add_test("${ENTRY_PREFIX}.listed" "${CMAKE_COMMAND}" -E echo "${PROGRAM} lists no case for ${FILTER}")
  set_tests_properties("${ENTRY_PREFIX}.listed" PROPERTIES WILL_FAIL TRUE)
endif()
