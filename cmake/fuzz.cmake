# What every fuzz folder under tests/ shares. Such a folder's CMakeLists.txt configures on
# its own (cmake -S tests/fuzz_X -B <dir>, as tests/fuzz/run_targets.sh does, with clang)
# and, inside the project's build, only adds the test that runs that script:
#
#   cmake_minimum_required(VERSION 3.20)
#   if(CMAKE_CURRENT_SOURCE_DIR STREQUAL CMAKE_SOURCE_DIR)
#     project(quill_fuzz_X C CXX)
#   endif()
#   include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/fuzz.cmake)
#
# after which QUILL_ROOT is the source tree, quill_fuzz_standalone tells the two apart, and
# with QUILL_FUZZ the targets are made with quill_fuzz_target.
get_filename_component(QUILL_ROOT ${CMAKE_CURRENT_LIST_DIR}/.. ABSOLUTE)
if(CMAKE_CURRENT_SOURCE_DIR STREQUAL CMAKE_SOURCE_DIR)
  set(quill_fuzz_standalone ON)
  set(CMAKE_CXX_STANDARD 20)
  set(CMAKE_CXX_STANDARD_REQUIRED ON)
  set(QUILL_FUZZ ON)
else()
  set(quill_fuzz_standalone OFF)
endif()
if(QUILL_FUZZ AND NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  message(FATAL_ERROR "QUILL_FUZZ needs clang: configure with CC=clang CXX=clang++")
endif()
set(quill_fuzz_flags -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer -g)

# quill_fuzz_parts(NAME SOURCES...): the sources compiled once, as the object library NAME,
# for several targets of a folder to link.
function(quill_fuzz_parts name)
  add_library(${name} OBJECT ${ARGN})
  target_include_directories(${name} PUBLIC ${QUILL_ROOT})
  target_compile_options(${name} PRIVATE ${quill_fuzz_flags} -fsanitize=fuzzer-no-link)
endfunction()

# quill_fuzz_target(NAME SOURCES...): the libFuzzer program fuzz_NAME of fuzz_NAME.cpp and
# the sources given (or the objects of a quill_fuzz_parts library: link it), all under
# AddressSanitizer and UBSan.
function(quill_fuzz_target name)
  add_executable(fuzz_${name} ${CMAKE_CURRENT_SOURCE_DIR}/fuzz_${name}.cpp ${ARGN})
  target_include_directories(fuzz_${name} PRIVATE ${QUILL_ROOT})
  target_compile_options(fuzz_${name} PRIVATE ${quill_fuzz_flags} -fsanitize=fuzzer)
  target_link_options(fuzz_${name} PRIVATE -fsanitize=fuzzer,address,undefined)
endfunction()

# quill_fuzz_test(LABEL SECONDS NAME[:MAX_LEN[:TIMEOUT]]...): the test LABEL, which builds
# this folder with clang and runs its targets side by side for SECONDS each. Most of the
# test's time is the sanitizer build, which grows with the machine's load (fuzz_remake took
# 100 s alone and 240 s beside other builds), so the limit only guards against a hang.
function(quill_fuzz_test label seconds)
  list(LENGTH ARGN count)
  add_test(NAME ${label} COMMAND ${QUILL_ROOT}/tests/fuzz/run_targets.sh ${label}
    ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_BINARY_DIR}/${label} ${seconds} ${ARGN})
  set_tests_properties(${label} PROPERTIES TIMEOUT 600 LABELS fuzz PROCESSORS ${count})
endfunction()

include(${CMAKE_CURRENT_LIST_DIR}/dump_sources.cmake)
