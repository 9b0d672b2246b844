# odl_area(<name> [DEPS targets...] [TEST_DEPS targets...])
#
# Builds the folder it is called from as the static library odl_<name> from
# its *.cpp files, and, when the folder has *_test.cpp files, the test
# executable odl_<name>_tests registered with CTest.
function(odl_area name)
  cmake_parse_arguments(A "" "" "DEPS;TEST_DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  set(tests ${sources})
  list(FILTER sources EXCLUDE REGEX "_test\\.cpp$")
  list(FILTER tests INCLUDE REGEX "_test\\.cpp$")
  if(sources)
    add_library(odl_${name} STATIC ${sources})
    target_include_directories(odl_${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(odl_${name} PUBLIC ${A_DEPS})
  else()
    add_library(odl_${name} INTERFACE)
    target_include_directories(odl_${name} INTERFACE ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(odl_${name} INTERFACE ${A_DEPS})
  endif()
  if(tests)
    add_executable(odl_${name}_tests ${tests})
    target_link_libraries(odl_${name}_tests PRIVATE odl_${name} ${A_TEST_DEPS}
                          GTest::gtest_main GTest::gmock)
    gtest_discover_tests(odl_${name}_tests DISCOVERY_TIMEOUT 60
                         PROPERTIES ENVIRONMENT "ODL_SOURCE_DIR=${PROJECT_SOURCE_DIR}")
  endif()
endfunction()

# odl_uses_headless_host(<test target>)
#
# For tests that drive build/odl-headless through headless/test_host.h: builds
# the host first and tells the test where it is.
function(odl_uses_headless_host target)
  if(TARGET ${target})
    add_dependencies(${target} odl-headless)
    target_compile_definitions(${target} PRIVATE ODL_HEADLESS_BINARY="${CMAKE_BINARY_DIR}/odl-headless")
  endif()
endfunction()
