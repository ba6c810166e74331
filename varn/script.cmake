# Linker scripts: lexer, generated parser, expressions, SECTIONS model,
# version scripts and the script readers.
find_package(BISON 3.0 REQUIRED)
bison_target(varn_yyscript ${CMAKE_CURRENT_SOURCE_DIR}/yyscript.y
  ${CMAKE_CURRENT_BINARY_DIR}/yyscript.cc
  DEFINES_FILE ${CMAKE_CURRENT_BINARY_DIR}/yyscript.h)

target_sources(varn_core PRIVATE
  ${CMAKE_CURRENT_SOURCE_DIR}/script.cc
  ${CMAKE_CURRENT_SOURCE_DIR}/expression.cc
  ${CMAKE_CURRENT_SOURCE_DIR}/script-sections.cc
  ${BISON_varn_yyscript_OUTPUTS})
target_include_directories(varn_core PUBLIC ${CMAKE_CURRENT_BINARY_DIR})

korvo_add_gtest(varn_script_test
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/script_test.cc
  LIBS varn_core korvo_test_support)

# The script reader takes outside input.
korvo_add_fuzz_target(linker-script
  SOURCES ${CMAKE_SOURCE_DIR}/testing/fuzz/linker-script-fuzz.cc
  LIBS varn_core)

# Scripts through the varn program, among them scripts read as inputs.
korvo_add_gtest(varn_script_run_test
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/script_run_test.cc
  LIBS varn_test_helpers korvo_test_support)
add_dependencies(varn_script_run_test varn)

# Scripts at link time: unit tests on a layout of our own and real links.
korvo_add_gtest(varn_script_layout_test
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/script_layout_test.cc
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/script_layout_run_test.cc
  LIBS varn_test_helpers korvo_test_support PkgConfig::VARN_TEST_LIBELF)
add_dependencies(varn_script_layout_test varn)
