include(GoogleTest)

# One precompiled header for the test cases of every test program: the test framework and the
# standard headers most test cases include. Parsing them took about a second of each
# test case's compile; the header is now built once and read by every program (REUSE_FROM in
# zivra_test). It is made with the flags of a test case in a program: position-independent
# executable code without optimisation (the compiler refuses a header made otherwise).
# -DZIVRA_TEST_PCH=OFF compiles every test case from the plain headers, as does another compiler.
option(ZIVRA_TEST_PCH "Share one precompiled header of the test framework among the test programs" ON)
if(ZIVRA_BUILD_TESTS AND ZIVRA_TEST_PCH AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  add_library(zivra_test_pch OBJECT ${CMAKE_CURRENT_LIST_DIR}/TestPch.cpp)
  target_link_libraries(zivra_test_pch PRIVATE GTest::gtest GTest::gmock Threads::Threads)
  set_target_properties(zivra_test_pch PROPERTIES POSITION_INDEPENDENT_CODE OFF)
  target_compile_options(zivra_test_pch PRIVATE -fPIE -O0)
  target_precompile_headers(zivra_test_pch PRIVATE
    <gtest/gtest.h>
    <algorithm> <atomic> <chrono> <cstdint> <cstdio> <cstdlib> <cstring> <filesystem> <fstream>
    <functional> <list> <map> <memory> <mutex> <set> <sstream> <string> <thread> <vector>
    <sys/stat.h> <unistd.h>)
endif()

# zivra_test(<name> SOURCES <files...> LIBS <targets...> [LABELS ...] [TIMEOUT s] [RESOURCE_LOCK name])
# A GoogleTest program beside the code it tests; each test case becomes one CTest test. Test cases
# of programs that name the same RESOURCE_LOCK never run side by side.
function(zivra_test name)
  if(NOT ZIVRA_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(T "" "TIMEOUT;RESOURCE_LOCK" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main GTest::gmock Threads::Threads)
  # The test cases themselves are compiled without optimisation: their long bodies of assertions
  # take the optimiser most of the CI build's time and gain nothing from it, while the code under
  # test keeps the build type's flags (product sources compiled into a test program included).
  foreach(source ${T_SOURCES})
    if(source MATCHES "Test\\.cpp$")
      set_property(SOURCE ${source} APPEND PROPERTY COMPILE_OPTIONS -O0)
    endif()
  endforeach()
  # The test cases read the test framework from the one precompiled header (zivra_test_pch above);
  # the program's other sources keep their optimisation, which that header was not made for.
  if(TARGET zivra_test_pch)
    target_precompile_headers(${name} REUSE_FROM zivra_test_pch)
    # Sources join a program after this call too (target_sources, resources): the list is read
    # when the folder's list has been read whole.
    cmake_language(EVAL CODE "cmake_language(DEFER CALL zivra_test_pch_cases_only [[${name}]])")
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  # Empty values would shift the pairs of the property list, so only given ones go in.
  set(properties TIMEOUT ${T_TIMEOUT})
  if(T_LABELS)
    list(APPEND properties LABELS "${T_LABELS}")
  endif()
  if(T_RESOURCE_LOCK)
    list(APPEND properties RESOURCE_LOCK ${T_RESOURCE_LOCK})
  endif()
  # In the address-sanitizer build, the leak checker leaves out what the installed libraries keep
  # for the process's life (tools/lsan.supp); the programs a test starts inherit the setting.
  if(ZIVRA_SANITIZE STREQUAL "address")
    list(APPEND properties ENVIRONMENT "LSAN_OPTIONS=suppressions=${ZIVRA_LSAN_SUPPRESSIONS}")
  endif()
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    PROPERTIES ${properties}
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
endfunction()

# zivra_test_pch_cases_only(<test program>)
# Leaves every source of a test program but its test cases out of the shared precompiled header:
# what the header was made for is told by the flag, not by the name (a fixture named *Test.cpp
# can join a program by target_sources with the optimisation of the build).
function(zivra_test_pch_cases_only name)
  get_target_property(sources ${name} SOURCES)
  foreach(source ${sources})
    get_source_file_property(options ${source} COMPILE_OPTIONS)
    if(NOT "-O0" IN_LIST options)
      set_property(SOURCE ${source} PROPERTY SKIP_PRECOMPILE_HEADERS ON)
    endif()
  endforeach()
endfunction()

# zivra_test_folder(<name> <folder> [LIBS <targets...>] [LABELS ...] [TIMEOUT s])
# One GoogleTest program of every *Test.cpp in a tests folder: a folder builds one program instead
# of one per file, which keeps the link steps of the CI build few.
function(zivra_test_folder name folder)
  file(GLOB sources CONFIGURE_DEPENDS ${folder}/*Test.cpp)
  if(sources)
    zivra_test(${name} SOURCES ${sources} ${ARGN})
  endif()
endfunction()

# zivra_export_macro(<target> <MACRO_PREFIX>)
# Defines <PREFIX>_BUILDING while the library itself is compiled, so that its export header
# marks declarations visible; everyone else sees them as imports.
function(zivra_export_macro target prefix)
  target_compile_definitions(${target} PRIVATE ${prefix}_BUILDING)
endfunction()

# zivra_fuzz(<name> SOURCES <files...> [LIBS <targets...>] [CORPUS <seed folder>])
# A libFuzzer target (only with ZIVRA_BUILD_FUZZ and clang): the sources are compiled with coverage
# and the address and undefined-behaviour sanitizers; under ctest it runs ZIVRA_FUZZ_SECONDS with the
# label "fuzz", never in the default run. New inputs go into a corpus folder of the build; the seeds
# in the source tree are only read.
function(zivra_fuzz name)
  if(NOT ZIVRA_BUILD_FUZZ OR NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    return()
  endif()
  cmake_parse_arguments(F "" "CORPUS" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${F_SOURCES})
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_libraries(${name} PRIVATE ${F_LIBS})
  if(ZIVRA_BUILD_TESTS)
    set(work_corpus ${CMAKE_CURRENT_BINARY_DIR}/corpus_${name})
    file(MAKE_DIRECTORY ${work_corpus})
    add_test(NAME ${name}
             COMMAND ${name} -max_total_time=${ZIVRA_FUZZ_SECONDS} -max_len=65536 -rss_limit_mb=2048
                     ${work_corpus} ${F_CORPUS})
    set_tests_properties(${name} PROPERTIES LABELS fuzz TIMEOUT 3600
      ENVIRONMENT "UBSAN_OPTIONS=suppressions=${ZIVRA_UBSAN_SUPPRESSIONS}:print_stacktrace=1")
  endif()
endfunction()

# zivra_module_resources(<target> <resource list>)
# Compiles the resources the list names (see platform/loader/rc/ResourceCompiler.cpp) into the
# target: bitmaps, icons, XML, scripts, read back with FindResourceW/LoadResource/LockResource.
function(zivra_module_resources target list)
  get_filename_component(list_abs ${list} ABSOLUTE)
  get_filename_component(list_dir ${list_abs} DIRECTORY)
  set(out ${CMAKE_CURRENT_BINARY_DIR}/${target}_resources.cpp)
  file(STRINGS ${list_abs} lines)
  set(depends ${list_abs})
  foreach(line ${lines})
    if(line MATCHES "\"([^\"]+)\"")
      list(APPEND depends ${list_dir}/${CMAKE_MATCH_1})
    endif()
  endforeach()
  add_custom_command(OUTPUT ${out} COMMAND zivra_rc ${list_abs} ${out} DEPENDS zivra_rc ${depends}
                     COMMENT "Compiling the resources of ${target}" VERBATIM)
  target_sources(${target} PRIVATE ${out})
  target_link_libraries(${target} PRIVATE zplat_loader)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${list_abs})
endfunction()
