# purrlocke_area(<name> SOURCES ... DEPS ...): one static library per area
# folder, named purrlocke_<name>, with src/ on the include path so headers
# are included as "area/file.h".
function(purrlocke_area name)
  cmake_parse_arguments(A "" "" "SOURCES;DEPS" ${ARGN})
  add_library(purrlocke_${name} STATIC ${A_SOURCES})
  target_include_directories(purrlocke_${name} PUBLIC ${CMAKE_SOURCE_DIR}/src ${CMAKE_BINARY_DIR}/generated)
  target_link_libraries(purrlocke_${name} PUBLIC ${A_DEPS})
endfunction()

# purrlocke_test(<name> SOURCES ... DEPS ... [LABELS ...]): a GoogleTest
# executable test_<name>, registered with CTest (label "unit" by default).
function(purrlocke_test name)
  cmake_parse_arguments(A "" "" "SOURCES;DEPS;LABELS" ${ARGN})
  if(NOT A_LABELS)
    set(A_LABELS unit)
  endif()
  add_executable(test_${name} ${A_SOURCES})
  target_include_directories(test_${name} PRIVATE ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR}/tests)
  target_link_libraries(test_${name} PRIVATE ${A_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
  gtest_discover_tests(test_${name} PROPERTIES LABELS "${A_LABELS}" DISCOVERY_TIMEOUT 60)
endfunction()
