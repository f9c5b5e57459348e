# Collects the C++ sources below DIR (recursively) into VAR, skipping EXCLUDE
# patterns. Folders own their sources: adding a file needs no CMake edit.
function(orbvane_collect_sources var dir)
  cmake_parse_arguments(ARG "" "" "EXCLUDE" ${ARGN})
  file(GLOB_RECURSE found CONFIGURE_DEPENDS
       ${dir}/*.cpp ${dir}/*.h ${dir}/*.c)
  foreach(pattern IN LISTS ARG_EXCLUDE)
    list(FILTER found EXCLUDE REGEX "${pattern}")
  endforeach()
  set(${var} ${found} PARENT_SCOPE)
endfunction()

# One GoogleTest program: every test source below DIR (and the shared test
# support) compiled into NAME, discovered by CTest at test time.
# LABELS are attached to every discovered test.
function(orbvane_add_test_program name dir)
  cmake_parse_arguments(ARG "" "" "LIBS;LABELS;EXCLUDE" ${ARGN})
  orbvane_collect_sources(sources ${dir} EXCLUDE ${ARG_EXCLUDE})
  if(NOT sources)
    return()
  endif()
  add_executable(${name} ${sources})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gmock GTest::gtest)
  set(props)
  if(ARG_LABELS)
    set(props PROPERTIES LABELS "${ARG_LABELS}")
  endif()
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
    ${props})
endfunction()
