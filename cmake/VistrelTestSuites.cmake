# Included by ctest (through TEST_INCLUDE_FILES) for one GoogleTest program: adds one test per test
# suite, which runs the suite's cases in one process. Starting an instrumented program costs about
# a second (loading a hundred and fifty libraries, registering the sanitizers' globals, the leak
# scan at exit), more than most cases take, so a process per case spent most of a test run
# starting programs.
#
# Expects: vistrel_binary (the program), vistrel_name (its target), vistrel_dir (working folder),
# vistrel_timeout (seconds per case). Sets <vistrel_name>_TESTS to the tests it adds.
# With the environment variable VISTREL_GTEST_XML set to a folder, each suite writes its report
# there as <target>.<suite>.xml, from which the test command counts the cases.

set(_suites_list "${vistrel_binary}.suites")
set(${vistrel_name}_TESTS "")
if(NOT EXISTS "${vistrel_binary}")
  # Not built: a test that fails rather than a program whose tests silently disappear.
  add_test("${vistrel_name}.not_built" "${vistrel_binary}")
  set(${vistrel_name}_TESTS "${vistrel_name}.not_built")
  return()
endif()

if(NOT EXISTS "${_suites_list}" OR "${vistrel_binary}" IS_NEWER_THAN "${_suites_list}")
  execute_process(COMMAND "${vistrel_binary}" --gtest_list_tests
                  WORKING_DIRECTORY "${vistrel_dir}"
                  OUTPUT_VARIABLE _listing ERROR_VARIABLE _errors RESULT_VARIABLE _status TIMEOUT 120)
  if(NOT _status EQUAL 0)
    message(WARNING "${vistrel_binary} did not list its tests (${_status}): ${_errors}")
    # Its failure shows as a test of its own.
    add_test("${vistrel_name}.list" "${vistrel_binary}" --gtest_list_tests)
    set(${vistrel_name}_TESTS "${vistrel_name}.list")
    return()
  endif()
  # "Suite." lines (parameterised ones followed by a "# TypeParam" comment), then indented cases.
  string(REPLACE ";" "\\;" _listing "${_listing}")
  string(REPLACE "\n" ";" _lines "${_listing}")
  set(_suites "")
  set(_suite "")
  foreach(_line IN LISTS _lines)
    if(_line MATCHES "^([^ #][^ ]*)\\.( |$)")
      set(_suite "${CMAKE_MATCH_1}")
      set(_count_${_suite} 0)
    elseif(_suite AND _line MATCHES "^  ([^ ]+)")
      # Disabled cases and suites do not run under a filter; a suite of only those adds nothing.
      if(NOT CMAKE_MATCH_1 MATCHES "^DISABLED_" AND NOT _suite MATCHES "(^|/)DISABLED_")
        if(_count_${_suite} EQUAL 0)
          list(APPEND _suites "${_suite}")
        endif()
        math(EXPR _count_${_suite} "${_count_${_suite}} + 1")
      endif()
    endif()
  endforeach()
  set(_cache "")
  foreach(_suite IN LISTS _suites)
    string(APPEND _cache "${_suite} ${_count_${_suite}}\n")
  endforeach()
  file(WRITE "${_suites_list}" "${_cache}")
endif()

file(STRINGS "${_suites_list}" _entries)
foreach(_entry IN LISTS _entries)
  if(NOT _entry MATCHES "^([^ ]+) ([0-9]+)$")
    continue()
  endif()
  set(_suite "${CMAKE_MATCH_1}")
  math(EXPR _timeout "${vistrel_timeout} * ${CMAKE_MATCH_2}")
  add_test("${_suite}" "${vistrel_binary}" "--gtest_filter=${_suite}.*")
  set_tests_properties("${_suite}" PROPERTIES WORKING_DIRECTORY "${vistrel_dir}" TIMEOUT ${_timeout})
  if(DEFINED ENV{VISTREL_GTEST_XML})
    string(REPLACE "/" "_" _file "${vistrel_name}.${_suite}")
    set_tests_properties("${_suite}" PROPERTIES ENVIRONMENT "GTEST_OUTPUT=xml:$ENV{VISTREL_GTEST_XML}/${_file}.xml")
  endif()
  list(APPEND ${vistrel_name}_TESTS "${_suite}")
endforeach()
