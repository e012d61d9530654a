# torlen_library(<folder> [DEPENDS <folder>...] [LIBS <system library>...]
#                [RECORD <stem>... [RECORD_DEPENDS <folder>...]] [EXCLUDE <file>...])
#
# Builds src/<folder>/**/*.cpp (one level of sub-folders by convention) into the static library
# torlen_<folder>. DEPENDS names other subsystem folders; CMake refuses a cycle among them.
# EXCLUDE leaves files of the folder out (relative to it: the program's main.cpp).
#
# RECORD names files of the folder (by stem: `toolpath` for toolpath.h and toolpath.cpp) that hold
# a record which lower subsystems keep, such as the document holding toolpaths. They build apart as
# torlen_<folder>_record, which depends only on RECORD_DEPENDS and which torlen_<folder> links; a
# lower library names it as `DEPENDS <folder>_record`.
#
# ABOVE names sub-folders that sit above libraries which themselves use this one (the GPU
# library's back-end choice opens windows through the platform layer, which draws with the GPU
# library): they build apart as torlen_<folder>_<first sub-folder>, on torlen_<folder> and
# ABOVE_DEPENDS.
#
# Every library made is listed in the global property TORLEN_LIBRARIES, which the fuzz targets
# link against.
function(torlen_library folder)
  cmake_parse_arguments(ARG "" "" "ABOVE;DEPENDS;LIBS;RECORD;RECORD_DEPENDS;ABOVE_DEPENDS;EXCLUDE"
                        ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
  foreach(file IN LISTS ARG_EXCLUDE)
    list(REMOVE_ITEM sources "${CMAKE_CURRENT_SOURCE_DIR}/${file}")
  endforeach()
  set(target torlen_${folder})
  set_property(GLOBAL APPEND PROPERTY TORLEN_LIBRARIES ${target})
  if(ARG_ABOVE)
    set(above_sources)
    foreach(sub IN LISTS ARG_ABOVE)
      file(GLOB_RECURSE sub_sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/${sub}/*.cpp")
      list(APPEND above_sources ${sub_sources})
    endforeach()
    list(REMOVE_ITEM sources ${above_sources})
    list(GET ARG_ABOVE 0 first_above)
    set(above torlen_${folder}_${first_above})
    add_library(${above} STATIC ${above_sources})
    target_include_directories(${above} PUBLIC "${PROJECT_SOURCE_DIR}/src")
    target_link_libraries(${above} PUBLIC ${target})
    foreach(dep IN LISTS ARG_ABOVE_DEPENDS)
      target_link_libraries(${above} PUBLIC torlen_${dep})
    endforeach()
    set_property(GLOBAL APPEND PROPERTY TORLEN_LIBRARIES ${above})
  endif()
  if(ARG_RECORD)
    set(record_sources)
    foreach(stem IN LISTS ARG_RECORD)
      set(source "${CMAKE_CURRENT_SOURCE_DIR}/${stem}.cpp")
      if(NOT EXISTS "${source}")
        message(FATAL_ERROR "torlen_library(${folder}): no record source ${stem}.cpp")
      endif()
      list(APPEND record_sources "${source}")
    endforeach()
    list(REMOVE_ITEM sources ${record_sources})
    set(record torlen_${folder}_record)
    add_library(${record} STATIC ${record_sources})
    target_include_directories(${record} PUBLIC "${PROJECT_SOURCE_DIR}/src")
    foreach(dep IN LISTS ARG_RECORD_DEPENDS)
      target_link_libraries(${record} PUBLIC torlen_${dep})
    endforeach()
    list(APPEND ARG_DEPENDS ${folder}_record)
  endif()
  if(sources)
    set(scope PUBLIC)
    add_library(${target} STATIC ${sources})
  else()
    # A folder with headers only so far.
    set(scope INTERFACE)
    add_library(${target} INTERFACE)
  endif()
  target_include_directories(${target} ${scope} "${PROJECT_SOURCE_DIR}/src")
  foreach(dep IN LISTS ARG_DEPENDS)
    target_link_libraries(${target} ${scope} torlen_${dep})
  endforeach()
  if(ARG_LIBS)
    target_link_libraries(${target} ${scope} ${ARG_LIBS})
  endif()
endfunction()

# The compile options of test programs' own code. In the sanitizer builds it is compiled
# unoptimised: the long test bodies take several times longer to compile optimised, and the
# libraries under test keep their optimisation. The test bodies also leave out the null,
# alignment and dynamic-type checks: in GoogleTest's macros every member access gets one, a
# quarter of a test unit's compile time. The libraries, the program's own code, keep them; the
# test bodies keep the address checks and the other undefined-behaviour checks.
function(torlen_test_compile_options target)
  if(TORLEN_SANITIZE OR TORLEN_TSAN)
    target_compile_options(${target} PRIVATE -O0)
  endif()
  if(TORLEN_SANITIZE)
    target_compile_options(${target} PRIVATE -fno-sanitize=null,alignment,vptr)
    # AddressSanitizer checks each memory access of the test bodies through a call into its
    # run-time rather than inline: the same checks, with a sixth less compile for a test unit,
    # and the test bodies do little of the run time's memory work.
    target_compile_options(${target} PRIVATE --param=asan-instrumentation-with-call-threshold=0)
  endif()
endfunction()

# The suite patterns of the folder's entry in TORLEN_TSAN_TESTS (the Makefile's TSAN_TESTS:
# "<folder>[:<gtest filter>]" entries): one regular expression per positive pattern of its
# filter, none for a program that runs whole.
function(torlen_tsan_filter folder suites)
  set(patterns)
  separate_arguments(entries UNIX_COMMAND "${TORLEN_TSAN_TESTS}")
  foreach(entry IN LISTS entries)
    string(REGEX MATCH "^[^:]*" name "${entry}")
    if(NOT name STREQUAL folder)
      continue()
    endif()
    string(LENGTH "${name}" skip)
    string(SUBSTRING "${entry}" ${skip} -1 filter)
    # Negative patterns (after "-") only take cases away: the positive ones choose the files.
    string(REGEX REPLACE "-.*$" "" filter "${filter}")
    string(REPLACE ":" ";" filter "${filter}")
    foreach(pattern IN LISTS filter)
      if(pattern STREQUAL "")
        continue()
      endif()
      string(REGEX REPLACE "[.].*$" "" suite "${pattern}")
      string(REGEX REPLACE "([][+^$(){}|\\])" "\\\\\\1" suite "${suite}")
      string(REPLACE "*" ".*" suite "${suite}")
      string(REPLACE "?" "." suite "${suite}")
      list(APPEND patterns "${suite}")
    endforeach()
  endforeach()
  set(${suites} "${patterns}" PARENT_SCOPE)
endfunction()

# The files of `sources` that define a test suite whose name matches one of `suites` (regular
# expressions of whole names). A pattern no file matches stops the configure: the Makefile's
# filter and the tests would have drifted apart.
function(torlen_sources_of_suites out sources suites folder)
  set(kept)
  set(unmatched ${suites})
  foreach(source IN LISTS sources)
    file(STRINGS "${source}" lines REGEX
         "^(TEST|TEST_F|TEST_P|TYPED_TEST|TYPED_TEST_P)\\( *[A-Za-z_][A-Za-z0-9_]*|^INSTANTIATE_TEST_SUITE_P\\( *[A-Za-z_][A-Za-z0-9_]*, *[A-Za-z_][A-Za-z0-9_]*")
    set(names)
    foreach(line IN LISTS lines)
      if(line MATCHES "^INSTANTIATE_TEST_SUITE_P\\( *([A-Za-z0-9_]+), *([A-Za-z0-9_]+)")
        list(APPEND names "${CMAKE_MATCH_1}/${CMAKE_MATCH_2}")
      elseif(line MATCHES "^[A-Z_]+\\( *([A-Za-z0-9_]+)")
        list(APPEND names "${CMAKE_MATCH_1}")
      endif()
    endforeach()
    list(REMOVE_DUPLICATES names)
    set(wanted FALSE)
    foreach(suite IN LISTS suites)
      foreach(name IN LISTS names)
        if(name MATCHES "^${suite}$")
          set(wanted TRUE)
          list(REMOVE_ITEM unmatched "${suite}")
        endif()
      endforeach()
    endforeach()
    if(wanted)
      list(APPEND kept "${source}")
    endif()
  endforeach()
  if(unmatched)
    message(FATAL_ERROR "TSAN_TESTS names suites of ${folder} that no test file defines: ${unmatched}")
  endif()
  set(${out} "${kept}" PARENT_SCOPE)
endfunction()

# torlen_test_environment(<target> <VAR=value>...)
#
# The environment CTest gives the test program, for a run by hand from the build folder with
# none of its own: a generated source of the program sets each variable that is not set already
# before any other code of the program runs, and makes LSAN_OPTIONS' value LeakSanitizer's
# defaults (the sanitizer reads its options before that, and LSAN_OPTIONS still overrides them).
function(torlen_test_environment target)
  set(sets "")
  set(lsan "")
  foreach(entry IN LISTS ARGN)
    string(FIND "${entry}" "=" at)
    string(SUBSTRING "${entry}" 0 ${at} name)
    math(EXPR from "${at} + 1")
    string(SUBSTRING "${entry}" ${from} -1 value)
    if(name STREQUAL "LSAN_OPTIONS")
      set(lsan "${value}")
    else()
      string(APPEND sets "  ::setenv(\"${name}\", R\"torlen(${value})torlen\", 0);\n")
    endif()
  endforeach()
  set(source "${CMAKE_CURRENT_BINARY_DIR}/${target}_environment.cpp")
  file(GENERATE OUTPUT "${source}" CONTENT
"// Made by torlen_test_environment(): the environment CTest gives ${target}.
#include <cstdlib>

namespace {

[[gnu::constructor(101)]] void setTestEnvironment() {
${sets}}

}  // namespace

extern \"C\" const char* __lsan_default_options() { return R\"torlen(${lsan})torlen\"; }
")
  target_sources(${target} PRIVATE "${source}")
  set_source_files_properties("${source}" PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON
                              SKIP_PRECOMPILE_HEADERS ON GENERATED ON)
endfunction()

# torlen_tests(<folder> [LIBS <library>...] [ONE_RUN] [ENVIRONMENT <VAR=value>...]
#              [THREADED <file>...] [TSAN_WHOLE] [EXCLUDE <sub-folder>...]
#              [UNDER_TEST <library>])
#
# Builds tests/<folder>/**/*_test.cpp into one GoogleTest executable linked
# against torlen_<folder> (or the UNDER_TEST library), the test support code and any oracle
# libraries.
# ONE_RUN makes the executable one CTest test whose cases run in series in one
# process (cases that share one display server and its pointer); otherwise each
# test suite is a CTest test of its own, its cases in series in one process, so the cases of
# one suite must not depend on running alone. ENVIRONMENT adds to the tests' environment.
#
# In a ThreadSanitizer build (TORLEN_TSAN) a folder whose TSAN_TESTS entry has a filter builds only
# the files that define the suites it names (what runs there, and no more to compile); else the
# executable holds only the files whose tests start threads: every file that names std::thread, std::jthread, std::async or markOpWorker, the files
# listed after THREADED (relative to the folder: threads started inside the code under test), or
# all of them with TSAN_WHOLE. A folder with none builds no executable there.
#
# EXCLUDE leaves out sub-folders that make a test program of their own (relative to the folder).
function(torlen_tests folder)
  cmake_parse_arguments(ARG "ONE_RUN;TSAN_WHOLE" "UNDER_TEST" "LIBS;ENVIRONMENT;THREADED;EXCLUDE"
                        ${ARGN})
  if(NOT ARG_UNDER_TEST)
    set(ARG_UNDER_TEST torlen_${folder})
  endif()
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp")
  foreach(sub IN LISTS ARG_EXCLUDE)
    list(FILTER sources EXCLUDE REGEX "^${CMAKE_CURRENT_SOURCE_DIR}/${sub}/")
  endforeach()
  torlen_tsan_filter(${folder} tsan_suites)
  if(TORLEN_TSAN AND tsan_suites)
    torlen_sources_of_suites(sources "${sources}" "${tsan_suites}" ${folder})
  elseif(TORLEN_TSAN AND NOT ARG_TSAN_WHOLE)
    set(threaded)
    foreach(source IN LISTS sources)
      file(STRINGS "${source}" hits REGEX "std::(j?thread|async)([^_a-zA-Z0-9]|$)|markOpWorker" LIMIT_COUNT 1)
      if(hits)
        list(APPEND threaded "${source}")
      endif()
    endforeach()
    foreach(file IN LISTS ARG_THREADED)
      list(APPEND threaded "${CMAKE_CURRENT_SOURCE_DIR}/${file}")
    endforeach()
    list(REMOVE_DUPLICATES threaded)
    set(sources ${threaded})
  endif()
  if(NOT sources)
    return()
  endif()
  set(target torlen_${folder}_tests)
  add_executable(${target} ${sources})
  target_link_libraries(${target} PRIVATE ${ARG_UNDER_TEST} torlen_test_support
                        GTest::gtest_main ${ARG_LIBS})
  torlen_test_compile_options(${target})
  # Nearly every test file reads these headers: one precompiled header, made once, serves every
  # test program (it costs some 20 s of compile in the sanitizer build, once per program before).
  if(NOT TARGET torlen_test_pch)
    set(pch_source "${PROJECT_BINARY_DIR}/torlen_test_pch.cpp")
    if(NOT EXISTS "${pch_source}")
      file(WRITE "${pch_source}" "// The test programs' shared precompiled header is made here.\n")
    endif()
    add_library(torlen_test_pch OBJECT "${pch_source}")
    target_link_libraries(torlen_test_pch PRIVATE GTest::gtest)
    torlen_test_compile_options(torlen_test_pch)
    target_precompile_headers(torlen_test_pch PRIVATE
      <gtest/gtest.h> <nlohmann/json.hpp>
      <algorithm> <cmath> <cstdint> <cstdio> <cstdlib> <cstring> <filesystem> <fstream>
      <functional> <limits> <map> <memory> <numbers> <optional> <random> <set> <span> <sstream>
      <string> <string_view> <thread> <vector>)
  endif()
  target_precompile_headers(${target} REUSE_FROM torlen_test_pch)
  # Mesa's software renderers start a thread per core by default: beside a whole parallel run,
  # the test windows' dozens of threads wait on each other. With none (LP_NUM_THREADS=0) the
  # drawing thread rasterizes itself: the same pixels, without handing each frame's tiles to other
  # threads, a tenth less CPU for the window programs (the app program 194 -> 174 CPU-seconds).
  # One Mesa shader cache for the whole build: llvmpipe compiles a program's shaders with LLVM
  # (half the time of a case that draws a view the first time), and each test process would
  # compile the same ones again into a cache under its own temporary home.
  set(environment "TORLEN_SOURCE_DIR=${PROJECT_SOURCE_DIR}" "LP_NUM_THREADS=0"
                  "MESA_SHADER_CACHE_DIR=${PROJECT_BINARY_DIR}/mesa-shader-cache" ${ARG_ENVIRONMENT})
  torlen_test_environment(${target} ${environment})
  if(ARG_ONE_RUN)
    add_test(NAME ${target} COMMAND ${target})
    # The one long process starts first, so the other cores take the short tests beside it.
    set_tests_properties(${target} PROPERTIES ENVIRONMENT "${environment}" COST 1000)
  else()
    # One CTest test per test suite, found when CTest starts (the program lists its cases): a
    # suite's cases share one process, which saves the sanitizer's start-up per case (a quarter
    # of a second in the large programs), while CTest still spreads the suites over the cores.
    set(suites_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_suites.cmake")
    file(GENERATE OUTPUT "${suites_file}" CONTENT
"set(program [==[$<TARGET_FILE:${target}>]==])
set(environment [==[${environment}]==])
execute_process(COMMAND \"\${program}\" --gtest_list_tests OUTPUT_VARIABLE listing
                RESULT_VARIABLE listed ERROR_VARIABLE listing_error)
if(NOT listed EQUAL 0)
  add_test(\"${folder}:listing\" \"\${program}\" --gtest_list_tests)
else()
  # Suite lines start in the first column; case lines are indented. Matching the whole text
  # keeps brackets and semicolons of parameter comments out of CMake's list splitting.
  string(REGEX MATCHALL \"(^|\\n)[A-Za-z_][A-Za-z0-9_/]*[.]\" suites \"\${listing}\")
  foreach(suite IN LISTS suites)
    string(REGEX REPLACE \"^\\n|[.]$\" \"\" suite \"\${suite}\")
    add_test(\"${folder}:\${suite}\" \"\${program}\" \"--gtest_filter=\${suite}.*\")
    set_tests_properties(\"${folder}:\${suite}\" PROPERTIES ENVIRONMENT \"\${environment}\")
  endforeach()
endif()
")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${suites_file}")
  endif()
endfunction()

# torlen_bench(<name> <sources...> [LIBS <library>...])
function(torlen_bench name)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  add_executable(bench_${name} ${ARG_UNPARSED_ARGUMENTS})
  target_link_libraries(bench_${name} PRIVATE benchmark::benchmark ${ARG_LIBS})
endfunction()

# torlen_fuzz(<source>)
#
# Builds tests/fuzz/<format>_fuzz.cpp into the libFuzzer program fuzz_<format>, linked against
# every project library.
function(torlen_fuzz source)
  get_filename_component(name "${source}" NAME_WE)
  string(REGEX REPLACE "_fuzz$" "" name "${name}")
  get_property(libraries GLOBAL PROPERTY TORLEN_LIBRARIES)
  add_executable(fuzz_${name} ${source})
  target_compile_options(fuzz_${name} PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_options(fuzz_${name} PRIVATE -fsanitize=fuzzer,address,undefined)
  target_include_directories(fuzz_${name} PRIVATE "${PROJECT_SOURCE_DIR}/tests")
  target_link_libraries(fuzz_${name} PRIVATE ${libraries})
endfunction()
