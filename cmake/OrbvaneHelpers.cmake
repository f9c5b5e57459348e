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

# Precompiled headers: the heavy headers nearly every file pulls in. One
# header is compiled per set and shared by every target of the set (GCC only
# takes a precompiled header built with the same -fPIC/-fPIE, so libraries
# and programs need sets of their own). Keep the lists to stable third-party
# headers: a change to one of them recompiles everything that uses the set.
set(ORBVANE_PCH_QT
  <QByteArray> <QDir> <QFile> <QFileInfo> <QHash> <QList> <QObject> <QString>
  <QStringList> <QVariant> <QCoroTask> <nlohmann/json.hpp>
  <functional> <memory> <optional> <stdexcept> <string> <vector>)
set(ORBVANE_PCH_QT_LIB ${ORBVANE_PCH_QT})
set(ORBVANE_PCH_QT_PROGRAM ${ORBVANE_PCH_QT})
set(ORBVANE_PCH_QT_TEST ${ORBVANE_PCH_QT} <gmock/gmock.h> <gtest/gtest.h>)
# The daemon links no Qt: the standard library and nlohmann/json only.
set(ORBVANE_PCH_DAEMON
  <nlohmann/json.hpp> <filesystem> <functional> <mutex> <optional> <string> <thread> <vector>)

# Gives TARGET the precompiled header of SET: the first target of a set
# builds it, the others reuse it (their compile flags must match).
function(orbvane_precompile target set)
  get_property(donor GLOBAL PROPERTY ORBVANE_PCH_DONOR_${set})
  if(donor)
    target_precompile_headers(${target} REUSE_FROM ${donor})
  else()
    target_precompile_headers(${target} PRIVATE ${ORBVANE_PCH_${set}})
    set_property(GLOBAL PROPERTY ORBVANE_PCH_DONOR_${set} ${target})
  endif()
endfunction()

# Unity batches for a target whose files expand __FILE__ (GoogleTest's
# assertions do): CMake's own batches include each file by its absolute
# path, which __FILE__ then holds, so the objects of two clones differ and
# ccache serves none of them to a clone in another folder. These batches
# include files by their path in the tree, found through the tree's include
# folder, so they compile the same anywhere. Files that include their own
# moc output are compiled alone.
function(orbvane_tree_unity target)
  get_target_property(sources ${target} SOURCES)
  set(folder ${CMAKE_CURRENT_BINARY_DIR}/${target}_unity)
  set(batch "")
  set(count 0)
  set(index 0)
  foreach(source IN LISTS sources)
    get_filename_component(path ${source} ABSOLUTE)
    file(RELATIVE_PATH relative ${CMAKE_SOURCE_DIR} ${path})
    if(NOT path MATCHES "\\.cpp$" OR relative MATCHES "^\\.\\./")
      continue()
    endif()
    file(READ ${path} text)
    if(text MATCHES "#include \"[^\"]*\\.moc\"")
      continue()
    endif()
    string(APPEND batch "#include \"${relative}\"\n")
    set_source_files_properties(${path} PROPERTIES HEADER_FILE_ONLY ON)
    math(EXPR count "${count} + 1")
    if(count EQUAL ${CMAKE_UNITY_BUILD_BATCH_SIZE})
      file(CONFIGURE OUTPUT ${folder}/batch_${index}.cpp CONTENT "${batch}")
      target_sources(${target} PRIVATE ${folder}/batch_${index}.cpp)
      math(EXPR index "${index} + 1")
      set(batch "")
      set(count 0)
    endif()
  endforeach()
  if(count GREATER 0)
    file(CONFIGURE OUTPUT ${folder}/batch_${index}.cpp CONTENT "${batch}")
    target_sources(${target} PRIVATE ${folder}/batch_${index}.cpp)
  endif()
  set_target_properties(${target} PROPERTIES UNITY_BUILD OFF)
endfunction()

# One GoogleTest program: every test source below DIR compiled into NAME,
# discovered by CTest at test time. LIBS names the test main as well
# (orbvane_test_main_core or orbvane_test_main_widgets). LABELS are
# attached to every discovered test.
function(orbvane_add_test_program name dir)
  cmake_parse_arguments(ARG "" "" "LIBS;LABELS;EXCLUDE" ${ARGN})
  orbvane_collect_sources(sources ${dir} EXCLUDE ${ARG_EXCLUDE})
  if(NOT sources)
    return()
  endif()
  add_executable(${name} ${sources})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gmock GTest::gtest)
  orbvane_precompile(${name} QT_TEST)
  orbvane_tree_unity(${name})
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
