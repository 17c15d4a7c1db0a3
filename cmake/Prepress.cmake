# Build conventions shared by every folder.

set(PREPRESS_WARNINGS -Wall -Wextra)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  # GCC 12 reports impossible overlaps inside std::string at -O2 and above
  # (a known false positive of its restrict analysis).
  list(APPEND PREPRESS_WARNINGS -Wno-restrict)
endif()

if(PREPRESS_TSAN)
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()

if(PREPRESS_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined
                      -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

# The sanitised builds keep line tables only: the sanitisers' stack traces
# still name every function, file and line (inlined frames included), while
# objects shrink to between a quarter and a half and compile faster.
# -DPREPRESS_FULL_DEBUG_INFO=ON keeps the variables for a debugger.
option(PREPRESS_FULL_DEBUG_INFO "Full debug information in sanitised builds" OFF)
if((PREPRESS_SANITIZE OR PREPRESS_TSAN) AND NOT PREPRESS_FULL_DEBUG_INFO)
  add_compile_options($<$<CONFIG:Debug>:-g1>)
endif()

# The test and benchmark programs compile their own sources without
# optimisation in the sanitised builds: their code runs little and briefly,
# while optimising its expanded assertion macros took half of their compile
# time. The libraries they test keep the optimisation of the build.
set(PREPRESS_TEST_CODE_OPTIONS "")
if(PREPRESS_SANITIZE OR PREPRESS_TSAN)
  set(PREPRESS_TEST_CODE_OPTIONS $<$<CONFIG:Debug>:-O0>)
endif()
# GCC 12 at -O2 reports copies past the end and reads of nothing inside the
# std::string and std::vector code a test inlines (false positives of its
# bounds analysis); the libraries keep these warnings.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  list(APPEND PREPRESS_TEST_CODE_OPTIONS -Wno-array-bounds -Wno-stringop-overflow
                                          -Wno-stringop-overread)
endif()

# lld links in a third of the CPU time of the default linker.
find_program(PREPRESS_LLD ld.lld)
mark_as_advanced(PREPRESS_LLD)
if(PREPRESS_LLD AND NOT CMAKE_EXE_LINKER_FLAGS MATCHES "-fuse-ld=")
  add_link_options(-fuse-ld=lld)
endif()

# Precompiled headers where the headers cost most (ui/kit/pch/): Qt Widgets
# for the libraries that link Qt, Qt Test for the Qt test programs. The
# standard library and GoogleTest alone gained nothing measurable: their
# precompiled headers cost as much to load as the headers to parse.
function(prepress_precompile name family)
  target_precompile_headers(${name} PRIVATE
      "$<$<COMPILE_LANGUAGE:CXX>:${PROJECT_SOURCE_DIR}/ui/kit/pch/${family}.h>")
endfunction()

# The Qt libraries share one precompiled Qt Widgets header, made by the object
# library prepress_qt_pch from an empty file: gcc spends about 24 CPU-s making
# it (160 MB), once instead of once per library, and a library with one or two
# files gains from it too. It is compiled with Qt Widgets' definitions only; a
# library that links more of Qt (PrintSupport, DBus) defines more, which the
# header does not use and both compilers accept.
function(prepress_reuse_qt_pch name)
  if(NOT TARGET prepress_qt_pch)
    set(carrier ${CMAKE_CURRENT_BINARY_DIR}/prepress_qt_pch.cpp)
    if(NOT EXISTS ${carrier})
      file(WRITE ${carrier} "// Carries the precompiled Qt header that the Qt libraries share.\n")
    endif()
    add_library(prepress_qt_pch OBJECT ${carrier})
    target_include_directories(prepress_qt_pch PRIVATE ${PROJECT_SOURCE_DIR})
    target_compile_options(prepress_qt_pch PRIVATE ${PREPRESS_WARNINGS})
    target_link_libraries(prepress_qt_pch PRIVATE Qt6::Widgets)
    prepress_precompile(prepress_qt_pch qt)
  endif()
  target_precompile_headers(${name} REUSE_FROM prepress_qt_pch)
endfunction()

# True when one of the libraries is Qt Widgets or one of ours that links it.
function(prepress_links_qt out)
  set(result OFF)
  foreach(dep ${ARGN})
    if(dep MATCHES "^Qt[0-9]*::Widgets$")
      set(result ON)
    elseif(TARGET ${dep})
      get_target_property(qt ${dep} PREPRESS_LINKS_QT)
      if(qt)
        set(result ON)
      endif()
    endif()
  endforeach()
  set(${out} ${result} PARENT_SCOPE)
endfunction()

# Unity builds: the sources of a library, a GoogleTest program or a
# benchmark are compiled in batches of PREPRESS_UNITY_BATCH files, each batch
# one translation unit that includes them, so that the headers they share
# (GoogleTest's too) are parsed once per batch. The files of a target must
# then not define the same internal names (anonymous namespaces, static
# functions, constants), nor a program's files the same class:
# scripts/unity-clashes.py lists them. A Qt Test program is one test file
# (with the moc output it includes), so it has nothing to batch; the fuzz
# targets are one file each. Turn it off for quick edits: an edit recompiles
# its whole batch.
# Batches of 16: a cold build of the run command's programs took a tenth less
# CPU than with 8, and the test build a fifth less (the test programs parse
# GoogleTest once per batch too).
option(PREPRESS_UNITY "Compile the libraries' and test programs' sources in batches (unity build)" ON)
set(PREPRESS_UNITY_BATCH 16 CACHE STRING "Sources per batch of a unity build (0: the whole library)")
function(prepress_unity name)
  if(PREPRESS_UNITY)
    set_target_properties(${name} PROPERTIES UNITY_BUILD ON
                          UNITY_BUILD_BATCH_SIZE ${PREPRESS_UNITY_BATCH})
    # gcc takes a source included by a batch for a header and warns of every
    # type of it that holds one of an anonymous namespace; within a batch
    # that is what the source file meant.
    target_compile_options(${name} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
    # The moc output of the Qt libraries is compiled on its own.
    set_source_files_properties(${CMAKE_CURRENT_BINARY_DIR}/${name}_autogen/mocs_compilation.cpp
        PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
  endif()
endfunction()

# prepress_add_library(<name> [DEPS <targets...>] [PRIVATE_DEPS <targets...>])
# A static library made of every .cpp below the calling folder, except in
# subfolders that have a CMakeLists.txt of their own (those are libraries of
# their own, such as the Qt side of a Qt-free folder). Headers are included
# relative to the repository root ("foundation/Text.h").
function(prepress_add_library name)
  cmake_parse_arguments(A "" "" "DEPS;PRIVATE_DEPS" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  file(GLOB_RECURSE own_lists ${CMAKE_CURRENT_SOURCE_DIR}/*/CMakeLists.txt)
  foreach(list_file ${own_lists})
    get_filename_component(sub ${list_file} DIRECTORY)
    list(FILTER srcs EXCLUDE REGEX "^${sub}/")
  endforeach()
  if(NOT srcs)
    # Headers only, so far.
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${A_DEPS})
    return()
  endif()
  add_library(${name} STATIC ${srcs})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_compile_options(${name} PRIVATE ${PREPRESS_WARNINGS})
  target_link_libraries(${name} PUBLIC ${A_DEPS} PRIVATE ${A_PRIVATE_DEPS})
  prepress_links_qt(qt ${A_DEPS} ${A_PRIVATE_DEPS})
  set_target_properties(${name} PROPERTIES PREPRESS_LINKS_QT ${qt})
  if(qt)
    prepress_reuse_qt_pch(${name})
  endif()
  prepress_unity(${name})
endfunction()

# The precompiled header of the GoogleTest programs (tests/support/pch/gtest.h:
# GoogleTest, GoogleMock and the standard headers), made once, from an empty
# file, by the object library prepress_gtest_pch with the programs' own
# options. Parsing those headers took three seconds of CPU in each batch of
# test sources.
function(prepress_gtest_pch)
  if(TARGET prepress_gtest_pch)
    return()
  endif()
  set(carrier ${PROJECT_BINARY_DIR}/tests/prepress_gtest_pch.cpp)
  if(NOT EXISTS ${carrier})
    file(WRITE ${carrier} "// Carries the precompiled header of the GoogleTest programs.\n")
  endif()
  add_library(prepress_gtest_pch OBJECT ${carrier})
  target_include_directories(prepress_gtest_pch PRIVATE ${PROJECT_SOURCE_DIR})
  target_compile_options(prepress_gtest_pch PRIVATE ${PREPRESS_WARNINGS}
                                                    ${PREPRESS_TEST_CODE_OPTIONS})
  target_compile_definitions(prepress_gtest_pch PRIVATE
      PREPRESS_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
      PREPRESS_BINARY_DIR="${PROJECT_BINARY_DIR}")
  target_link_libraries(prepress_gtest_pch PRIVATE GTest::gtest GTest::gmock)
  target_precompile_headers(prepress_gtest_pch PRIVATE
                            "$<$<COMPILE_LANGUAGE:CXX>:${PROJECT_SOURCE_DIR}/tests/support/pch/gtest.h>")
endfunction()

# prepress_add_test(<name> LIBS <targets...>)
# One GoogleTest executable made of every .cpp in the calling folder; each
# test case becomes a CTest test.
function(prepress_add_test name)
  cmake_parse_arguments(A "" "" "LIBS;SOURCES" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_executable(${name} ${srcs} ${A_SOURCES})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_compile_options(${name} PRIVATE ${PREPRESS_WARNINGS} ${PREPRESS_TEST_CODE_OPTIONS})
  target_compile_definitions(${name} PRIVATE
      PREPRESS_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
      PREPRESS_BINARY_DIR="${PROJECT_BINARY_DIR}")
  target_link_libraries(${name} PRIVATE ${A_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  prepress_unity(${name})
  prepress_gtest_pch()
  target_precompile_headers(${name} REUSE_FROM prepress_gtest_pch)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60
                       PROPERTIES ENVIRONMENT "PREPRESS_SOURCE_DIR=${PROJECT_SOURCE_DIR}")
endfunction()

# prepress_add_benchmark(<name> LIBS <targets...>)
function(prepress_add_benchmark name)
  cmake_parse_arguments(A "" "" "LIBS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_executable(${name} ${srcs})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_compile_options(${name} PRIVATE ${PREPRESS_WARNINGS} ${PREPRESS_TEST_CODE_OPTIONS})
  target_link_libraries(${name} PRIVATE ${A_LIBS} benchmark::benchmark benchmark::benchmark_main)
  prepress_unity(${name})
endfunction()

# Adds every immediate subfolder of <dir> that holds a CMakeLists.txt;
# EXCLUDE_FROM_ALL leaves their targets out of the default build.
function(prepress_add_subdirectories dir)
  cmake_parse_arguments(A "EXCLUDE_FROM_ALL" "" "" ${ARGN})
  set(exclude "")
  if(A_EXCLUDE_FROM_ALL)
    set(exclude EXCLUDE_FROM_ALL)
  endif()
  file(GLOB children LIST_DIRECTORIES true ${PROJECT_SOURCE_DIR}/${dir}/*)
  list(SORT children)
  foreach(child ${children})
    if(IS_DIRECTORY ${child} AND EXISTS ${child}/CMakeLists.txt)
      add_subdirectory(${child} ${exclude})
    endif()
  endforeach()
endfunction()

# prepress_add_fuzzer(<name> LIBS <targets...>)
# A libFuzzer target made of every .cpp in the calling folder; its seed corpus
# lives in the folder's corpus/ subfolder.
function(prepress_add_fuzzer name)
  cmake_parse_arguments(A "" "" "LIBS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_executable(${name} ${srcs})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_compile_options(${name} PRIVATE ${PREPRESS_WARNINGS} -fsanitize=fuzzer-no-link)
  target_link_libraries(${name} PRIVATE ${A_LIBS})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  set_property(GLOBAL APPEND PROPERTY PREPRESS_FUZZ_TARGETS ${name})
endfunction()

# prepress_reached(<out> <targets...>)
# The targets and every library they link, directly or through other
# libraries, in both the link and the interface link lists: aliases are
# followed to what they name, and imported targets and plain library names
# are listed too.
function(prepress_reached out)
  set(queue ${ARGN})
  set(seen "")
  while(queue)
    list(POP_FRONT queue current)
    string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" current "${current}")
    if(current IN_LIST seen)
      continue()
    endif()
    list(APPEND seen ${current})
    if(NOT TARGET ${current})
      continue()
    endif()
    get_target_property(aliased ${current} ALIASED_TARGET)
    if(aliased)
      list(APPEND queue ${aliased})
      continue()
    endif()
    get_target_property(type ${current} TYPE)
    if(NOT type STREQUAL "INTERFACE_LIBRARY")
      get_target_property(direct ${current} LINK_LIBRARIES)
      if(direct)
        list(APPEND queue ${direct})
      endif()
    endif()
    get_target_property(iface ${current} INTERFACE_LINK_LIBRARIES)
    if(iface)
      list(APPEND queue ${iface})
    endif()
  endwhile()
  set(${out} ${seen} PARENT_SCOPE)
endfunction()

# Coverage instrumentation for the libraries that the fuzz targets link,
# directly or through other libraries, and for no other: the fuzz targets
# share the test build's libraries instead of compiling them a second time,
# and the Qt libraries and the test programs stay as they are.
set(PREPRESS_FUZZ_COVERAGE "-fsanitize=fuzzer-no-link" CACHE STRING
    "Coverage instrumentation of the libraries that the fuzz targets reach")
function(prepress_instrument_fuzzed_libraries)
  get_property(fuzzers GLOBAL PROPERTY PREPRESS_FUZZ_TARGETS)
  prepress_reached(reached ${fuzzers})
  foreach(lib ${reached})
    if(NOT TARGET ${lib})
      continue()
    endif()
    get_target_property(imported ${lib} IMPORTED)
    get_target_property(aliased ${lib} ALIASED_TARGET)
    get_target_property(type ${lib} TYPE)
    if(NOT imported AND NOT aliased AND type MATCHES "^(STATIC|OBJECT)_LIBRARY$")
      target_compile_options(${lib} PRIVATE ${PREPRESS_FUZZ_COVERAGE})
    endif()
  endforeach()
endfunction()

# The precompiled header that the Qt Test programs of a family of test
# folders share: tests/support/pch/<family>.h (Qt Test, the Qt Widgets headers
# and the project's headers that most of the family's tests include), or
# ui/kit/pch/qttest.h for the family "qttest" (Qt alone). The object library
# prepress_qt_test_pch_<family> makes it once, from an empty file, for every
# folder of the family. It is compiled without Qt Test's QT_TESTCASE_BUILDDIR
# and QT_TESTCASE_SOURCEDIR, which name each folder (clang refuses a header
# made with another value of a macro) and serve only QFINDTESTDATA, which no
# test uses; a folder that links more of Qt or GoogleTest defines a macro or
# two more, which clang accepts.
function(prepress_qt_test_pch family)
  set(pch prepress_qt_test_pch_${family})
  if(TARGET ${pch})
    return()
  endif()
  if(family STREQUAL "qttest")
    set(header ${PROJECT_SOURCE_DIR}/ui/kit/pch/qttest.h)
  else()
    set(header ${PROJECT_SOURCE_DIR}/tests/support/pch/${family}.h)
  endif()
  set(carrier ${PROJECT_BINARY_DIR}/tests/${pch}.cpp)
  if(NOT EXISTS ${carrier})
    file(WRITE ${carrier} "// Carries the precompiled header of the Qt Test programs.\n")
  endif()
  add_library(${pch} OBJECT ${carrier})
  target_include_directories(${pch} PRIVATE ${PROJECT_SOURCE_DIR})
  target_include_directories(${pch} SYSTEM PRIVATE
                             $<TARGET_PROPERTY:Qt6::Test,INTERFACE_INCLUDE_DIRECTORIES>)
  target_compile_options(${pch} PRIVATE ${PREPRESS_WARNINGS} ${PREPRESS_TEST_CODE_OPTIONS})
  target_compile_definitions(${pch} PRIVATE QT_TESTLIB_LIB
      PREPRESS_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
      PREPRESS_BINARY_DIR="${PROJECT_BINARY_DIR}")
  target_link_libraries(${pch} PRIVATE Qt6::Widgets)
  target_precompile_headers(${pch} PRIVATE "$<$<COMPILE_LANGUAGE:CXX>:${header}>")
endfunction()

# prepress_add_qt_test(<name> LIBS <targets...> [SCALES <ratios...>] [PCH <family>])
# Qt Test executables: each *Test.cpp of the calling folder becomes
# <name>_<file> with one CTest test per device pixel ratio in SCALES (1 when
# not given); the folder's other .cpp files are shared by all of them,
# compiled once (object library <name>_shared). Every program of the folder
# reuses the precompiled header of its family (PCH, "qttest" when not
# given; prepress_qt_test_pch). The
# tests run headless (QT_QPA_PLATFORM=offscreen) at a fixed scale with only
# the DejaVu fonts visible, so that grabs are the same on every machine; leak
# reports from the system's font and GLib libraries are suppressed.
function(prepress_add_qt_test name)
  cmake_parse_arguments(A "" "PCH" "LIBS;SCALES" ${ARGN})
  if(NOT A_SCALES)
    set(A_SCALES 1)
  endif()
  if(NOT A_PCH)
    set(A_PCH qttest)
  endif()
  prepress_qt_test_pch(${A_PCH})
  set(pch prepress_qt_test_pch_${A_PCH})
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*Test.cpp)
  file(GLOB shared CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  list(REMOVE_ITEM shared ${tests})
  set(fonts_dir ${PROJECT_BINARY_DIR}/qt-test-fonts)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/qt-test-fonts.conf.in ${fonts_dir}/fonts.conf @ONLY)
  set(env
      QT_QPA_PLATFORM=offscreen
      QT_ENABLE_HIGHDPI_SCALING=1
      QT_SCALE_FACTOR_ROUNDING_POLICY=PassThrough
      QT_FONT_DPI=96
      FONTCONFIG_FILE=${fonts_dir}/fonts.conf
      LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/cmake/lsan-system.supp
      PREPRESS_SOURCE_DIR=${PROJECT_SOURCE_DIR})
  # The shared helpers, compiled once for the folder's programs.
  set(common_objects "")
  if(shared)
    set(common ${name}_shared)
    add_library(${common} OBJECT ${shared})
    set_target_properties(${common} PROPERTIES AUTOMOC ON)
    target_include_directories(${common} PRIVATE ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
    target_compile_options(${common} PRIVATE ${PREPRESS_WARNINGS} ${PREPRESS_TEST_CODE_OPTIONS})
    target_compile_definitions(${common} PRIVATE
        PREPRESS_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
        PREPRESS_BINARY_DIR="${PROJECT_BINARY_DIR}")
    target_link_libraries(${common} PRIVATE ${A_LIBS} Qt6::Test Qt6::Widgets)
    target_precompile_headers(${common} REUSE_FROM ${pch})
    # Loading the precompiled header costs a few seconds of CPU. The moc
    # output of a test program is included by its test file, which leaves
    # its mocs_compilation.cpp nearly empty: those files go without.
    set_source_files_properties(${CMAKE_CURRENT_BINARY_DIR}/${common}_autogen/mocs_compilation.cpp
        PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
    set(common_objects $<TARGET_OBJECTS:${common}>)
  endif()
  foreach(test_file ${tests})
    get_filename_component(stem ${test_file} NAME_WE)
    set(exe ${name}_${stem})
    add_executable(${exe} ${test_file} ${common_objects})
    set_target_properties(${exe} PROPERTIES AUTOMOC ON)
    target_include_directories(${exe} PRIVATE ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
    target_compile_options(${exe} PRIVATE ${PREPRESS_WARNINGS} ${PREPRESS_TEST_CODE_OPTIONS})
    target_compile_definitions(${exe} PRIVATE
        PREPRESS_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
        PREPRESS_BINARY_DIR="${PROJECT_BINARY_DIR}")
    target_link_libraries(${exe} PRIVATE ${A_LIBS} Qt6::Test Qt6::Widgets)
    target_precompile_headers(${exe} REUSE_FROM ${pch})
    set_source_files_properties(${CMAKE_CURRENT_BINARY_DIR}/${exe}_autogen/mocs_compilation.cpp
        PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
    foreach(scale ${A_SCALES})
      set(test_name ${exe})
      if(NOT A_SCALES STREQUAL "1")
        set(test_name ${exe}_x${scale})
      endif()
      add_test(NAME ${test_name} COMMAND ${exe})
      set_tests_properties(${test_name} PROPERTIES ENVIRONMENT "${env};QT_SCALE_FACTOR=${scale}")
    endforeach()
  endforeach()
endfunction()

# prepress_forbid_qt(<targets...>)
# Stops the configuration when one of the targets links Qt, directly or
# through another library: those folders stay portable and testable without it.
function(prepress_forbid_qt)
  foreach(root ${ARGN})
    if(NOT TARGET ${root})
      continue()
    endif()
    prepress_reached(reached ${root})
    foreach(lib ${reached})
      if(lib MATCHES "^Qt[0-9]*::")
        message(FATAL_ERROR "${root} links ${lib}: Qt belongs only in the user-interface folders")
      endif()
    endforeach()
  endforeach()
endfunction()
