# Helpers that every module's CMakeLists uses, so targets look alike.

set(VEXO_CMAKE_DIR "${CMAKE_CURRENT_LIST_DIR}")

# vexo_add_module(Name STATIC|SHARED SOURCES ... [PUBLIC_LIBS ...] [PRIVATE_LIBS ...])
# A module's public headers live in include/ beside its sources.
function(vexo_add_module name kind)
  cmake_parse_arguments(ARG "" "" "SOURCES;PUBLIC_LIBS;PRIVATE_LIBS" ${ARGN})
  add_library(${name} ${kind} ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC "${CMAKE_CURRENT_SOURCE_DIR}/include"
                                     PRIVATE "${CMAKE_CURRENT_SOURCE_DIR}")
  target_link_libraries(${name} PUBLIC ${ARG_PUBLIC_LIBS} PRIVATE ${ARG_PRIVATE_LIBS})
endfunction()

# vexo_add_plugin(Name [TEST] SOURCES ... [LIBS ...])
# A plug-in: a loadable lib<Name>.so beside the kit, with hidden visibility (only its entry
# function is exported), linked privately to the kit, and with every symbol resolved at link time
# so a missing one breaks the build instead of failing at dlopen. TEST marks a plug-in built only
# for the tests: it goes to test-plugins/, where a normal run never looks. The others are listed in
# the global property VEXO_PLUGINS, for the tests that load every plug-in.
function(vexo_add_plugin name)
  cmake_parse_arguments(ARG "TEST" "" "SOURCES;LIBS" ${ARGN})
  add_library(${name} MODULE ${ARG_SOURCES})
  set_target_properties(${name} PROPERTIES CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
  target_include_directories(${name} PRIVATE "${CMAKE_CURRENT_SOURCE_DIR}")
  target_link_libraries(${name} PRIVATE VEXOKit ${ARG_LIBS})
  target_link_options(${name} PRIVATE -Wl,--no-undefined)
  if(ARG_TEST)
    set_target_properties(${name} PROPERTIES LIBRARY_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/test-plugins")
  else()
    add_dependencies(programs ${name})
    set_property(GLOBAL APPEND PROPERTY VEXO_PLUGINS ${name})
  endif()
endfunction()

# vexo_add_test(Module SOURCES ... LIBS ...)
# One test executable per module; every GoogleTest suite becomes its own CTest test (named
# <Module>Tests.<Suite>), so `ctest -j` spreads them over the cores. Tests find the programs in
# VEXO_BIN and the plug-ins built only for tests in VEXO_TEST_PLUGINS (kept apart, so a normal run
# never loads them). Every test gets the header-only VEXOTestSupport (testing/support).
function(vexo_add_test module)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  set(target ${module}Tests)
  add_executable(${target} ${ARG_SOURCES})
  set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/tests")
  target_include_directories(${target} PRIVATE "${CMAKE_CURRENT_SOURCE_DIR}")
  target_link_libraries(${target} PRIVATE ${ARG_LIBS} VEXOTestSupport GTest::gtest GTest::gmock GTest::gtest_main)
  vexo_add_suite_tests(${target})
endfunction()

# The suites are listed when CTest starts, and again only after the program or the listing was
# changed, or when the program could not be listed.
function(vexo_add_suite_tests target)
  set(tests_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_suites.cmake")
  set(environment "VEXO_BIN=${VEXO_OUTPUT_DIR};VEXO_TEST_PLUGINS=${CMAKE_BINARY_DIR}/test-plugins")
  file(GENERATE OUTPUT "${CMAKE_CURRENT_BINARY_DIR}/${target}_include.cmake" CONTENT
"set(BINARY [==[$<TARGET_FILE:${target}>]==])
set(TESTS_FILE [==[${tests_file}]==])
if(NOT EXISTS \"\${TESTS_FILE}\" OR \"\${BINARY}\" IS_NEWER_THAN \"\${TESTS_FILE}\"
   OR [==[${VEXO_CMAKE_DIR}/SuiteTests.cmake]==] IS_NEWER_THAN \"\${TESTS_FILE}\")
  set(TARGET [==[${target}]==])
  set(WORKDIR [==[${CMAKE_CURRENT_BINARY_DIR}]==])
  set(ENVIRONMENT [==[${environment}]==])
  include([==[${VEXO_CMAKE_DIR}/SuiteTests.cmake]==])
else()
  set(SUITE_TESTS \"\${TESTS_FILE}\")
endif()
include(\"\${SUITE_TESTS}\")
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${CMAKE_CURRENT_BINARY_DIR}/${target}_include.cmake")
endfunction()

# vexo_add_bench(Name SOURCES ... LIBS ...)
function(vexo_add_bench name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/bench")
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} benchmark::benchmark)
endfunction()
