include(GoogleTest)

# zivra_test(<name> SOURCES <files...> LIBS <targets...>)
# A GoogleTest program beside the code it tests; each test case becomes one CTest test.
function(zivra_test name)
  if(NOT ZIVRA_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(T "" "TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main GTest::gmock Threads::Threads)
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    PROPERTIES TIMEOUT ${T_TIMEOUT} LABELS "${T_LABELS}"
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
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
