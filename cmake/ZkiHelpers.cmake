# zki_add_gtest(NAME SOURCES... [LIBS libs...])
# One GoogleTest executable per unit, registered with CTest.
function(zki_add_gtest name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gtest_main)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "ZKI_SOURCE_DIR=${PROJECT_SOURCE_DIR};ZKI_BINARY_DIR=${PROJECT_BINARY_DIR}")
endfunction()
