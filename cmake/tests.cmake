include(GoogleTest)

# Collects the sources of a layer: every .cc below DIR except tests, fuzzers and mains.
function(tavix_layer_sources dir out_lib out_tests out_fuzzers)
  file(GLOB_RECURSE all CONFIGURE_DEPENDS ${dir}/*.cc)
  set(lib_sources)
  set(testutil_sources)
  set(test_sources)
  set(fuzz_sources)
  foreach(f IN LISTS all)
    if(f MATCHES "_test\\.cc$")
      list(APPEND test_sources ${f})
    elseif(f MATCHES "_fuzzer\\.cc$")
      list(APPEND fuzz_sources ${f})
    elseif(f MATCHES "_testutil\\.cc$")
      list(APPEND test_sources ${f})
      list(APPEND testutil_sources ${f})
    elseif(NOT f MATCHES "/main\\.cc$")
      list(APPEND lib_sources ${f})
    endif()
  endforeach()
  set(${out_lib} ${lib_sources} PARENT_SCOPE)
  set(${out_tests} ${test_sources} PARENT_SCOPE)
  set(${out_fuzzers} ${fuzz_sources} PARENT_SCOPE)
  set(${out_lib}_testutil ${testutil_sources} PARENT_SCOPE)
endfunction()

# One GoogleTest binary per layer; CTest lists every case. Every test binary also gets the
# runtime's test utilities (temporary directories, the second-process helper), linked as
# objects so that their static initializers are kept. With clang the GoogleTest headers are
# precompiled once per binary (parsing them took most of the time of compiling a small test
# file); g++ would then report warnings from inside the standard headers as the test's own.
function(tavix_test_binary name)
  add_executable(${name} ${ARGN})
  tavix_warnings(${name})
  if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    target_precompile_headers(${name} PRIVATE <gtest/gtest.h> <gmock/gmock.h>)
  endif()
  target_link_libraries(${name} PRIVATE GTest::gtest GTest::gtest_main Threads::Threads)
  if(TARGET tavix_rt_testutil AND NOT name STREQUAL "rt_tests")
    target_link_libraries(${name} PRIVATE tavix_rt_testutil)
  endif()
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST
                       PROPERTIES ENVIRONMENT "TAVIX_TEST_BINARY=$<TARGET_FILE:${name}>")
endfunction()

# A libFuzzer target, built only in the clang sanitizer build (TAVIX_FUZZ); CTest runs it
# for TAVIX_FUZZ_RUNS inputs or TAVIX_FUZZ_TEST_SECONDS, whichever ends first (a target that
# opens tables and indexes runs far fewer inputs a second). Its seed corpus is
# testdata/fuzz/NAME/ when there is one (read, never written), its options
# testdata/fuzz/NAME.options, one per line (default -max_len=512). `make fuzz` runs every
# target for longer.
set(TAVIX_FUZZ_RUNS 20000 CACHE STRING "Inputs per fuzz target in the test run")
set(TAVIX_FUZZ_TEST_SECONDS 10 CACHE STRING "Most seconds per fuzz target in the test run")
function(tavix_fuzzer src)
  get_filename_component(name ${src} NAME_WE)
  add_executable(${name} ${src})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_libraries(${name} PRIVATE ${ARGN})
  set(options -max_len=512)
  set(options_file ${PROJECT_SOURCE_DIR}/testdata/fuzz/${name}.options)
  if(EXISTS ${options_file})
    file(STRINGS ${options_file} options)
  endif()
  set(seeds)
  file(GLOB seed_files CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/testdata/fuzz/${name}/*)
  if(seed_files)
    list(JOIN seed_files "," seed_list)
    set(seeds -seed_inputs=${seed_list})
  endif()
  add_test(NAME ${name} COMMAND ${name} -runs=${TAVIX_FUZZ_RUNS}
                                -max_total_time=${TAVIX_FUZZ_TEST_SECONDS} ${options} -timeout=10
                                -rss_limit_mb=2048 ${seeds})
endfunction()
