# Adds every direct or nested folder under the current source folder that has a
# CMakeLists.txt of its own, so each area keeps its build rules beside its code.
function(tolvex_add_subdirectories)
  file(GLOB_RECURSE _lists RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} CONFIGURE_DEPENDS */CMakeLists.txt)
  list(SORT _lists)
  foreach(_l IN LISTS _lists)
    get_filename_component(_d ${_l} DIRECTORY)
    add_subdirectory(${_d})
  endforeach()
endfunction()

# Collects the sources of one library folder (recursively).
function(tolvex_glob_sources out)
  set(_all)
  foreach(_dir IN LISTS ARGN)
    file(GLOB_RECURSE _s CONFIGURE_DEPENDS ${_dir}/*.cpp ${_dir}/*.h ${_dir}/*.hpp ${_dir}/*.qrc)
    list(APPEND _all ${_s})
  endforeach()
  set(${out} ${_all} PARENT_SCOPE)
endfunction()

set(TOLVEX_TEST_ENV
  "QT_QPA_PLATFORM=offscreen"
  "ASAN_OPTIONS=detect_leaks=0:abort_on_error=0:halt_on_error=1"
  "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1"
  "TOLVEX_SOURCE_DIR=${CMAKE_SOURCE_DIR}")

# Tests are linked into one executable per layer (emulator, emulator_ui, core,
# session, view): a few links and one precompiled header each instead of one
# per folder. tolvex_test(<name> SOURCES ... LIBS ... [TIMEOUT s] [ENV ...]
# [DEPENDS targets...] [DEFINITIONS defs...]) adds its sources to the executable of the layer its
# folder belongs to and one CTest entry <name> that runs that executable with a
# filter for the suites its sources define, in the environment given.
# Qt Test classes take part through TOLVEX_QTEST_CLASS (tests/support/QtTestCase.h);
# QTEST and QTMAIN are accepted and mean nothing more. Every layer but the
# emulator core links the shared fixtures (tests/support: tolvex_test_support).
function(tolvex_test_layer out)
  file(RELATIVE_PATH _rel ${CMAKE_SOURCE_DIR}/tests ${CMAKE_CURRENT_SOURCE_DIR})
  if(_rel MATCHES "^emulator/ui")
    set(${out} emulator_ui PARENT_SCOPE)
  elseif(_rel MATCHES "^(emulator|core|session|view)")
    set(${out} ${CMAKE_MATCH_1} PARENT_SCOPE)
  else()
    message(FATAL_ERROR "tests/${_rel}: no test layer for this folder")
  endif()
endfunction()

# The GoogleTest filter that selects the suites defined in the given sources.
function(tolvex_test_filter out)
  set(_patterns)
  foreach(_src IN LISTS ARGN)
    if(NOT _src MATCHES "\\.cpp$" OR NOT EXISTS ${_src})
      continue()
    endif()
    # The suites are read from the sources: editing one configures again.
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${_src})
    file(STRINGS ${_src} _lines REGEX "^(TEST|TEST_F|TEST_P|TYPED_TEST|TOLVEX_QTEST_CLASS)\\(")
    foreach(_l IN LISTS _lines)
      if(_l MATCHES "^TOLVEX_QTEST_CLASS\\( *([A-Za-z0-9_]+)")
        list(APPEND _patterns "QtTest_${CMAKE_MATCH_1}.*")
      elseif(_l MATCHES "^TEST_P\\( *([A-Za-z0-9_]+)")
        list(APPEND _patterns "*/${CMAKE_MATCH_1}.*")
      elseif(_l MATCHES "^TYPED_TEST\\( *([A-Za-z0-9_]+)")
        list(APPEND _patterns "${CMAKE_MATCH_1}/*")
      elseif(_l MATCHES "^TEST(_F)?\\( *([A-Za-z0-9_]+)")
        list(APPEND _patterns "${CMAKE_MATCH_2}.*")
      endif()
    endforeach()
  endforeach()
  list(REMOVE_DUPLICATES _patterns)
  if(NOT _patterns)
    message(FATAL_ERROR "tolvex_test: no test suites found in ${ARGN}")
  endif()
  list(JOIN _patterns ":" _f)
  set(${out} ${_f} PARENT_SCOPE)
endfunction()

function(tolvex_test name)
  cmake_parse_arguments(T "QTEST;QTMAIN;RUN_SERIAL" "TIMEOUT" "SOURCES;LIBS;LABELS;ENV;DEPENDS;DEFINITIONS" ${ARGN})
  tolvex_test_layer(_layer)
  set(_abs)
  foreach(_s IN LISTS T_SOURCES)
    get_filename_component(_a ${_s} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    list(APPEND _abs ${_a})
  endforeach()
  set_property(GLOBAL APPEND PROPERTY TOLVEX_TEST_LAYERS ${_layer})
  set_property(GLOBAL APPEND PROPERTY TOLVEX_TEST_${_layer}_SOURCES ${_abs})
  set_property(GLOBAL APPEND PROPERTY TOLVEX_TEST_${_layer}_LIBS ${T_LIBS})
  set_property(GLOBAL APPEND PROPERTY TOLVEX_TEST_${_layer}_DEPENDS ${T_DEPENDS})
  set_property(GLOBAL APPEND PROPERTY TOLVEX_TEST_${_layer}_DEFINITIONS ${T_DEFINITIONS})
  tolvex_test_filter(_filter ${_abs})
  # Shuffled on every run (the seed is printed): a test that needs another to
  # run first fails here, not on the machine that happens to order them so.
  add_test(NAME ${name} COMMAND $<TARGET_FILE:${_layer}_tests> --gtest_filter=${_filter} --gtest_shuffle
           WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  set_tests_properties(${name} PROPERTIES TIMEOUT ${T_TIMEOUT} ENVIRONMENT "${TOLVEX_TEST_ENV};${T_ENV}"
    SKIP_REGULAR_EXPRESSION "TOLVEX-TESTS-SKIPPED")
  if(T_LABELS)
    set_tests_properties(${name} PROPERTIES LABELS "${T_LABELS}")
  endif()
  if(T_RUN_SERIAL)
    set_tests_properties(${name} PROPERTIES RUN_SERIAL TRUE)
  endif()
endfunction()

# Test code itself is built unoptimised in the sanitizer build: most of the
# build's time went to optimising test bodies that run once, and they compile
# in about two thirds of the time this way. The sanitizers are as before, and
# the code under test keeps its own flags.
function(tolvex_test_code target)
  target_compile_options(${target} PRIVATE $<$<CONFIG:Asan>:-O0>)
endfunction()

# Makes the per-layer test executables; called once after every test folder.
function(tolvex_test_executables)
  get_property(_layers GLOBAL PROPERTY TOLVEX_TEST_LAYERS)
  list(REMOVE_DUPLICATES _layers)
  foreach(_layer IN LISTS _layers)
    get_property(_src GLOBAL PROPERTY TOLVEX_TEST_${_layer}_SOURCES)
    get_property(_libs GLOBAL PROPERTY TOLVEX_TEST_${_layer}_LIBS)
    get_property(_deps GLOBAL PROPERTY TOLVEX_TEST_${_layer}_DEPENDS)
    get_property(_defs GLOBAL PROPERTY TOLVEX_TEST_${_layer}_DEFINITIONS)
    list(REMOVE_DUPLICATES _src)
    list(REMOVE_DUPLICATES _libs)
    set(_t ${_layer}_tests)
    add_executable(${_t} ${_src})
    target_include_directories(${_t} PRIVATE ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR}/tests)
    if(_layer STREQUAL "emulator")
      # The emulator core is standard C++ only; so are its tests.
      set_target_properties(${_t} PROPERTIES AUTOMOC OFF AUTORCC OFF)
      target_sources(${_t} PRIVATE ${CMAKE_SOURCE_DIR}/tests/support/GtestMain.cpp)
      target_link_libraries(${_t} PRIVATE GTest::gtest GTest::gmock ${_libs})
      target_precompile_headers(${_t} PRIVATE <gtest/gtest.h> <string> <vector> <memory> <functional>)
    else()
      target_sources(${_t} PRIVATE ${CMAKE_SOURCE_DIR}/tests/support/QtGtestMain.cpp)
      target_link_libraries(${_t} PRIVATE GTest::gtest GTest::gmock Qt6::Widgets Qt6::Test tolvex_app
        tolvex_test_support ${_libs})
      target_precompile_headers(${_t} PRIVATE <gtest/gtest.h> <QObject> <QString> <QTest> <QWidget>
        <memory> <functional> <string> <vector>)
    endif()
    tolvex_test_code(${_t})
    if(TOLVEX_UNITY_BUILD)
      set_target_properties(${_t} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${TOLVEX_UNITY_BATCH})
      # A fixture in a test file's anonymous namespace looks like one in a header once batched.
      target_compile_options(${_t} PRIVATE -Wno-subobject-linkage)
    endif()
    if(_defs)
      target_compile_definitions(${_t} PRIVATE ${_defs})
    endif()
    if(_deps)
      list(REMOVE_DUPLICATES _deps)
      add_dependencies(${_t} ${_deps})
    endif()
    list(APPEND _exes $<TARGET_FILE:${_t}>)
  endforeach()
  add_test(NAME tests_all_selected
           COMMAND ${CMAKE_SOURCE_DIR}/tests/support/all-tests-selected.sh ${CMAKE_BINARY_DIR} ${_exes})
  set_tests_properties(tests_all_selected PROPERTIES ENVIRONMENT "${TOLVEX_TEST_ENV}" TIMEOUT 120)
endfunction()

function(tolvex_bench name)
  cmake_parse_arguments(B "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${B_SOURCES})
  target_link_libraries(${name} PRIVATE benchmark::benchmark benchmark::benchmark_main ${B_LIBS})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR}/bench)
endfunction()

# A layer whose folder holds no sources yet still needs to be a valid target.
function(tolvex_nonempty out)
  set(_cpp ${${out}})
  list(FILTER _cpp INCLUDE REGEX "\\.cpp$")
  if(NOT _cpp)
    set(_f ${CMAKE_CURRENT_BINARY_DIR}/${out}_empty.cpp)
    if(NOT EXISTS ${_f})
      file(WRITE ${_f} "// no sources yet\n")
    endif()
    set(${out} ${${out}} ${_f} PARENT_SCOPE)
  endif()
endfunction()
