# Build helpers shared by every subsystem: warnings, plug-in identity, tests and benchmarks.

# The host's product version; every plug-in's version block must carry it.
set(ZELVO_PRODUCT_VERSION "4, 0, 0, 7")

# Class identifier of each deliverable; the default INI file names the same ones.
set(ZELVO_CLASSID_Zelvo_TCh      "{6E1F0A11-3C52-4B8E-9A41-0C7D2B5E1001}")
set(ZELVO_CLASSID_Zelvo_ZozOvor  "{6E1F0A11-3C52-4B8E-9A41-0C7D2B5E1002}")
set(ZELVO_CLASSID_Zelvo_DinExec  "{6E1F0A11-3C52-4B8E-9A41-0C7D2B5E1003}")
set(ZELVO_CLASSID_Zelvo_SMath    "{6E1F0A11-3C52-4B8E-9A41-0C7D2B5E1004}")
set(ZELVO_CLASSID_Merkan_DV      "{6E1F0A11-3C52-4B8E-9A41-0C7D2B5E1005}")
set(ZELVO_CLASSID_Zelvo_PCDrv2   "{6E1F0A11-3C52-4B8E-9A41-0C7D2B5E1006}")

# Builds that run only part of the tests build only what those need: `zelvo_threads_tests` is every
# test labelled "threads" (with the plug-ins each depends on), `zelvo_sweep_tests` every test
# labelled "sweep" (generated cases under many seeds and clocks, which read ZELVO_FULL_SWEEP:
# tests/support/full_sweep.h), `zelvo_fuzz_targets` every libFuzzer target, `zelvo_benches` every
# benchmark. scripts/test.sh builds these for its ThreadSanitizer, Release and fuzzing runs.
add_custom_target(zelvo_threads_tests)
add_custom_target(zelvo_sweep_tests)
add_custom_target(zelvo_fuzz_targets)
add_custom_target(zelvo_benches)

# Production code builds clean under shadowing and conversion warnings; tests and benchmarks under
# -Wall -Wextra. With ZELVO_WERROR (set by CI) any warning fails the build.
option(ZELVO_WERROR "Treat warnings in our code as errors" OFF)
# GCC 12's optimiser warns about std::string's own copies once they are inlined (bounds, overlap and
# size warnings pointing into the library's headers for appends and inserts that are sound); GCC 13
# no longer does. Those three stay off in its optimised builds.
set(zelvo_library_false_warnings "")
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  set(zelvo_library_false_warnings
      "$<$<NOT:$<CONFIG:Debug>>:-Wno-array-bounds;-Wno-restrict;-Wno-stringop-overflow>")
endif()
# In a batched (unity) build GCC takes each source for a header the batch includes, and warns where
# a class there derives from or holds a file-local type (in a header included by several sources
# that would break the one-definition rule); a batched source is still compiled once, in one batch.
if(CMAKE_UNITY_BUILD AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  list(APPEND zelvo_library_false_warnings $<$<COMPILE_LANGUAGE:CXX>:-Wno-subobject-linkage>)
endif()
function(zelvo_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wshadow -Wconversion ${zelvo_library_false_warnings})
  # clang's -Wconversion also takes in signedness changes, which GCC's leaves to -Wsign-conversion:
  # both compilers check the same set.
  if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    target_compile_options(${target} PRIVATE -Wno-sign-conversion)
  endif()
  if(ZELVO_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()
function(zelvo_test_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra ${zelvo_library_false_warnings})
  if(ZELVO_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()

# Every test program compiles with one code model and one set of definitions, so that each reuses
# the shared precompiled header: position-independent as the Qt libraries want, and without the
# per-folder paths Qt's test library defines for a test-data lookup these tests don't use.
# In the AddressSanitizer build, which compiles the rest at -O1, the test programs compile unoptimised:
# on two cores that takes about a third off the build, and the tests' own code is seldom what they
# spend their time in (a test whose judge is, is OPTIMIZED: zelvo_add_test).
# zelvo_test_pch_options(target [OPTIMIZED]): OPTIMIZED keeps the build's optimisation.
function(zelvo_test_pch_options target)
  cmake_parse_arguments(O "OPTIMIZED" "" "" ${ARGN})
  target_compile_options(${target} PRIVATE -fPIC -UQT_TESTCASE_BUILDDIR -UQT_TESTCASE_SOURCEDIR)
  if(ZELVO_SANITIZE MATCHES "address" AND NOT O_OPTIMIZED)
    target_compile_options(${target} PRIVATE -O0)
  endif()
endfunction()

# zelvo_version_block(target PRODUCT_VERSION ver SPECIAL_BUILD text)
# Embeds the version block in the ELF section ".zelvo_version", where the platform loader reads it
# from the file before the library is loaded.
function(zelvo_version_block target)
  cmake_parse_arguments(VB "" "PRODUCT_VERSION;SPECIAL_BUILD" "" ${ARGN})
  set(src ${CMAKE_CURRENT_BINARY_DIR}/${target}_version_block.c)
  set(ZELVO_VB_PRODUCT_VERSION "${VB_PRODUCT_VERSION}")
  set(ZELVO_VB_SPECIAL_BUILD "${VB_SPECIAL_BUILD}")
  configure_file(${PROJECT_SOURCE_DIR}/cmake/version_block.c.in ${src} @ONLY)
  target_sources(${target} PRIVATE ${src})
endfunction()

# zelvo_add_plugin(name SOURCES ... [LIBS ...])
# A plug-in loaded by file name: no "lib" prefix, ".so" suffix, its version block, the platform library.
function(zelvo_add_plugin name)
  cmake_parse_arguments(PL "" "" "SOURCES;LIBS" ${ARGN})
  add_library(${name} MODULE ${PL_SOURCES})
  set_target_properties(${name} PROPERTIES PREFIX "" SUFFIX ".so")
  target_link_libraries(${name} PRIVATE zelvo_platform ${PL_LIBS})
  # Every symbol a plug-in needs must resolve at link time, except under clang's sanitizers, whose
  # runtimes live in the executable that loads the plug-in.
  if(NOT (ZELVO_SANITIZE AND CMAKE_CXX_COMPILER_ID STREQUAL "Clang"))
    target_link_options(${name} PRIVATE -Wl,--no-undefined)
  endif()
  zelvo_warnings(${name})
  zelvo_version_block(${name} PRODUCT_VERSION "${ZELVO_PRODUCT_VERSION}"
                      SPECIAL_BUILD "${ZELVO_CLASSID_${name}}")
endfunction()

# zelvo_test_costs()
# Gives each test of the calling folder that tests/test_costs.txt lists its measured time as its
# COST, at the end of the folder (after every add_test there): CTest starts the costliest tests
# first, so that on a fresh build (no timings of its own yet) the short tests fill the other cores
# around the long ones instead of the run ending on a long one alone. A test the table does not list
# keeps CTest's own estimate; a COST the folder sets itself stays. zelvo_add_test calls it.
# It also gives every test but those labelled "realtime" one slot of the resource "cpus", and those
# one slot of the resource "waits": a test labelled so spends its time waiting on a machine paced at
# real time. A run that hands CTest a spec of as many "cpus" as it has cores and twice as many
# "waits" (scripts/test.sh), at three jobs a core, starts those beside the tests that keep the cores
# busy, never in their place: the waiting ones cannot take the jobs the cores' tests need. Without a
# spec CTest ignores the slots.
function(zelvo_test_costs)
  get_property(scheduled DIRECTORY PROPERTY zelvo_test_costs_scheduled)
  if(NOT scheduled)
    set_property(DIRECTORY PROPERTY zelvo_test_costs_scheduled ON)
    cmake_language(DEFER CALL zelvo_apply_test_costs)
  endif()
endfunction()
function(zelvo_apply_test_costs)
  get_property(tests DIRECTORY PROPERTY TESTS)
  foreach(test IN LISTS tests)
    get_test_property(${test} COST cost)
    if(NOT cost AND DEFINED ZELVO_TEST_COST_${test})
      set_tests_properties(${test} PROPERTIES COST ${ZELVO_TEST_COST_${test}})
    endif()
    get_test_property(${test} LABELS labels)
    get_test_property(${test} RESOURCE_GROUPS groups)
    if(NOT groups)
      if("realtime" IN_LIST labels)
        set_tests_properties(${test} PROPERTIES RESOURCE_GROUPS waits:1)
      else()
        set_tests_properties(${test} PROPERTIES RESOURCE_GROUPS cpus:1)
      endif()
    endif()
  endforeach()
endfunction()

# zelvo_add_test(name [QT] [OPTIMIZED] SOURCES ... [LIBS ...] [LABELS ...] [ENVIRONMENT ...]
#                [ISOLATE Suite.Case ...])
# One GoogleTest executable, one CTest test. QT: a GUI test, whose main function makes the
# QApplication on the offscreen platform. OPTIMIZED: a test that spends its time in its own code (a
# judge it computes), compiled in the AddressSanitizer build at the libraries' -O1 rather than
# unoptimised, with a precompiled header of its own. ISOLATE: cases that need a process of their own
# (state a loaded library keeps for the life of the process) run as CTest tests of their own.
function(zelvo_add_test name)
  if(NOT ZELVO_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(T "QT;OPTIMIZED" "" "SOURCES;LIBS;LABELS;ENVIRONMENT;ISOLATE" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests
    INSTALL_RPATH "\$ORIGIN/../bin")  # the platform library stays in bin/
  if(T_QT)
    target_link_libraries(${name} PRIVATE ${T_LIBS} zelvo_qt_test_main Qt6::Test GTest::gtest GTest::gmock)
    set_target_properties(${name} PROPERTIES AUTOMOC ON)
  else()
    target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  endif()
  # GUI tests too take the test framework's precompiled header and read the few Qt headers each
  # includes: GCC loads a precompiled header whole, and one holding all of Qt Widgets (over 300 MB)
  # costs each source more to load than those headers cost to read.
  target_compile_definitions(${name} PRIVATE
    ZELVO_TEST_DATA_DIR="${PROJECT_SOURCE_DIR}/tests/data"
    ZELVO_BIN_DIR="${ZELVO_BIN_DIR}")
  zelvo_test_warnings(${name})
  if(T_OPTIMIZED AND ZELVO_SANITIZE MATCHES "address")
    # The shared header is precompiled unoptimised, which an optimised compile cannot load.
    target_precompile_headers(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests/support/test_pch.h)
    zelvo_test_pch_options(${name} OPTIMIZED)
  else()
    target_precompile_headers(${name} REUSE_FROM zelvo_test_pch)
    zelvo_test_pch_options(${name})
  endif()
  set(props "")
  if(T_LABELS)
    list(APPEND props LABELS "${T_LABELS}")
  endif()
  if(T_ENVIRONMENT)
    list(APPEND props ENVIRONMENT "${T_ENVIRONMENT}")
  endif()
  if(props)
    list(PREPEND props PROPERTIES)
  endif()
  # One CTest test per executable: the cases run in one process, which for the sanitizer builds costs
  # a fraction of starting a process (and a QApplication) per case.
  set(tests ${name})
  set(rest "")
  if(T_ISOLATE)
    list(JOIN T_ISOLATE ":" isolated)
    set(rest --gtest_filter=-${isolated})
  endif()
  add_test(NAME ${name} COMMAND ${name} ${rest} WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  foreach(case IN LISTS T_ISOLATE)
    add_test(NAME ${name}.${case} COMMAND ${name} --gtest_filter=${case} WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
    list(APPEND tests ${name}.${case})
  endforeach()
  if(props)
    set_tests_properties(${tests} ${props})
  endif()
  if("threads" IN_LIST T_LABELS)
    add_dependencies(zelvo_threads_tests ${name})
  endif()
  if("sweep" IN_LIST T_LABELS)
    add_dependencies(zelvo_sweep_tests ${name})
  endif()
  zelvo_test_costs()
endfunction()

# zelvo_test_runs(test target ...)
# The test program runs the targets' files (programs and plug-ins it starts or loads by file name,
# never links): building the test builds them, whichever folder defines them and in whatever order
# (a dependency on a target name is resolved when the build is generated). The test gets their
# paths as ZELVO_TEST_RUNS, a list of string literals (tests/support/built_files.h), and fails
# naming a missing one rather than passing without having run anything.
function(zelvo_test_runs test)
  if(NOT TARGET ${test})
    return()
  endif()
  add_dependencies(${test} ${ARGN})
  set(files "")
  foreach(target ${ARGN})
    list(APPEND files "\"$<TARGET_FILE:${target}>\"")
  endforeach()
  list(JOIN files "," joined)
  target_compile_definitions(${test} PRIVATE "ZELVO_TEST_RUNS=${joined}")
endfunction()

# zelvo_add_bench(name SOURCES ... [LIBS ...])
function(zelvo_add_bench name)
  if(NOT ZELVO_BUILD_BENCH)
    return()
  endif()
  cmake_parse_arguments(B "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${B_SOURCES})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench
    INSTALL_RPATH "\$ORIGIN/../bin")  # the platform library stays in bin/
  target_link_libraries(${name} PRIVATE ${B_LIBS} benchmark::benchmark benchmark::benchmark_main)
  zelvo_test_warnings(${name})
  add_dependencies(zelvo_benches ${name})
endfunction()

# zelvo_fuzz_coverage(target ...)
# Gives the fuzzer's coverage hooks (-fsanitize=fuzzer-no-link) to the libraries a fuzz target links,
# and to every library of ours they link in turn: the fuzzers are guided by the edges they reach
# there. The rest of the build (the tests, the program, the plug-ins) goes without them, which keeps
# its compile and its tests as fast as the sanitizers allow.
function(zelvo_fuzz_coverage)
  foreach(item IN LISTS ARGN)
    if(item MATCHES "^\\$<" OR NOT TARGET ${item})
      continue()
    endif()
    get_target_property(real ${item} ALIASED_TARGET)
    if(real)
      set(item ${real})
    endif()
    get_target_property(imported ${item} IMPORTED)
    get_target_property(type ${item} TYPE)
    get_property(done GLOBAL PROPERTY zelvo_fuzz_covered)
    if(imported OR type STREQUAL "INTERFACE_LIBRARY" OR item IN_LIST done)
      continue()
    endif()
    set_property(GLOBAL APPEND PROPERTY zelvo_fuzz_covered ${item})
    target_compile_options(${item} PRIVATE -fsanitize=fuzzer-no-link)
    get_target_property(deps ${item} LINK_LIBRARIES)
    if(deps)
      zelvo_fuzz_coverage(${deps})
    endif()
  endforeach()
endfunction()

# zelvo_add_fuzz(name SOURCES ... [LIBS ...] [SEEDS ...]): a libFuzzer target, built only with
# ZELVO_BUILD_FUZZ. SEEDS (files or generator expressions such as $<TARGET_FILE:x>) are copied to
# fuzz-seeds/<name>/ after each build; scripts/test.sh fuzz starts the fuzzer from them.
function(zelvo_add_fuzz name)
  if(NOT ZELVO_BUILD_FUZZ)
    return()
  endif()
  cmake_parse_arguments(F "" "" "SOURCES;LIBS;SEEDS" ${ARGN})
  add_executable(${name} ${F_SOURCES})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz
    INSTALL_RPATH "\$ORIGIN/../bin")  # the platform library stays in bin/
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_libraries(${name} PRIVATE ${F_LIBS})
  zelvo_fuzz_coverage(${F_LIBS})
  zelvo_warnings(${name})
  add_dependencies(zelvo_fuzz_targets ${name})
  if(F_SEEDS)
    set(seed_dir ${CMAKE_BINARY_DIR}/fuzz-seeds/${name})
    add_custom_command(TARGET ${name} POST_BUILD
      COMMAND ${CMAKE_COMMAND} -E make_directory ${seed_dir}
      COMMAND ${CMAKE_COMMAND} -E copy ${F_SEEDS} ${seed_dir}
      VERBATIM)
  endif()
endfunction()
