# Run by CTest before the tests: lists a test program's GoogleTest suites and writes one CTest test
# per suite into TESTS_FILE. Called with BINARY, TARGET, WORKDIR, ENVIRONMENT and TESTS_FILE set;
# sets SUITE_TESTS to the file to include.
#
# A sanitized test program spends about a second of CPU starting and ending (the loader's
# relocations, the sanitizers' globals, the leak scan); one start per suite rather than per test
# case cuts the run's time by more than a third, and a suite's cases still run in the order
# written, each checked by the same assertions.

# Each case keeps the time it had as a test of its own; a hung one still ends the run.
set(one_case_timeout 300)

execute_process(COMMAND "${BINARY}" --gtest_list_tests
                WORKING_DIRECTORY "${WORKDIR}"
                TIMEOUT 120
                OUTPUT_VARIABLE listing
                ERROR_VARIABLE listing_errors
                RESULT_VARIABLE listed)

set(out "")
if(NOT listed EQUAL 0)
  # The program cannot even list its tests: run it whole, so the failure shows in the run.
  string(APPEND out "add_test([==[${TARGET}]==] [==[${BINARY}]==])\n"
                    "set_tests_properties([==[${TARGET}]==] PROPERTIES WORKING_DIRECTORY [==[${WORKDIR}]==]"
                    " ENVIRONMENT [==[${ENVIRONMENT}]==] TIMEOUT ${one_case_timeout})\n")
else()
  string(REPLACE ";" "\\;" listing "${listing}")
  string(REPLACE "\n" ";" lines "${listing}")
  set(suite "")
  set(suites "")
  foreach(line IN LISTS lines)
    if(line MATCHES "^([^ #][^ ]*)\\.( *#.*)?$")
      set(suite "${CMAKE_MATCH_1}")
      list(APPEND suites "${suite}")
      set(count_${suite} 0)
    elseif(suite AND line MATCHES "^  ([^ #][^ ]*)" AND NOT CMAKE_MATCH_1 MATCHES "^DISABLED_")
      math(EXPR count_${suite} "${count_${suite}} + 1")
    endif()
  endforeach()
  foreach(suite IN LISTS suites)
    if(count_${suite} EQUAL 0)
      continue()
    endif()
    set(name "${TARGET}.${suite}")
    math(EXPR timeout "${one_case_timeout} * ${count_${suite}}")
    # Not brief: when a suite runs past its time, the last case started is the one that hung.
    string(APPEND out "add_test([==[${name}]==] [==[${BINARY}]==] [==[--gtest_filter=${suite}.*]==])\n"
                      "set_tests_properties([==[${name}]==] PROPERTIES WORKING_DIRECTORY [==[${WORKDIR}]==]"
                      " ENVIRONMENT [==[${ENVIRONMENT}]==] TIMEOUT ${timeout})\n")
  endforeach()
endif()
if(listed EQUAL 0)
  set(SUITE_TESTS "${TESTS_FILE}")
else()
  # Kept apart, so the next run lists the program again.
  set(SUITE_TESTS "${TESTS_FILE}.unlisted")
endif()
file(WRITE "${SUITE_TESTS}" "${out}")
