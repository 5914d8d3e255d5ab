# Run by ctest before it runs anything (a test include file, as tests/ListedCases.cmake is):
# lists every case of PROGRAM, deals them at random into SHARDS groups and adds one entry a
# group, "ENTRY_PREFIX.K" (K from 1), which runs its group in one process in an order shuffled
# afresh. The groups are dealt afresh each time ctest starts, so over the runs every two cases
# meet in one process, in either order, as in a run of the whole program; the groups run side
# by side. An entry's output names its cases (GoogleTest's filter note) and its order's seed,
# enough to run it again as it ran. A program that is missing or cannot list its cases is an
# entry that fails and says so.
#
# Variables: PROGRAM, LISTING (the cached listing), ENVIRONMENT, NO_SKIP (the pattern that
# fails an entry), ENTRY_PREFIX, SHARDS, SCRATCH (a folder: each group's scratch folders,
# GE_TEST_TMP, go into a folder of its own in it, as the same case may run at the same time in
# its suite's entry, whose scratch folder has the case's name).

include("${CMAKE_CURRENT_LIST_DIR}/ProgramCases.cmake")
ge_list_program_cases("*" cases)
if(NOT cases_listed)
  return()
endif()
list(LENGTH cases left)
if(left LESS SHARDS)
  ge_failing_listing_entry("${PROGRAM} lists ${left} cases, fewer than the ${SHARDS} groups it is dealt into")
  return()
endif()

# Dealt one at a time, each drawn at random from those left (string(RANDOM) is seeded afresh
# in every ctest process).
set(dealt 0)
while(left GREATER 0)
  string(RANDOM LENGTH 6 ALPHABET 123456789 draw)
  math(EXPR pick "${draw} % ${left}")
  list(GET cases ${pick} case)
  list(REMOVE_AT cases ${pick})
  math(EXPR shard "${dealt} % ${SHARDS} + 1")
  list(APPEND group_${shard} "${case}")
  math(EXPR dealt "${dealt} + 1")
  math(EXPR left "${left} - 1")
endwhile()

foreach(shard RANGE 1 ${SHARDS})
  string(REPLACE ";" ":" filter "${group_${shard}}")
  add_test("${ENTRY_PREFIX}.${shard}" "${PROGRAM}" --gtest_shuffle "--gtest_filter=${filter}")
  # Started first, as the listed cases are: on a fresh build ctest knows no times yet.
  set_tests_properties("${ENTRY_PREFIX}.${shard}" PROPERTIES
                       ENVIRONMENT "${ENVIRONMENT};GE_TEST_TMP=${SCRATCH}/${ENTRY_PREFIX}.${shard}" COST 10
                       FAIL_REGULAR_EXPRESSION "${NO_SKIP}")
endforeach()
