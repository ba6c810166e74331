# Option framework, option table, command-line processing and finalisation.
target_sources(varn_base PRIVATE
  ${CMAKE_CURRENT_SOURCE_DIR}/options.cc
  ${CMAKE_CURRENT_SOURCE_DIR}/options-table.cc
  ${CMAKE_CURRENT_SOURCE_DIR}/cmdline.cc)

varn_add_gtest(varn_options_test
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/options_test.cc
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/cmdline_test.cc
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/options_helpers.cc
  LIBS varn_core)

# The varn program's command line, run end to end.
varn_add_gtest(varn_cmdline_run_test
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/cmdline_run_test.cc
  LIBS korvo_test_support)
add_dependencies(varn_cmdline_run_test varn)

# Fuzz target: response files and the command line.
korvo_add_fuzz_target(varn-cmdline
  SOURCES ${CMAKE_SOURCE_DIR}/testing/fuzz/varn-cmdline-fuzz.cc
  LIBS varn_core)
