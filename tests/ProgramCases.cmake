# For the test include files that add entries when ctest starts (tests/ListedCases.cmake,
# tests/ShuffledShards.cmake): the cases of a built test program.
#
# ge_list_program_cases(FILTER OUT) sets OUT to the "Suite.Case" names of PROGRAM's cases that
# the GoogleTest FILTER picks, from the cached listing LISTING (listed again when the program
# is newer than it or the filter is another), and OUT_listed to TRUE. A program that is missing
# or cannot list its cases is an entry, "ENTRY_PREFIX.listed", that fails and says so;
# OUT_listed is then FALSE.

function(ge_list_program_cases filter out)
  set(${out}_listed FALSE PARENT_SCOPE)
  if(NOT EXISTS "${PROGRAM}")
    ge_failing_listing_entry("${PROGRAM} is not built: build the tests first")
    return()
  endif()
  # The listing's first line names the filter it was made with: a suite added to the filter
  # changes no program, and an old listing would leave its cases out.
  set(head "# filter ${filter}")
  set(cached "")
  if(EXISTS "${LISTING}")
    file(STRINGS "${LISTING}" cached LIMIT_COUNT 1)
  endif()
  if(NOT cached STREQUAL head OR "${PROGRAM}" IS_NEWER_THAN "${LISTING}")
    execute_process(COMMAND "${PROGRAM}" --gtest_list_tests "--gtest_filter=${filter}"
                    OUTPUT_VARIABLE listing RESULT_VARIABLE status ERROR_VARIABLE errors)
    if(NOT status EQUAL 0)
      ge_failing_listing_entry("${PROGRAM} could not list its cases (${status}): ${errors}")
      return()
    endif()
    file(WRITE "${LISTING}" "${head}\n${listing}")
  endif()
  file(STRINGS "${LISTING}" lines)
  # "Suite." on a line of its own, then its cases indented, each perhaps with "  # GetParam() = ...".
  set(suite "")
  set(cases "")
  foreach(line IN LISTS lines)
    if(line MATCHES "^([^ #][^ ]*\\.)")
      set(suite "${CMAKE_MATCH_1}")
    elseif(line MATCHES "^  ([^ #]+)")
      list(APPEND cases "${suite}${CMAKE_MATCH_1}")
    endif()
  endforeach()
  set(${out} "${cases}" PARENT_SCOPE)
  set(${out}_listed TRUE PARENT_SCOPE)
endfunction()

# An entry that fails with `why` as its output: what kept the entries of ENTRY_PREFIX from
# being added.
function(ge_failing_listing_entry why)
  add_test("${ENTRY_PREFIX}.listed" "${CMAKE_COMMAND}" -E echo "${why}")
  set_tests_properties("${ENTRY_PREFIX}.listed" PROPERTIES WILL_FAIL TRUE)
endfunction()
