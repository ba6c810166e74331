# The core: diagnostics, parameters, tasks, workqueue, the target interface,
# phases, inputs and the object model, symbols, layout, output, relocation
# scanning and application, dynamic output, notes, map, plugins.
target_sources(varn_base PRIVATE
  ${CMAKE_CURRENT_SOURCE_DIR}/errors.cc
  ${CMAKE_CURRENT_SOURCE_DIR}/parameters.cc
  ${CMAKE_CURRENT_SOURCE_DIR}/varn-threads.cc
  ${CMAKE_CURRENT_SOURCE_DIR}/workqueue.cc
  ${CMAKE_CURRENT_SOURCE_DIR}/timer.cc
  ${CMAKE_CURRENT_SOURCE_DIR}/version.cc
  ${CMAKE_CURRENT_SOURCE_DIR}/target.cc
  ${CMAKE_CURRENT_SOURCE_DIR}/target-select.cc
  ${CMAKE_CURRENT_SOURCE_DIR}/varn.cc
  ${CMAKE_CURRENT_SOURCE_DIR}/phases.cc
  # The least of the later subsystems the driver needs.
  ${CMAKE_CURRENT_SOURCE_DIR}/descriptors.cc
  ${CMAKE_CURRENT_SOURCE_DIR}/stringpool.cc
  ${CMAKE_CURRENT_SOURCE_DIR}/object.cc
  ${CMAKE_CURRENT_SOURCE_DIR}/binary.cc
  ${CMAKE_CURRENT_SOURCE_DIR}/dirsearch.cc
  ${CMAKE_CURRENT_SOURCE_DIR}/fileread.cc
  ${CMAKE_CURRENT_SOURCE_DIR}/layout.cc
  ${CMAKE_CURRENT_SOURCE_DIR}/mapfile.cc
  ${CMAKE_CURRENT_SOURCE_DIR}/ehframe.cc
  ${CMAKE_CURRENT_SOURCE_DIR}/notes.cc
  ${CMAKE_CURRENT_SOURCE_DIR}/md5-lanes.cc
  ${CMAKE_CURRENT_SOURCE_DIR}/relax.cc
  ${CMAKE_CURRENT_SOURCE_DIR}/relocatable.cc
  ${CMAKE_CURRENT_SOURCE_DIR}/split-stack.cc
  ${CMAKE_CURRENT_SOURCE_DIR}/merge.cc
  ${CMAKE_CURRENT_SOURCE_DIR}/gc.cc
  ${CMAKE_CURRENT_SOURCE_DIR}/icf.cc
  ${CMAKE_CURRENT_SOURCE_DIR}/int_encoding.cc
  ${CMAKE_CURRENT_SOURCE_DIR}/output.cc
  ${CMAKE_CURRENT_SOURCE_DIR}/output-segment.cc
  ${CMAKE_CURRENT_SOURCE_DIR}/output-headers.cc
  ${CMAKE_CURRENT_SOURCE_DIR}/symtab-final.cc
  ${CMAKE_CURRENT_SOURCE_DIR}/reloc.cc
  ${CMAKE_CURRENT_SOURCE_DIR}/output-file.cc
  ${CMAKE_CURRENT_SOURCE_DIR}/helper-threads.cc
  ${CMAKE_CURRENT_SOURCE_DIR}/image-prefault.cc
  ${CMAKE_CURRENT_SOURCE_DIR}/compressed_output.cc
  ${CMAKE_CURRENT_SOURCE_DIR}/readsyms.cc
  ${CMAKE_CURRENT_SOURCE_DIR}/archive.cc
  ${CMAKE_CURRENT_SOURCE_DIR}/symtab.cc
  ${CMAKE_CURRENT_SOURCE_DIR}/resolve.cc
  ${CMAKE_CURRENT_SOURCE_DIR}/common.cc
  ${CMAKE_CURRENT_SOURCE_DIR}/cref.cc
  ${CMAKE_CURRENT_SOURCE_DIR}/attributes.cc
  ${CMAKE_CURRENT_SOURCE_DIR}/warnings.cc
  ${CMAKE_CURRENT_SOURCE_DIR}/dynobj.cc
  ${CMAKE_CURRENT_SOURCE_DIR}/dynobj-hash.cc
  ${CMAKE_CURRENT_SOURCE_DIR}/dynamic.cc
  ${CMAKE_CURRENT_SOURCE_DIR}/dynsym.cc
  ${CMAKE_CURRENT_SOURCE_DIR}/versions.cc
  ${CMAKE_CURRENT_SOURCE_DIR}/output-reloc.cc
  ${CMAKE_CURRENT_SOURCE_DIR}/output-got.cc
  ${CMAKE_CURRENT_SOURCE_DIR}/copy-relocs.cc
  ${CMAKE_CURRENT_SOURCE_DIR}/plugin.cc
  ${CMAKE_CURRENT_SOURCE_DIR}/pluginobj.cc
  ${CMAKE_CURRENT_SOURCE_DIR}/deferred-layout.cc
  ${CMAKE_CURRENT_SOURCE_DIR}/location.cc)

# The message catalogue lives under the installation prefix.
add_executable(varn ${CMAKE_CURRENT_SOURCE_DIR}/main.cc)
target_compile_definitions(varn PRIVATE
  VARN_LOCALEDIR="${CMAKE_INSTALL_PREFIX}/share/locale")
target_link_libraries(varn PRIVATE varn_core)
install(TARGETS varn RUNTIME DESTINATION bin LIBRARY DESTINATION lib)

# Options installed in a child process and standard error captured, for
# the unit tests.
add_library(varn_test_helpers OBJECT
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/link_helpers.cc)
target_link_libraries(varn_test_helpers PUBLIC varn_core GTest::gtest)

varn_add_gtest(varn_core_test ${CMAKE_CURRENT_SOURCE_DIR}/tests/core_test.cc
  LIBS varn_test_helpers)

# Input layer: descriptor pool, file reading, string pools.
varn_add_gtest(varn_input_test
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/fileread_test.cc
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/stringpool_test.cc
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/input_test.cc
  LIBS varn_test_helpers korvo_test_support korvo_test_elf_builder)

# Symbol table: symbols, adding, resolution, linker-defined symbols and
# commons.
varn_add_gtest(varn_symtab_test
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/symtab_test.cc
  LIBS varn_test_helpers korvo_test_support)

# Merged constants and strings; LEB128 and target-order integers.
varn_add_gtest(varn_merge_test
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/merge_test.cc
  LIBS varn_test_helpers korvo_test_support korvo_test_elf_builder)

# Merge data fed arbitrary section contents.
korvo_add_fuzz_target(merge-sections
  SOURCES ${CMAKE_SOURCE_DIR}/testing/fuzz/merge-fuzz.cc
  LIBS varn_core korvo_test_elf_builder)

varn_add_gtest(varn_output_test
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/output_test.cc
  LIBS varn_test_helpers korvo_test_support)

# The reader of compressed debug sections takes outside input.
korvo_add_fuzz_target(zdebug
  SOURCES ${CMAKE_SOURCE_DIR}/testing/fuzz/zdebug-fuzz.cc
  LIBS varn_core)

varn_add_gtest(varn_layout_test
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/layout_test.cc
  LIBS varn_test_helpers korvo_test_support)

# The section-ordering file is outside input.
korvo_add_fuzz_target(section-ordering
  SOURCES ${CMAKE_SOURCE_DIR}/testing/fuzz/section-ordering-fuzz.cc
  LIBS varn_core)

varn_add_gtest(varn_archive_test
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/archive_test.cc
  LIBS varn_test_helpers korvo_test_support)
add_dependencies(varn_archive_test varn)

varn_add_gtest(varn_program_test
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/program_test.cc
  LIBS korvo_test_support)
add_dependencies(varn_program_test varn)

# The bytes of the outputs of generated inputs in every mode.
varn_add_gtest(varn_output_bytes_test
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/output_bytes_test.cc
  LIBS varn_test_helpers korvo_test_support korvo_test_elf_builder)
add_dependencies(varn_output_bytes_test varn)

# Damaged inputs and failing outputs through the program.
varn_add_gtest(varn_hostile_input_test
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/hostile_input_test.cc
  LIBS korvo_test_support korvo_test_elf_builder)
add_dependencies(varn_hostile_input_test varn dbgbundle)

# Damaged objects of every back end linked in every mode.
varn_add_gtest(varn_hostile_link_test
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/hostile_link_test.cc
  LIBS korvo_test_support korvo_test_elf_builder)
add_dependencies(varn_hostile_link_test varn)

# Garbage collection and code folding of host programs through varn.
varn_add_gtest(varn_gc_icf_test
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/gc_icf_test.cc
  LIBS korvo_test_support korvo_test_elf_builder)
add_dependencies(varn_gc_icf_test varn)

# Benchmark driver for bench/run-bench.sh; not installed.
add_executable(varn_workqueue_bench
  ${CMAKE_CURRENT_SOURCE_DIR}/bench/workqueue_bench.cc)
target_link_libraries(varn_workqueue_bench PRIVATE varn_core)
set_target_properties(varn_workqueue_bench PROPERTIES
  RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)

# Relocatable objects read from arbitrary bytes.
korvo_add_fuzz_target(relobj-read
  SOURCES ${CMAKE_SOURCE_DIR}/testing/fuzz/relobj-fuzz.cc
  LIBS varn_core korvo_test_elf_builder)

# Archives read from arbitrary bytes.
korvo_add_fuzz_target(archive-read
  SOURCES ${CMAKE_SOURCE_DIR}/testing/fuzz/archive-fuzz.cc
  LIBS varn_core)

# Build-attributes sections read from arbitrary bytes.
korvo_add_fuzz_target(attributes
  SOURCES ${CMAKE_SOURCE_DIR}/testing/fuzz/attributes-fuzz.cc
  LIBS varn_core)

varn_add_gtest(varn_attributes_test
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/attributes_test.cc
  LIBS varn_test_helpers korvo_test_support)

varn_add_gtest(varn_cref_test
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/cref_test.cc
  LIBS varn_test_helpers korvo_test_support)
add_dependencies(varn_cref_test varn)

varn_add_gtest(varn_warnings_test
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/warnings_test.cc
  LIBS varn_test_helpers korvo_test_support korvo_test_elf_builder)

varn_add_gtest(varn_reloc_test
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/reloc_test.cc
  LIBS varn_test_helpers korvo_test_support korvo_test_elf_builder)

find_package(PkgConfig REQUIRED)
pkg_check_modules(VARN_TEST_LIBELF REQUIRED IMPORTED_TARGET libelf)
varn_add_gtest(varn_link_run_test
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/link_run_test.cc
  LIBS korvo_test_support PkgConfig::VARN_TEST_LIBELF)
add_dependencies(varn_link_run_test varn)

# Notes, build IDs and the link map of real links.
varn_add_gtest(varn_notes_map_test
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/notes_map_test.cc
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/notes_unit_test.cc
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/relax_unit_test.cc
  LIBS varn_test_helpers korvo_test_support PkgConfig::VARN_TEST_LIBELF)
add_dependencies(varn_notes_map_test varn)


# Relocatable output and emitted relocations.
varn_add_gtest(varn_relocatable_test
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/relocatable_test.cc
  LIBS korvo_test_support korvo_test_elf_builder PkgConfig::VARN_TEST_LIBELF)
add_dependencies(varn_relocatable_test varn)


# A whole static link of one object read from arbitrary bytes.
korvo_add_fuzz_target(link-one
  SOURCES ${CMAKE_SOURCE_DIR}/testing/fuzz/link-fuzz.cc
  LIBS varn_core korvo_test_elf_builder)

# The same with --noinhibit-exec: a link that reported errors goes on to
# write its output.
korvo_add_fuzz_target(link-noinhibit
  SOURCES ${CMAKE_SOURCE_DIR}/testing/fuzz/noinhibit-link-fuzz.cc
  LIBS varn_core korvo_test_elf_builder)

# Exception-frame sections of arbitrary contents merged in a link.
korvo_add_fuzz_target(eh-frame
  SOURCES ${CMAKE_SOURCE_DIR}/testing/fuzz/eh-frame-fuzz.cc
  LIBS varn_core korvo_test_elf_builder)

# Merged exception frames and their header in links of gcc objects.
varn_add_gtest(varn_ehframe_run_test
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/ehframe_run_test.cc
  LIBS korvo_test_support)
add_dependencies(varn_ehframe_run_test varn)


varn_add_gtest(varn_ehframe_test
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/ehframe_test.cc
  LIBS varn_test_helpers korvo_test_support)

# Shared-object inputs, dynamic hash tables and output relocation
# records.
varn_add_gtest(varn_dynobj_test
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/dynobj_test.cc
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/output_reloc_test.cc
  LIBS varn_test_helpers korvo_test_support korvo_test_elf_builder)

# 64-bit PowerPC descriptor tables of relocatable and shared objects
# read from arbitrary bytes.
korvo_add_fuzz_target(powerpc-opd
  SOURCES ${CMAKE_SOURCE_DIR}/testing/fuzz/powerpc-opd-fuzz.cc
  LIBS varn_core korvo_test_elf_builder)

# Shared libraries read from arbitrary bytes.
korvo_add_fuzz_target(dynobj-read
  SOURCES ${CMAKE_SOURCE_DIR}/testing/fuzz/dynobj-fuzz.cc
  LIBS varn_core korvo_test_elf_builder)

varn_add_gtest(varn_dynamic_run_test
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/dynamic_run_test.cc
  LIBS korvo_test_support PkgConfig::VARN_TEST_LIBELF ${CMAKE_DL_LIBS})
add_dependencies(varn_dynamic_run_test varn)

# gcc's and g++'s own link lines run through varn; a dynamic list.
varn_add_gtest(varn_gcc_link_lines_test
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/gcc_link_lines_test.cc
  LIBS korvo_test_support ZLIB::ZLIB PkgConfig::VARN_TEST_LIBELF)
add_dependencies(varn_gcc_link_lines_test varn)
if(KORVO_BUILD_OBJWERK)
  add_dependencies(varn_gcc_link_lines_test objwerk-binview)
endif()

# Relocatable output of one object read from arbitrary bytes.
korvo_add_fuzz_target(relocatable-one
  SOURCES ${CMAKE_SOURCE_DIR}/testing/fuzz/relocatable-fuzz.cc
  LIBS varn_core korvo_test_elf_builder)

# Test plugins, loaded by the plugin tests.
foreach(plugin claim section no-onload)
  add_library(varn_test_${plugin}_plugin MODULE
    ${CMAKE_CURRENT_SOURCE_DIR}/tests/plugins/${plugin}-plugin.c)
  target_include_directories(varn_test_${plugin}_plugin PRIVATE
    ${CMAKE_CURRENT_SOURCE_DIR})
  set_target_properties(varn_test_${plugin}_plugin PROPERTIES
    PREFIX "" OUTPUT_NAME ${plugin}-plugin
    LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/test-plugins)
endforeach()

varn_add_gtest(varn_plugin_test
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/plugin_test.cc
  LIBS varn_test_helpers korvo_test_support)
add_dependencies(varn_plugin_test varn varn_test_claim_plugin
  varn_test_section_plugin varn_test_no-onload_plugin)
target_compile_definitions(varn_plugin_test PRIVATE
  VARN_TEST_PLUGIN_DIR="${CMAKE_BINARY_DIR}/test-plugins")

varn_add_gtest(varn_location_test
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/location_test.cc
  LIBS varn_test_helpers korvo_test_support korvo_test_elf_builder)
add_dependencies(varn_location_test varn)


# Section collection and code folding of one object read from arbitrary
# bytes.
korvo_add_fuzz_target(gc-icf-link
  SOURCES ${CMAKE_SOURCE_DIR}/testing/fuzz/gc-icf-fuzz.cc
  LIBS varn_core korvo_test_elf_builder)

# A whole link with --gc-sections of one object read from arbitrary bytes.
korvo_add_fuzz_target(gc-sections-link
  SOURCES ${CMAKE_SOURCE_DIR}/testing/fuzz/gc-sections-link-fuzz.cc
  LIBS varn_core korvo_test_elf_builder)

# A whole link under a -T script read from arbitrary bytes, with INCLUDEs.
korvo_add_fuzz_target(script-link
  SOURCES ${CMAKE_SOURCE_DIR}/testing/fuzz/script-link-fuzz.cc
  LIBS varn_core korvo_test_elf_builder)

# The link campaign's saved cases linked again by the built varn: none
# may end in an internal error, a signal or a time-out.
find_program(VARN_PYTHON3 python3)
if(VARN_PYTHON3 AND NOT KORVO_FUZZ)
  set(_varn_campaign_limit)
  if(KORVO_SANITIZE)
    set(_varn_campaign_limit --address-limit 0)
  endif()
  add_test(NAME LinkCampaign.SavedCases
    COMMAND ${VARN_PYTHON3} ${CMAKE_SOURCE_DIR}/testing/fuzz/link-campaign.py
      --varn $<TARGET_FILE:varn> ${_varn_campaign_limit}
      --replay ${CMAKE_SOURCE_DIR}/testing/fuzz/regressions/link-campaign)
endif()
