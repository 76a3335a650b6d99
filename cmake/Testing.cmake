# vornale_add_tests(NAME SOURCES a_test.cc ... LIBS lib ... [PROGRAMS target ...])
# One GoogleTest binary per library, kept out of build/bin, each test known to CTest,
# each with the executable's fork hooks set before its tests run.
# Tests find the four programs through VORNALE_BIN_DIR; PROGRAMS names those
# they run, so that building the tests builds the programs too (targets
# defined later in the tree are fine).
function(vornale_add_tests name)
  if(NOT VORNALE_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;PROGRAMS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} test_fork_hooks GTest::gtest GTest::gtest_main GTest::gmock)
  target_compile_definitions(${name} PRIVATE
    VORNALE_BIN_DIR="${CMAKE_BINARY_DIR}/bin"
    VORNALE_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    VORNALE_CORPUS_DIR="${CMAKE_SOURCE_DIR}/../shared/lzh-corpus")
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  if(ARG_PROGRAMS)
    add_dependencies(${name} ${ARG_PROGRAMS})
  endif()
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300)
endfunction()
