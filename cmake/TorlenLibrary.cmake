# torlen_library(<folder> [DEPENDS <folder>...] [LIBS <system library>...])
#
# Builds src/<folder>/**/*.cpp (one level of sub-folders by convention) into the static library torlen_<folder>. DEPENDS
# names other subsystem folders; CMake refuses a cycle among them. Every library made is listed in
# the global property TORLEN_LIBRARIES, which the fuzz targets link against.
function(torlen_library folder)
  cmake_parse_arguments(ARG "" "" "DEPENDS;LIBS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
  set(target torlen_${folder})
  set_property(GLOBAL APPEND PROPERTY TORLEN_LIBRARIES ${target})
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

# torlen_tests(<folder> [LIBS <library>...])
#
# Builds tests/<folder>/**/*_test.cpp into one GoogleTest executable linked
# against torlen_<folder>, the test support code and any oracle libraries.
function(torlen_tests folder)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp")
  if(NOT sources)
    return()
  endif()
  set(target torlen_${folder}_tests)
  add_executable(${target} ${sources})
  target_link_libraries(${target} PRIVATE torlen_${folder} torlen_test_support
                        GTest::gtest_main ${ARG_LIBS})
  gtest_discover_tests(${target} DISCOVERY_MODE PRE_TEST
                       PROPERTIES ENVIRONMENT "TORLEN_SOURCE_DIR=${PROJECT_SOURCE_DIR}")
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
