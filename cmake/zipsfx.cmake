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

option(ZIPSFX_TSAN "Build with ThreadSanitizer (the extraction workers' tests)" OFF)
if(ZIPSFX_TSAN)
    add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
    add_link_options(-fsanitize=thread)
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

# The stub's libraries, compiled as the Windows build's zipsfx.exe is made of them; the tests and
# mksfx there link the same compiled code (the stub adds link-time optimisation, see below).
if(WIN32)
    set(ZIPSFX_STUB_FLAGS_DEFAULT ON)
else()
    set(ZIPSFX_STUB_FLAGS_DEFAULT OFF)
endif()
option(ZIPSFX_STUB_SIZE_FLAGS
       "Build the stub's libraries small (-Oz, droppable sections, assertions), their hot code fast"
       ${ZIPSFX_STUB_FLAGS_DEFAULT})
# Small: each function and object in a section of its own, which the stub's link drops when
# nothing uses it; the standard library's assertions (index checks that end the program; they
# also make the string code part of our objects instead of two whole precompiled string
# classes, see app/runtime/standard_library_failures.cpp). Fast: the hot code (the Inflate loops,
# CRC-32, the buffered streams) raises its own level to -O2 where ZIPSFX_BUILT_FOR_SIZE is
# defined (#pragma GCC optimize after the file's throwing helpers, see
# codecs/inflate_decompressor.cpp): a per-file -O2 cannot be used, because under link-time
# optimisation GNU ld for PE then fails to merge the vtables of the exception family between
# code built at two levels ("multiple definition of VTT for ...").
# -Oz rather than -Os, and the stack kept 4-byte aligned as Windows on i686 promises (nothing
# of the stub's needs more; the one function with vector code realigns its own frame): about
# 1 KB each. Arguments are pushed rather than stored into a frame reserved in advance: mingw
# reserves it only because its stack-probe call (-mstack-arg-probe) needs it, and pushing makes
# the code some 11 KB smaller. Frames over a page are still probed page by page, as Windows
# needs below its guard page, by -fstack-clash-protection, which needs no reserved frame.
# Static locals are initialised without guards (the guards' code and tables are some 3 KB):
# the stub's extraction workers run only the decoders, the CRC-32 and the file streams, whose
# one static local (the CRC-32 tables) is made before the first worker starts
# (readers/zip_entry_pool.cpp), and the deciphers, whose static locals (the CNG providers, the
# ZipCrypto table) the planner makes when it checks the password, before it hands over the
# first encrypted entry; everything else runs on the main thread.
# The unwind tables keep an entry for every function, -fno-asynchronous-unwind-tables or not:
# with exceptions on, the assembler's tables (.cfi directives) hold one per function. Only the
# tables GCC writes itself (-fno-dwarf2-cfi-asm) leave out functions that cannot throw, and
# those tables, with a four-byte advance wherever the assembler writes one byte, came out
# 18 KB larger while leaving out 6 of the stub's 1,033 entries.
set(ZIPSFX_STUB_COMPILE_OPTIONS -Oz -mpreferred-stack-boundary=2 -mno-stack-arg-probe
    -fstack-clash-protection -fomit-frame-pointer -fno-threadsafe-statics -ffunction-sections
    -fdata-sections -D_GLIBCXX_ASSERTIONS -DZIPSFX_BUILT_FOR_SIZE)
# The cold code keeps a frame pointer: with pushed arguments its unwind tables then need no
# entry per push (3 KB). The files with hot code (the FAST sources of zipsfx_library) keep the
# register free, where a seventh register is worth a tenth of Inflate's speed on i686: their
# -O2 pragma cannot free it: under link-time optimisation the register is only free where the
# link's default omits the frame pointer, and the link takes that default from its first
# object, the stub's main.cpp, which is therefore built without the cold options.
set(ZIPSFX_STUB_COLD_OPTIONS -fno-omit-frame-pointer)
option(ZIPSFX_STUB_LTO "Optimise the stub at link time (one partition)"
       ${ZIPSFX_STUB_FLAGS_DEFAULT})

# Link-time optimisation is for the stub (and the Windows benchmarks, which measure its code)
# alone: each stub library has a twin NAME_lto built from the same sources that holds
# intermediate code, and only zipsfx_stub_link() links the twins. The rest links the plain
# libraries, because GNU ld for PE (binutils 2.40) fails on almost any other mix: an inline
# function or vtable in a plain object and in an intermediate-code one, or the vtables of the
# exception family (virtual base, so a VTT beside each vtable) from objects compiled with other
# options, end in "multiple definition"; objects that hold both kinds of code break plain links.
# The stub's own objects are all compiled alike, which is why its link works.
# The twins and the objects linked with them are built without run-time type information
# (some 6 KB of names and records in the stub; nothing in it asks a type at run time, the
# exception family tells its classes apart by generic::Lineage). The plain libraries keep it,
# for the tests, which name the class of what was thrown.
set(ZIPSFX_STUB_LTO_OPTIONS -flto -fno-rtti)

# zipsfx_library(NAME SOURCES ... [FAST ...] DEPS ... [OUTSIDE_STUB]): the library of one
# folder. FAST: those of its sources that hold hot code (raised to -O2 by their own pragma).
# OUTSIDE_STUB: a library the stub never contains (mksfx's, the tests'), built as everything
# else is. Without SOURCES the folder is all headers (templates): an interface library that
# passes on its include folder and DEPS, its code compiled, with their flags, in the libraries
# that use it.
function(zipsfx_library name)
    cmake_parse_arguments(ARG "OUTSIDE_STUB" "" "SOURCES;FAST;DEPS" ${ARGN})
    if(NOT ARG_SOURCES)
        add_library(${name} INTERFACE)
        target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR})
        target_link_libraries(${name} INTERFACE ${ARG_DEPS})
        return()
    endif()
    add_library(${name} STATIC ${ARG_SOURCES})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${ARG_DEPS})
    zipsfx_warnings(${name})
    if(NOT ZIPSFX_STUB_SIZE_FLAGS OR ARG_OUTSIDE_STUB)
        return()
    endif()
    foreach(source IN LISTS ARG_SOURCES)
        if(NOT source IN_LIST ARG_FAST)
            set_property(SOURCE ${source} APPEND PROPERTY COMPILE_OPTIONS
                         ${ZIPSFX_STUB_COLD_OPTIONS})
        endif()
    endforeach()
    target_compile_options(${name} PRIVATE ${ZIPSFX_STUB_COMPILE_OPTIONS})
    if(ZIPSFX_STUB_LTO)
        # The twins of our own libraries; decided when the build is generated, since a
        # library may name one defined after it.
        set(deps)
        foreach(dep IN LISTS ARG_DEPS)
            if(dep MATCHES "^zipsfx_")
                list(APPEND deps "$<IF:$<TARGET_EXISTS:${dep}_lto>,${dep}_lto,${dep}>")
            else()
                list(APPEND deps ${dep})
            endif()
        endforeach()
        add_library(${name}_lto STATIC EXCLUDE_FROM_ALL ${ARG_SOURCES})
        target_include_directories(${name}_lto PUBLIC ${PROJECT_SOURCE_DIR})
        target_link_libraries(${name}_lto PUBLIC ${deps})
        zipsfx_warnings(${name}_lto)
        target_compile_options(${name}_lto PRIVATE ${ZIPSFX_STUB_COMPILE_OPTIONS}
                               ${ZIPSFX_STUB_LTO_OPTIONS})
    endif()
endfunction()

# zipsfx_stub_link(TARGET LIBRARIES...): links TARGET with the stub's libraries as the stub is
# linked: their link-time optimised twins when ZIPSFX_STUB_LTO is on, TARGET's own objects
# then holding intermediate code too. One partition: GCC 12 stops with an internal compiler
# error in its default partitioning of the stub, and one is also the smallest.
function(zipsfx_stub_link target)
    if(NOT ZIPSFX_STUB_SIZE_FLAGS OR NOT ZIPSFX_STUB_LTO)
        target_link_libraries(${target} PRIVATE ${ARGN})
        return()
    endif()
    foreach(library IN LISTS ARGN)
        if(library MATCHES "^zipsfx_")
            target_link_libraries(${target} PRIVATE
                                  "$<IF:$<TARGET_EXISTS:${library}_lto>,${library}_lto,${library}>")
        else()
            target_link_libraries(${target} PRIVATE ${library})
        endif()
    endforeach()
    target_compile_options(${target} PRIVATE $<$<COMPILE_LANGUAGE:C,CXX>:${ZIPSFX_STUB_LTO_OPTIONS}>)
    target_link_options(${target} PRIVATE -flto -flto-partition=one)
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

# zipsfx_selected_tests(NAME PROGRAM target FILTER pattern [RUNNER command ...] [TIMEOUT s]
# [LABELS ...]): a ctest entry of its own for the cases of a test program that a gtest filter
# selects (run again under other conditions, or slow ones run side by side), through RUNNER
# when given and the emulator when cross-compiling. cmake/gtest-selected fails the entry when
# the filter selects no case, so a case renamed or removed cannot pass unseen, and reports it
# as skipped when every selected case skipped itself.
function(zipsfx_selected_tests name)
    cmake_parse_arguments(ARG "" "PROGRAM;FILTER;TIMEOUT" "RUNNER;LABELS" ${ARGN})
    set(emulator)
    if(CMAKE_CROSSCOMPILING AND CMAKE_CROSSCOMPILING_EMULATOR)
        set(emulator ${CMAKE_CROSSCOMPILING_EMULATOR})
    endif()
    add_test(NAME ${name}
             COMMAND ${PROJECT_SOURCE_DIR}/cmake/gtest-selected ${ARG_RUNNER} ${emulator}
                     $<TARGET_FILE:${ARG_PROGRAM}> --gtest_filter=${ARG_FILTER})
    set_tests_properties(${name} PROPERTIES SKIP_RETURN_CODE 77)
    if(ARG_TIMEOUT)
        set_tests_properties(${name} PROPERTIES TIMEOUT ${ARG_TIMEOUT})
    endif()
    if(ARG_LABELS)
        set_tests_properties(${name} PROPERTIES LABELS "${ARG_LABELS}")
    endif()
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

# zipsfx_benchmark(NAME SOURCES ... DEPS ...): a benchmark program (benchmarks are run by
# scripts/bench, never by the tests). Host: Google Benchmark. Windows, where Debian has no
# Google Benchmark: the same sources over bench/tiny_benchmark.h, run under Wine.
function(zipsfx_benchmark name)
    cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
    if(ZIPSFX_SANITIZE)
        return()
    endif()
    if(WIN32)
        add_executable(${name} ${ARG_SOURCES})
        target_compile_definitions(${name} PRIVATE ZIPSFX_TINY_BENCHMARK)
        # The stub's code as the stub is linked.
        zipsfx_stub_link(${name} ${ARG_DEPS})
    else()
        find_package(benchmark QUIET)
        if(NOT benchmark_FOUND)
            return()
        endif()
        add_executable(${name} ${ARG_SOURCES})
        target_link_libraries(${name} PRIVATE ${ARG_DEPS} benchmark::benchmark)
    endif()
    zipsfx_warnings(${name})
endfunction()

# zipsfx_size_budget(TARGET LIMIT AIM): a test that TARGET's file is at most LIMIT bytes; it
# prints the size against LIMIT and the smaller AIM.
function(zipsfx_size_budget target limit aim)
    add_test(NAME ${target}_size_budget
             COMMAND ${CMAKE_COMMAND} -DFILE=$<TARGET_FILE:${target}> -DLIMIT=${limit} -DAIM=${aim}
                     -P ${PROJECT_SOURCE_DIR}/cmake/size-budget.cmake)
endfunction()

# zipsfx_fuzzer(NAME SOURCES ... DEPS ... SEEDS dir [SECONDS n] [KNOWN_FAULTS text]): a
# libFuzzer target (host-asan build with clang), with a bounded smoke run registered as a test.
# New inputs go into a corpus folder under the build folder; the seeds in the source tree are
# only read. KNOWN_FAULTS: the target finds faults that are not mended yet (the text says
# which); its smoke run is registered disabled, so that every ctest run lists it among the
# tests that did not run, and scripts/fuzz still runs the target.
function(zipsfx_fuzzer name)
    cmake_parse_arguments(ARG "" "SECONDS;KNOWN_FAULTS" "SOURCES;DEPS;SEEDS" ${ARGN})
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
    # An input may take a minute before it counts as a hang: the whole-archive target writes
    # real archives to disk under the sanitizers, and a loaded machine makes that 1-second
    # job take over 10.
    add_test(NAME ${name}_smoke
             COMMAND ${name} -max_total_time=${ARG_SECONDS} -timeout=60 -rss_limit_mb=2048
                     -artifact_prefix=${work}/artifacts/ -print_final_stats=1
                     ${work}/corpus ${ARG_SEEDS})
    set_tests_properties(${name}_smoke PROPERTIES TIMEOUT 300
                         ENVIRONMENT "ASAN_OPTIONS=detect_leaks=1")
    if(ARG_KNOWN_FAULTS)
        message(STATUS "${name}_smoke is disabled until its known faults are mended: "
                       "${ARG_KNOWN_FAULTS}")
        set_tests_properties(${name}_smoke PROPERTIES DISABLED TRUE LABELS known-faults)
    endif()
endfunction()
