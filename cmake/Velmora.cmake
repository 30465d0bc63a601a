# Shared build settings and helpers for subsystem libraries, tests, fuzzers and benchmarks.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(GTest REQUIRED)

add_library(velmora_common INTERFACE)
target_include_directories(velmora_common INTERFACE ${CMAKE_SOURCE_DIR})
target_compile_features(velmora_common INTERFACE cxx_std_20)
target_compile_options(velmora_common INTERFACE -Wall -Wextra -Wno-unused-parameter)

if(VELMORA_SANITIZE)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "VELMORA_SANITIZE needs clang (CC=clang CXX=clang++)")
  endif()
  # -O1, as the sanitizers advise: their checks stay, the tests and the fuzzers run several
  # times faster than at -O0, and the fuzzers' time goes into inputs instead of overhead.
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined
                      -fno-omit-frame-pointer -fsanitize=fuzzer-no-link -O1)
  add_link_options(-fsanitize=address,undefined)
endif()

# Adds the empty resource table as a source (a source links whatever the library order).
macro(velmora_with_empty_resources sources_var)
  set(_none ${CMAKE_SOURCE_DIR}/resources/none.cpp)
  list(FIND ${sources_var} ${_none} _found)
  if(_found EQUAL -1)
    list(APPEND ${sources_var} ${_none})
  endif()
endmacro()

# velmora_add_gtest(NAME n SOURCES ... LIBS ... [GL] [RESOURCES] [ENV k=v ...] [SHARED_DATA filter])
# Test programs run with testing/'s main (velmora_gtest_main).
# GL tests need the real program or a GL context; the sanitizer build leaves them out.
# SHARED_DATA names the cases (a gtest filter) that read the shared test data: they run as a
# CTest test of their own, n.shared_data, which shows as skipped where the data is absent.
# SERIAL names cases (a gtest filter) that measure time under a load of their own making: they
# run as n.serial, with no other test beside them.
function(velmora_add_gtest)
  cmake_parse_arguments(T "GL;RESOURCES" "NAME;SHARED_DATA;SERIAL" "SOURCES;LIBS;ENV" ${ARGN})
  if(VELMORA_SANITIZE AND T_GL)
    return()
  endif()
  if(NOT T_RESOURCES)
    velmora_with_empty_resources(T_SOURCES)
  endif()
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE velmora_common ${T_LIBS} velmora_gtest_main GTest::gtest
                        GTest::gmock Threads::Threads)
  if(T_RESOURCES)
    target_link_libraries(${T_NAME} PRIVATE velmora_resources_data)
  endif()
  # The build's baked media (the main build's for the sanitizer build): tests compare with it and
  # reuse it instead of generating the same media again.
  if(VELMORA_PREBUILT_MEDIA)
    set(baked ${VELMORA_PREBUILT_MEDIA})
  else()
    set(baked ${CMAKE_BINARY_DIR}/baked)
  endif()
  set(env "VELMORA_TESTDATA=${VELMORA_TESTDATA}" "VELMORA_NO_MESSAGE_BOX=1"
          "VELMORA_SOURCE_DIR=${CMAKE_SOURCE_DIR}" "VELMORA_BAKED_DIR=${baked}" ${T_ENV})
  # The executables are defined after the subsystems; the generator expressions resolve later.
  if(NOT VELMORA_SANITIZE)
    list(APPEND env "VELMORA_EXE=$<TARGET_FILE:velmora>" "VELMORA_TOOL=$<TARGET_FILE:velmora-tool>")
  endif()
  # One CTest test per test program: its cases run in one process, in order.
  set(tests ${T_NAME})
  string(JOIN ":" apart ${T_SHARED_DATA} ${T_SERIAL})
  if(apart)
    add_test(NAME ${T_NAME} COMMAND ${T_NAME} --gtest_brief=1 --gtest_filter=-${apart})
  else()
    add_test(NAME ${T_NAME} COMMAND ${T_NAME} --gtest_brief=1)
  endif()
  if(T_SHARED_DATA)
    add_test(NAME ${T_NAME}.shared_data COMMAND ${T_NAME} --gtest_brief=1 --gtest_filter=${T_SHARED_DATA})
    list(APPEND tests ${T_NAME}.shared_data)
  endif()
  if(T_SERIAL)
    add_test(NAME ${T_NAME}.serial COMMAND ${T_NAME} --gtest_brief=1 --gtest_filter=${T_SERIAL})
    list(APPEND tests ${T_NAME}.serial)
  endif()
  set_property(GLOBAL APPEND PROPERTY VELMORA_CHECK_TARGETS ${T_NAME})
  set_tests_properties(${tests} PROPERTIES ENVIRONMENT "${env}" TIMEOUT 600 SKIP_RETURN_CODE 77)
  if(T_SERIAL)
    set_tests_properties(${T_NAME}.serial PROPERTIES RUN_SERIAL TRUE)
  endif()
  if(T_GL)
    set_property(GLOBAL APPEND PROPERTY VELMORA_GL_TESTS ${T_NAME})
  endif()
endfunction()

# velmora_add_fuzzer(NAME n SOURCES ... LIBS ... [CORPUS dir]): libFuzzer target, sanitizer build only;
# CTest runs each in slices of VELMORA_FUZZ_SLICE seconds while a slice still reaches new code,
# up to VELMORA_FUZZ_SECONDS: the time goes to the fuzzers that are still finding new paths
# (cmake/RunFuzzer.cmake).
set(VELMORA_FUZZ_SECONDS 20 CACHE STRING "Most seconds each fuzzer runs under CTest")
set(VELMORA_FUZZ_SLICE 5 CACHE STRING "Seconds of each fuzzing slice under CTest")
function(velmora_add_fuzzer)
  cmake_parse_arguments(F "" "NAME;CORPUS" "SOURCES;LIBS" ${ARGN})
  if(NOT VELMORA_SANITIZE)
    return()
  endif()
  velmora_with_empty_resources(F_SOURCES)
  add_executable(${F_NAME} ${F_SOURCES})
  target_link_libraries(${F_NAME} PRIVATE velmora_common ${F_LIBS})
  target_link_options(${F_NAME} PRIVATE -fsanitize=fuzzer)
  set_property(GLOBAL APPEND PROPERTY VELMORA_CHECK_TARGETS ${F_NAME})
  set(work ${CMAKE_BINARY_DIR}/fuzz-corpus/${F_NAME})
  file(MAKE_DIRECTORY ${work})
  set(seeds)
  if(F_CORPUS AND EXISTS ${F_CORPUS})
    set(seeds ${F_CORPUS})
  endif()
  add_test(NAME fuzz.${F_NAME}
           COMMAND ${CMAKE_COMMAND} -DFUZZER=$<TARGET_FILE:${F_NAME}> -DWORK=${work} "-DSEEDS=${seeds}"
                   -DSLICE=${VELMORA_FUZZ_SLICE} -DMAX=${VELMORA_FUZZ_SECONDS}
                   -P ${CMAKE_SOURCE_DIR}/cmake/RunFuzzer.cmake)
  set_tests_properties(fuzz.${F_NAME} PROPERTIES LABELS fuzz ENVIRONMENT
                       "ASAN_OPTIONS=detect_leaks=1;VELMORA_TESTDATA=${VELMORA_TESTDATA}")
endfunction()

# velmora_add_benchmark(NAME n SOURCES ... LIBS ...): built, run by hand.
function(velmora_add_benchmark)
  cmake_parse_arguments(B "" "NAME" "SOURCES;LIBS" ${ARGN})
  if(VELMORA_SANITIZE)
    return()
  endif()
  find_package(benchmark QUIET)
  if(NOT benchmark_FOUND)
    return()
  endif()
  velmora_with_empty_resources(B_SOURCES)
  add_executable(${B_NAME} ${B_SOURCES})
  target_link_libraries(${B_NAME} PRIVATE velmora_common ${B_LIBS} benchmark::benchmark)
endfunction()
