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

# tolvex_test(<name> [QTEST|QTMAIN] SOURCES ... LIBS ... [LABELS ...] [TIMEOUT s] [ENV ...])
# One test executable is one CTest entry. Plain GoogleTest binaries link
# gtest_main; QTMAIN GoogleTest binaries get a main that creates a QApplication
# (for event loops and coroutines); Qt Test binaries (QTEST) bring QTEST_MAIN.
function(tolvex_test name)
  cmake_parse_arguments(T "QTEST;QTMAIN" "TIMEOUT" "SOURCES;LIBS;LABELS;ENV" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  if(T_QTEST)
    target_link_libraries(${name} PRIVATE Qt6::Test ${T_LIBS})
  elseif(T_QTMAIN)
    target_sources(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests/support/QtGtestMain.cpp)
    target_link_libraries(${name} PRIVATE GTest::gtest GTest::gmock Qt6::Widgets Qt6::Test ${T_LIBS})
  else()
    target_link_libraries(${name} PRIVATE GTest::gtest GTest::gtest_main GTest::gmock ${T_LIBS})
  endif()
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR}/tests)
  add_test(NAME ${name} COMMAND ${name})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  set_tests_properties(${name} PROPERTIES TIMEOUT ${T_TIMEOUT} ENVIRONMENT "${TOLVEX_TEST_ENV};${T_ENV}")
  if(T_LABELS)
    set_tests_properties(${name} PROPERTIES LABELS "${T_LABELS}")
  endif()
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
