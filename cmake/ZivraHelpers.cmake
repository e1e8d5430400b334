include(GoogleTest)

# Precompiled headers (GCC builds; another compiler reads the plain headers). The standard
# headers make about four fifths of what a translation unit of ours reads, the test framework most
# of the rest of a test case's: each is now parsed once per build instead of once per unit.
# A header is only used by units compiled with the flags it was made with (the compiler refuses
# it otherwise, and -Winvalid-pch says so), hence one per kind of code: test cases (executable,
# without optimisation), product code of libraries (position-independent) and of programs
# (position-independent executable). -pthread is given to every unit, as pkg-config gives it to
# the drawing libraries' users: with glibc it only defines _REENTRANT, which changes nothing there
# but would make the headers differ. -DZIVRA_PCH=OFF compiles everything from the plain headers.
option(ZIVRA_PCH "Precompile the standard and test framework headers once per build (GCC)" ON)
if(ZIVRA_PCH AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  set(ZIVRA_PCH_ACTIVE ON)
  add_compile_options(-pthread)
  set(zivra_pch_std_headers
    <algorithm> <atomic> <chrono> <condition_variable> <cstdint> <cstdio> <cstdlib> <cstring>
    <deque> <fstream> <functional> <iostream> <list> <map> <memory> <mutex> <set>
    <sstream> <string> <thread> <unordered_map> <unordered_set> <utility> <vector>)
  # Product code: linked into libraries (-fPIC) and into programs (-fPIE); zivra_product_pch()
  # gives them to every target once the folders have been read.
  add_library(zivra_pch_pic OBJECT ${CMAKE_CURRENT_LIST_DIR}/TestPch.cpp)
  target_precompile_headers(zivra_pch_pic PRIVATE ${zivra_pch_std_headers})
  add_library(zivra_pch_pie OBJECT ${CMAKE_CURRENT_LIST_DIR}/TestPch.cpp)
  set_target_properties(zivra_pch_pie PROPERTIES POSITION_INDEPENDENT_CODE OFF)
  target_compile_options(zivra_pch_pie PRIVATE -fPIE)
  target_precompile_headers(zivra_pch_pie PRIVATE ${zivra_pch_std_headers})
  # Test cases: the flags of a test case in a program (zivra_test gives it to them).
  if(ZIVRA_BUILD_TESTS)
    add_library(zivra_test_pch OBJECT ${CMAKE_CURRENT_LIST_DIR}/TestPch.cpp)
    target_link_libraries(zivra_test_pch PRIVATE GTest::gtest GTest::gmock Threads::Threads)
    set_target_properties(zivra_test_pch PROPERTIES POSITION_INDEPENDENT_CODE OFF)
    target_compile_options(zivra_test_pch PRIVATE -fPIE -O0)
    target_precompile_headers(zivra_test_pch PRIVATE <gtest/gtest.h> ${zivra_pch_std_headers}
                              <filesystem> <sys/stat.h> <unistd.h>)
  endif()
endif()

# zivra_product_pch()
# Called once at the end of the top-level list: every library and program of the tree that has no
# precompiled header yet and no compile options of its own (generated code, fuzzing) reads the one
# of its kind.
function(zivra_product_pch)
  if(ZIVRA_PCH_ACTIVE)
    get_property(zivra_pch_root_options DIRECTORY ${CMAKE_SOURCE_DIR} PROPERTY COMPILE_OPTIONS)
    zivra_product_pch_folder(${CMAKE_SOURCE_DIR})
  endif()
endfunction()

function(zivra_product_pch_folder dir)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target ${targets})
    get_target_property(type ${target} TYPE)
    if(NOT type MATCHES "^(EXECUTABLE|SHARED_LIBRARY|MODULE_LIBRARY|STATIC_LIBRARY|OBJECT_LIBRARY)$"
       OR target MATCHES "^zivra_(test_)?pch")
      continue()
    endif()
    get_target_property(own_header ${target} PRECOMPILE_HEADERS)
    get_target_property(reused_header ${target} PRECOMPILE_HEADERS_REUSE_FROM)
    get_target_property(options ${target} COMPILE_OPTIONS)
    if(NOT options)
      set(options "")
    endif()
    if(own_header OR reused_header OR NOT "${options}" STREQUAL "${zivra_pch_root_options}")
      continue()
    endif()
    get_target_property(pic ${target} POSITION_INDEPENDENT_CODE)
    if(type MATCHES "^(SHARED|MODULE)_LIBRARY$" OR (pic AND NOT type STREQUAL "EXECUTABLE"))
      set(provider zivra_pch_pic)
    elseif(pic)
      set(provider zivra_pch_pie)
    else()
      continue()
    endif()
    set_property(TARGET ${target} PROPERTY PRECOMPILE_HEADERS_REUSE_FROM ${provider})
    add_dependencies(${target} ${provider})
  endforeach()
  get_property(folders DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(folder ${folders})
    zivra_product_pch_folder(${folder})
  endforeach()
endfunction()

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
