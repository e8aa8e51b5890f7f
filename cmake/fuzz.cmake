# Fuzzing in the test run. libFuzzer needs clang, so the fuzz targets come from a sub-build with
# clang (fuzz/), and each gets a test that replays its corpus and then fuzzes for
# DRUVO_FUZZ_SECONDS. Only the plain build runs them: the sanitizer builds would repeat the same
# work, and the fuzz build has its own AddressSanitizer and UndefinedBehaviorSanitizer.
set(DRUVO_FUZZ_SECONDS 20 CACHE STRING "Seconds each fuzz target runs in the tests; 0 leaves fuzzing out")
find_program(DRUVO_CLANG NAMES clang clang-14)
find_program(DRUVO_CLANGXX NAMES clang++ clang++-14)

if(DRUVO_SANITIZE OR NOT DRUVO_FUZZ_SECONDS GREATER 0)
  return()
endif()
if(NOT DRUVO_CLANG OR NOT DRUVO_CLANGXX)
  message(STATUS "No clang: the fuzz targets are left out")
  return()
endif()

include(ExternalProject)
set(fuzz_args
    -DCMAKE_C_COMPILER=${DRUVO_CLANG}
    -DCMAKE_CXX_COMPILER=${DRUVO_CLANGXX}
    -DCMAKE_BUILD_TYPE=RelWithDebInfo
    "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g1"
    -DDRUVO_FUZZ=ON
    -DDRUVO_BUILD_TESTS=OFF
    -DDRUVO_BUILD_APP=OFF
    -DDRUVO_BUILD_BENCH=OFF)
if(CMAKE_CXX_COMPILER_LAUNCHER)
  list(APPEND fuzz_args -DCMAKE_CXX_COMPILER_LAUNCHER=${CMAKE_CXX_COMPILER_LAUNCHER})
endif()
ExternalProject_Add(druvo_fuzz
  SOURCE_DIR ${CMAKE_SOURCE_DIR}
  BINARY_DIR ${CMAKE_BINARY_DIR}/fuzz-build
  CMAKE_ARGS ${fuzz_args}
  INSTALL_COMMAND ""
  BUILD_ALWAYS ON)

file(GLOB fuzzers CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/fuzz/*_fuzz.cc)
foreach(source ${fuzzers})
  get_filename_component(name ${source} NAME_WE)
  add_test(NAME fuzz.${name}
           COMMAND ${CMAKE_COMMAND} -DFUZZER=${CMAKE_BINARY_DIR}/fuzz-build/fuzz/${name}
                   -DCORPUS=${CMAKE_SOURCE_DIR}/fuzz/corpus/${name} -DWORK=${CMAKE_BINARY_DIR}/fuzz-work/${name}
                   -DSECONDS=${DRUVO_FUZZ_SECONDS} -P ${CMAKE_SOURCE_DIR}/fuzz/run.cmake)
  # Each runs for a fixed time: started early, they leave no slot idle at the end of the run.
  set_tests_properties(fuzz.${name} PROPERTIES TIMEOUT 600 LABELS fuzz COST 100)
endforeach()
