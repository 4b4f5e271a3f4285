# Helpers shared by every folder's CMakeLists.txt: one library per folder, one test
# executable per folder (each Wine start costs seconds, so not one per test case).

set(ZIPSFX_SHARED_DIR "${PROJECT_SOURCE_DIR}/../shared" CACHE PATH
    "Folder with the test corpus and the benchmark scripts (absent in a user's clone)")
get_filename_component(ZIPSFX_SHARED_DIR "${ZIPSFX_SHARED_DIR}" ABSOLUTE)

option(ZIPSFX_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
option(ZIPSFX_FUZZ "Build the libFuzzer targets (clang only)" OFF)

if(ZIPSFX_SANITIZE)
    add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all
                        -fno-omit-frame-pointer)
    add_link_options(-fsanitize=address,undefined)
endif()

if(ZIPSFX_FUZZ AND CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    # Coverage instrumentation for every library, so the fuzz targets see into the code they
    # drive; only the targets themselves link the fuzzer's main.
    add_compile_options(-fsanitize=fuzzer-no-link)
endif()

if(WIN32)
    # Static linking: the executables must run without the MinGW run-time DLLs beside them.
    add_link_options(-static -static-libgcc -static-libstdc++)
    # Reproducible: the same sources give the same bytes in any folder, so anyone can check a
    # published stub by building it. No link time in the header (the PE checksum the linker
    # writes then depends on the content alone), and no folder names in the code.
    add_link_options(-Wl,--no-insert-timestamp)
    # The later map wins where both match (a build folder inside the sources).
    add_compile_options("$<$<COMPILE_LANGUAGE:C,CXX>:-ffile-prefix-map=${PROJECT_SOURCE_DIR}/=>"
                        "$<$<COMPILE_LANGUAGE:C,CXX>:-ffile-prefix-map=${CMAKE_BINARY_DIR}/=>")
else()
    set(ZIPSFX_STUB "" CACHE FILEPATH
        "The Windows stub (zipsfx.exe of a windows build) that this build places beside mksfx and installs")
endif()

function(zipsfx_warnings target)
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Werror)
endfunction()

# zipsfx_library(NAME SOURCES ... DEPS ...): the library of one folder.
function(zipsfx_library name)
    cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
    add_library(${name} STATIC ${ARG_SOURCES})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${ARG_DEPS})
    zipsfx_warnings(${name})
endfunction()

# zipsfx_tests(NAME SOURCES ... DEPS ...): the unit tests of one folder, one ctest entry.
function(zipsfx_tests name)
    cmake_parse_arguments(ARG "" "TIMEOUT" "SOURCES;DEPS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE ${ARG_DEPS} zipsfx_testsupport GTest::gtest_main)
    zipsfx_warnings(${name})
    add_test(NAME ${name} COMMAND ${name})
    if(NOT ARG_TIMEOUT)
        set(ARG_TIMEOUT 600)
    endif()
    set_tests_properties(${name} PROPERTIES TIMEOUT ${ARG_TIMEOUT})
    if(WIN32)
        set_tests_properties(${name} PROPERTIES FIXTURES_REQUIRED wine)
    endif()
endfunction()

macro(zipsfx_setup_googletest)
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
    set(gtest_disable_pthreads OFF CACHE BOOL "" FORCE)
    add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
    if(NOT TARGET GTest::gtest_main)
        add_library(GTest::gtest ALIAS gtest)
        add_library(GTest::gtest_main ALIAS gtest_main)
    endif()
    if(WIN32)
        # One Wine prefix per build folder, created once before the first test and its
        # wineserver stopped after the last one.
        set(ZIPSFX_WINEPREFIX "${CMAKE_BINARY_DIR}/wineprefix")
        add_test(NAME wine_prefix COMMAND ${PROJECT_SOURCE_DIR}/cmake/wine-prefix ${ZIPSFX_WINEPREFIX})
        set_tests_properties(wine_prefix PROPERTIES FIXTURES_SETUP wine TIMEOUT 300)
        add_test(NAME wine_stop COMMAND ${PROJECT_SOURCE_DIR}/cmake/wine-stop ${ZIPSFX_WINEPREFIX})
        set_tests_properties(wine_stop PROPERTIES FIXTURES_CLEANUP wine)
    endif()
endmacro()

# zipsfx_benchmark(NAME SOURCES ... DEPS ...): a Google Benchmark program (host build only;
# benchmarks are run by scripts/bench, never by the tests).
function(zipsfx_benchmark name)
    cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
    if(WIN32 OR ZIPSFX_SANITIZE)
        return()
    endif()
    find_package(benchmark QUIET)
    if(NOT benchmark_FOUND)
        return()
    endif()
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE ${ARG_DEPS} benchmark::benchmark)
    zipsfx_warnings(${name})
endfunction()

# zipsfx_fuzzer(NAME SOURCES ... DEPS ... SEEDS dir [SECONDS n]): a libFuzzer target
# (host-asan build with clang), with a bounded smoke run registered as a test. New inputs go
# into a corpus folder under the build folder; the seeds in the source tree are only read.
function(zipsfx_fuzzer name)
    cmake_parse_arguments(ARG "" "SECONDS" "SOURCES;DEPS;SEEDS" ${ARGN})
    if(NOT ZIPSFX_FUZZ OR NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
        return()
    endif()
    if(NOT ARG_SECONDS)
        set(ARG_SECONDS 30)
    endif()
    add_executable(${name} ${ARG_SOURCES})
    target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    target_link_libraries(${name} PRIVATE ${ARG_DEPS})
    zipsfx_warnings(${name})
    set(work ${CMAKE_CURRENT_BINARY_DIR}/${name}.work)
    file(MAKE_DIRECTORY ${work}/corpus ${work}/artifacts)
    add_test(NAME ${name}_smoke
             COMMAND ${name} -max_total_time=${ARG_SECONDS} -timeout=10 -rss_limit_mb=2048
                     -artifact_prefix=${work}/artifacts/ -print_final_stats=1
                     ${work}/corpus ${ARG_SEEDS})
    set_tests_properties(${name}_smoke PROPERTIES TIMEOUT 300
                         ENVIRONMENT "ASAN_OPTIONS=detect_leaks=1")
endfunction()
