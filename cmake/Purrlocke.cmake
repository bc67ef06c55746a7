# purrlocke_area(<name> SOURCES ... DEPS ...): one static library per area
# folder, named purrlocke_<name>, with src/ on the include path so headers
# are included as "area/file.h".
function(purrlocke_area name)
  cmake_parse_arguments(A "" "" "SOURCES;DEPS" ${ARGN})
  add_library(purrlocke_${name} STATIC ${A_SOURCES})
  target_include_directories(purrlocke_${name} PUBLIC ${CMAKE_SOURCE_DIR}/src ${CMAKE_BINARY_DIR}/generated)
  target_link_libraries(purrlocke_${name} PUBLIC ${A_DEPS})
  if(PURRLOCKE_FUZZ AND name IN_LIST PURRLOCKE_FUZZED_AREAS)
    target_compile_options(purrlocke_${name} PRIVATE -fsanitize=fuzzer-no-link)
  endif()
endfunction()

# purrlocke_test(<name> SOURCES ... DEPS ... [LABELS ...]): a GoogleTest
# executable test_<name>, registered with CTest (label "unit" by default).
function(purrlocke_test name)
  cmake_parse_arguments(A "" "" "SOURCES;DEPS;LABELS" ${ARGN})
  if(NOT A_LABELS)
    set(A_LABELS unit)
  endif()
  # Without PURRLOCKE_GUI_TESTS the display tests are defined but neither
  # built nor registered (the sanitizer build runs the unit tests only);
  # without PURRLOCKE_UNIT_TESTS the same holds for the others (the plain
  # build of `make test` runs only the display tests).
  set(skip OFF)
  if("gui" IN_LIST A_LABELS AND NOT PURRLOCKE_GUI_TESTS)
    set(skip ON)
  endif()
  if(NOT "gui" IN_LIST A_LABELS AND NOT PURRLOCKE_UNIT_TESTS)
    set(skip ON)
  endif()
  if(skip)
    add_executable(test_${name} EXCLUDE_FROM_ALL ${A_SOURCES})
  else()
    add_executable(test_${name} ${A_SOURCES})
  endif()
  target_include_directories(test_${name} PRIVATE ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR}/tests)
  target_link_libraries(test_${name} PRIVATE ${A_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
  if(PURRLOCKE_SANITIZE OR PURRLOCKE_FUZZ)
    target_compile_options(test_${name} PRIVATE -O0)
  endif()
  if(skip)
    return()
  endif()
  if("gui" IN_LIST A_LABELS)
    # Each display test in a process of its own, on an X server of its own
    # (scripts/with-display.sh), so they can run side by side.
    set_property(TARGET test_${name} PROPERTY CROSSCOMPILING_EMULATOR ${CMAKE_SOURCE_DIR}/scripts/with-display.sh)
    gtest_discover_tests(test_${name} PROPERTIES LABELS "${A_LABELS}" DISCOVERY_TIMEOUT 60)
  else()
    # One process per test program: starting a thousand sanitized processes
    # took ten times longer than the tests themselves. `--gtest_filter`
    # picks single tests.
    add_test(NAME ${name} COMMAND test_${name} --gtest_brief=1 WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
    set_tests_properties(${name} PROPERTIES LABELS "${A_LABELS}" TIMEOUT 600)
  endif()
endfunction()

# purrlocke_gui_script(<name> TIMEOUT <s> [WM <window manager>] COMMAND ...):
# a test that runs the real program (or another display client) through a
# script, on an X server of its own with its own D-Bus session
# (scripts/with-display.sh); label "gui". Registered only with
# PURRLOCKE_GUI_TESTS.
function(purrlocke_gui_script name)
  if(NOT PURRLOCKE_GUI_TESTS)
    return()
  endif()
  cmake_parse_arguments(A "" "TIMEOUT;WM" "COMMAND" ${ARGN})
  set(wrap ${CMAKE_SOURCE_DIR}/scripts/with-display.sh)
  if(A_WM)
    list(APPEND wrap --wm ${A_WM})
  endif()
  add_test(NAME ${name} COMMAND ${wrap} ${A_COMMAND})
  # Twice the time the script needs on a loaded machine: a cap for a hang.
  # The longest scripts start first (ctest runs higher costs first), so a
  # run on two cores doesn't end with one long test running alone.
  math(EXPR cap "${A_TIMEOUT} * 2")
  set_tests_properties(${name} PROPERTIES LABELS gui TIMEOUT ${cap} COST ${A_TIMEOUT})
endfunction()

# purrlocke_fuzz(<name> SOURCES ... DEPS ...): a libFuzzer target fuzz_<name>,
# defined only in a -DPURRLOCKE_FUZZ=ON (clang) configuration and built by
# the `fuzz_all` target. purrlocke_fuzz_seeds(<name> SOURCES ...) adds a
# program fuzzseeds_<name> that writes starting inputs into the folder it is
# given (one subfolder per fuzz target); `make fuzz-smoke` runs both.
function(purrlocke_fuzz name)
  if(NOT PURRLOCKE_FUZZ)
    return()
  endif()
  cmake_parse_arguments(A "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(fuzz_${name} ${A_SOURCES})
  target_include_directories(fuzz_${name} PRIVATE ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR}/tests)
  target_link_libraries(fuzz_${name} PRIVATE ${A_DEPS})
  target_compile_options(fuzz_${name} PRIVATE -fsanitize=fuzzer-no-link)
  target_link_options(fuzz_${name} PRIVATE -fsanitize=fuzzer)
  set_property(TARGET fuzz_${name} PROPERTY RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
  set_property(GLOBAL APPEND PROPERTY PURRLOCKE_FUZZ_TARGETS fuzz_${name})
endfunction()

function(purrlocke_fuzz_seeds name)
  if(NOT PURRLOCKE_FUZZ)
    return()
  endif()
  cmake_parse_arguments(A "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(fuzzseeds_${name} ${A_SOURCES})
  target_include_directories(fuzzseeds_${name} PRIVATE ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR}/tests)
  target_link_libraries(fuzzseeds_${name} PRIVATE ${A_DEPS})
  set_property(TARGET fuzzseeds_${name} PROPERTY RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
  set_property(GLOBAL APPEND PROPERTY PURRLOCKE_FUZZ_TARGETS fuzzseeds_${name})
endfunction()

# purrlocke_bench(<name> SOURCES ... DEPS ...): a Google Benchmark program
# bench_<name> (not a test; run it by hand), when benchmarks are enabled.
function(purrlocke_bench name)
  if(NOT PURRLOCKE_BENCH OR NOT benchmark_FOUND)
    return()
  endif()
  cmake_parse_arguments(A "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(bench_${name} ${A_SOURCES})
  target_include_directories(bench_${name} PRIVATE ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR}/tests)
  target_link_libraries(bench_${name} PRIVATE ${A_DEPS} benchmark::benchmark benchmark::benchmark_main)
endfunction()
