# Helpers shared by every library, program and test folder.

# Warnings stop the build in the configurations developers and the test command build. A user's
# Release or MinSizeRel build only reports them: newer optimisers warn about code that is sound
# (GCC 12 at -O3 flags "text" + std::string with -Wrestrict inside the standard library).
set(VISTREL_WARNINGS -Wall -Wextra $<$<NOT:$<CONFIG:Release,MinSizeRel>>:-Werror> -Wno-missing-field-initializers)
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  # Checks the VTL_GUARDED_BY annotations of platform/foundation/ThreadAnnotations.h.
  list(APPEND VISTREL_WARNINGS -Wthread-safety)
endif()

# Adds each immediate child folder of DIR that has a CMakeLists.txt, in name order.
function(vistrel_add_subdirectories dir)
  file(GLOB children LIST_DIRECTORIES true RELATIVE ${CMAKE_SOURCE_DIR}/${dir} ${CMAKE_SOURCE_DIR}/${dir}/*)
  list(SORT children)
  foreach(child IN LISTS children)
    set(path ${CMAKE_SOURCE_DIR}/${dir}/${child})
    if(IS_DIRECTORY ${path} AND EXISTS ${path}/CMakeLists.txt AND NOT "${dir}/${child}" STREQUAL "src/platform"
       AND NOT "${dir}/${child}" STREQUAL "tests/fuzz" AND NOT "${dir}/${child}" STREQUAL "tests/support")
      add_subdirectory(${path})
    endif()
  endforeach()
endfunction()

# vistrel_library(NAME [QT] DEPS ...): a static library from every .cpp under the calling folder,
# except those in subfolders with a CMakeLists.txt of their own (libraries of their own, such as
# "recorder/format" inside "recorder"). Headers are included as "<folder-of-library>/Header.h"
# relative to src/ (e.g. "platform/foundation/Geometry.h").
function(vistrel_library name)
  cmake_parse_arguments(ARG "QT" "" "DEPS;PRIVATE_DEPS;EXCLUDE" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  file(GLOB_RECURSE nested CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*/CMakeLists.txt)
  foreach(lists IN LISTS nested)
    get_filename_component(folder ${lists} DIRECTORY)
    set(kept)
    foreach(source IN LISTS sources)
      string(FIND "${source}" "${folder}/" position)
      if(NOT position EQUAL 0)
        list(APPEND kept ${source})
      endif()
    endforeach()
    set(sources ${kept})
  endforeach()
  foreach(pattern IN LISTS ARG_EXCLUDE)
    list(FILTER sources EXCLUDE REGEX "${pattern}")
  endforeach()
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR}/src)
  # A library's sources share their heavy headers and the templates those instantiate: compiling
  # them sixteen to a unit does that work once per batch (the libraries of several units compile in
  # under three quarters of the time they took at eight to a unit).
  # Names at namespace scope of a source file, aliases included, must therefore be unique within
  # the library, also in anonymous namespaces.
  set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 16)
  target_compile_options(${name} PRIVATE ${VISTREL_WARNINGS} $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
  target_link_libraries(${name} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
  if(ARG_QT)
    set_target_properties(${name} PROPERTIES AUTOMOC ON)
  endif()
endfunction()

# vistrel_test(NAME [QT] [TIMEOUT seconds per case] [LABELS ...] DEPS ...): one GoogleTest binary from
# every .cpp in the calling folder, a ctest test per suite.
function(vistrel_test name)
  cmake_parse_arguments(ARG "QT" "TIMEOUT" "DEPS;LABELS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_executable(${name} ${sources})
  # Test files share their heavy headers (GoogleTest, the libraries under test): compiling them two
  # dozen to a unit parses those once per batch (half the compiler's time of six to a unit). Names at
  # namespace scope of a test file, fixtures and helpers in anonymous namespaces included, must
  # therefore be unique within its folder.
  set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 24)
  # A fixture in an anonymous namespace is sound in a unit of several files; GCC only warns
  # because the unit's files are included ones.
  target_compile_options(${name} PRIVATE ${VISTREL_WARNINGS}
                         $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
  # The code under test keeps the build's optimisation; the tests' own code is compiled for speed
  # of compiling (it is a third of the build), less so in the plain build, where header code the
  # tests instantiate should still meet an optimiser.
  if(VISTREL_SANITIZE)
    target_compile_options(${name} PRIVATE -O0)
  else()
    target_compile_options(${name} PRIVATE -O1)
  endif()
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests ${CMAKE_CURRENT_SOURCE_DIR})
  # Fixtures are found from here (__FILE__ is relative to the tree). The folder is compiled into one
  # small unit of its own (support/TestSourceDir.h): a definition on every unit would differ between
  # clone paths and keep the compiler cache from serving any of them.
  set(source_dir_unit ${CMAKE_CURRENT_BINARY_DIR}/${name}_source_dir.cpp)
  file(GENERATE OUTPUT ${source_dir_unit}
       CONTENT "extern const char vistrelTestSourceDir[];\nconst char vistrelTestSourceDir[] = \"${CMAKE_CURRENT_SOURCE_DIR}\";\n")
  target_sources(${name} PRIVATE ${source_dir_unit})
  set_source_files_properties(${source_dir_unit} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON GENERATED ON)
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} test_support GTest::gtest GTest::gmock GTest::gtest_main)
  if(ARG_QT)
    set_target_properties(${name} PROPERTIES AUTOMOC ON)
  endif()
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 120)
  endif()
  # The target stays, for the commands after this one that name it, but is neither built nor listed.
  if("gui" IN_LIST ARG_LABELS AND NOT VISTREL_GUI_TESTS)
    set_target_properties(${name} PROPERTIES EXCLUDE_FROM_ALL ON)
    return()
  endif()
  # One test per suite, listed when ctest starts (cmake/VistrelTestSuites.cmake).
  file(GENERATE OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/${name}_suites.cmake CONTENT
"set(vistrel_binary \"$<TARGET_FILE:${name}>\")
set(vistrel_name ${name})
set(vistrel_dir \"${CMAKE_CURRENT_BINARY_DIR}\")
set(vistrel_timeout ${ARG_TIMEOUT})
include(\"${CMAKE_SOURCE_DIR}/cmake/VistrelTestSuites.cmake\")
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${CMAKE_CURRENT_BINARY_DIR}/${name}_suites.cmake)
  # Labels go in a script run after discovery: a list passed through PROPERTIES loses all but its first item.
  set(labels unit ${ARG_LABELS})
  set(label_script ${CMAKE_CURRENT_BINARY_DIR}/${name}_labels.cmake)
  # Tests that play into or record from the one PulseAudio null sink would hear each other.
  set(properties "")
  if("audio" IN_LIST ARG_LABELS)
    set(properties " RESOURCE_LOCK pulseaudio")
  endif()
  # The end-to-end tests mostly wait on windows, sound and other processes, so the test command runs
  # twice as many tests as there are cores; every other test counts as two of them, so those that
  # keep a core busy never outnumber the cores.
  if(NOT "gui" IN_LIST ARG_LABELS)
    string(APPEND properties " PROCESSORS 2")
  endif()
  # A suite that keeps a core busy for minutes runs in the full tier only: it is labelled "full",
  # which the landing gate leaves out (tests/full-tier-suites.txt names them).
  set(full_tier_list ${CMAKE_SOURCE_DIR}/tests/full-tier-suites.txt)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${full_tier_list})
  file(STRINGS ${full_tier_list} full_tier REGEX "^[^#]")
  file(WRITE ${label_script} "if(${name}_TESTS)\n  set_tests_properties(\${${name}_TESTS} PROPERTIES LABELS \"${labels}\"${properties})\n"
       "  foreach(_suite IN ITEMS ${full_tier})\n    list(FIND ${name}_TESTS \"\${_suite}\" _at)\n"
       "    if(NOT _at EQUAL -1)\n      set_tests_properties(\${_suite} PROPERTIES LABELS \"${labels};full\")\n    endif()\n"
       "  endforeach()\nendif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${label_script})
endfunction()

# vistrel_test_definitions(TARGET PRIVATE NAME=VALUE ...): a test binary's definitions. A value that
# is a path (a tool's binary, a fixture folder) would differ between clone paths and, written on the
# command line, keep the compiler cache from serving every unit that uses it; it is compiled into a
# generated unit instead, and the macro names that unit's constant through a header included first.
function(vistrel_test_definitions target)
  set(plain "")
  set(declarations "")
  set(definitions "")
  foreach(item IN LISTS ARGN)
    if(item STREQUAL "PRIVATE")
      continue()
    endif()
    string(FIND "${item}" "=" split)
    if(split LESS 0)
      list(APPEND plain "${item}")
      continue()
    endif()
    string(SUBSTRING "${item}" 0 ${split} macro)
    math(EXPR start "${split} + 1")
    string(SUBSTRING "${item}" ${start} -1 value)
    string(REGEX REPLACE "^\"(.*)\"$" "\\1" value "${value}")
    if(NOT value MATCHES "/|\\$<")
      list(APPEND plain "${item}")
      continue()
    endif()
    set(constant "vistrelTestPath${macro}")
    string(APPEND declarations "extern const char ${constant}[];\n#define ${macro} ${constant}\n")
    string(APPEND definitions "extern const char ${constant}[];\nconst char ${constant}[] = \"${value}\";\n")
  endforeach()
  if(plain)
    target_compile_definitions(${target} PRIVATE ${plain})
  endif()
  if(declarations STREQUAL "")
    return()
  endif()
  get_property(count TARGET ${target} PROPERTY VISTREL_TEST_PATH_UNITS)
  if(NOT count)
    set(count 0)
  endif()
  math(EXPR count "${count} + 1")
  set_property(TARGET ${target} PROPERTY VISTREL_TEST_PATH_UNITS ${count})
  set(header ${CMAKE_CURRENT_BINARY_DIR}/${target}_paths_${count}.h)
  set(unit ${CMAKE_CURRENT_BINARY_DIR}/${target}_paths_${count}.cpp)
  file(GENERATE OUTPUT ${header} CONTENT "#pragma once\n${declarations}")
  file(GENERATE OUTPUT ${unit} CONTENT "${definitions}")
  target_sources(${target} PRIVATE ${unit})
  set_source_files_properties(${unit} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON GENERATED ON)
  # Named from the build folder, where the compiler runs, so the command line is alike at any clone path.
  file(RELATIVE_PATH relative_header ${CMAKE_BINARY_DIR} ${header})
  target_compile_options(${target} PRIVATE "SHELL:-include ${relative_header}")
endfunction()

# vistrel_program(NAME [QT] DEPS ...): an executable from every .cpp in the calling folder.
function(vistrel_program name)
  cmake_parse_arguments(ARG "QT" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_executable(${name} ${sources})
  target_compile_options(${name} PRIVATE ${VISTREL_WARNINGS})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
  if(ARG_QT)
    set_target_properties(${name} PROPERTIES AUTOMOC ON)
  endif()
  set_property(GLOBAL APPEND PROPERTY VISTREL_PROGRAMS ${name})
endfunction()

# vistrel_benchmark(NAME SOURCES ... DEPS ...): a Google Benchmark program. It may use the tests'
# support (tests/support), such as the key that places objects in time.
function(vistrel_benchmark name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests)
  target_compile_options(${name} PRIVATE ${VISTREL_WARNINGS})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} test_support benchmark::benchmark benchmark::benchmark_main)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
endfunction()

# vistrel_fuzzer(NAME SOURCES ... DEPS ...): a libFuzzer target (only in a clang sanitizer build).
function(vistrel_fuzzer name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_compile_options(${name} PRIVATE ${VISTREL_WARNINGS} -fsanitize=fuzzer)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_libraries(${name} PRIVATE ${ARG_DEPS})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
endfunction()

# vistrel_fuzz_coverage(TARGET ...): the coverage instrumentation libFuzzer steers by, on every
# library of the project the targets link, directly or not, and on the targets themselves; where
# undefined behaviour is checked only in what reads outside input, it is checked there.
function(vistrel_fuzz_coverage)
  vistrel_link_closure(targets ${ARGN})
  set(undefined "")
  if(VISTREL_UNDEFINED_SANITIZER STREQUAL "inputs")
    set(undefined ${VISTREL_UNDEFINED_FLAGS})
  endif()
  foreach(target IN LISTS targets)
    get_target_property(imported ${target} IMPORTED)
    get_target_property(type ${target} TYPE)
    if(NOT imported AND (type STREQUAL "STATIC_LIBRARY" OR type STREQUAL "OBJECT_LIBRARY"))
      target_compile_options(${target} PRIVATE -fsanitize=fuzzer-no-link ${undefined})
    elseif(NOT imported AND type STREQUAL "EXECUTABLE")
      target_compile_options(${target} PRIVATE ${undefined})
    endif()
  endforeach()
endfunction()

include(VistrelTargetList)
