# Diagnostics, parameters, tasks, workqueue, back ends, phases, main program.
target_sources(varn_core PRIVATE
  ${CMAKE_CURRENT_SOURCE_DIR}/errors.cc
  ${CMAKE_CURRENT_SOURCE_DIR}/parameters.cc
  ${CMAKE_CURRENT_SOURCE_DIR}/varn-threads.cc
  ${CMAKE_CURRENT_SOURCE_DIR}/workqueue.cc
  ${CMAKE_CURRENT_SOURCE_DIR}/timer.cc
  ${CMAKE_CURRENT_SOURCE_DIR}/version.cc
  ${CMAKE_CURRENT_SOURCE_DIR}/target.cc
  ${CMAKE_CURRENT_SOURCE_DIR}/target-select.cc
  ${CMAKE_CURRENT_SOURCE_DIR}/backends.cc
  ${CMAKE_CURRENT_SOURCE_DIR}/varn.cc
  ${CMAKE_CURRENT_SOURCE_DIR}/phases.cc
  # The least of the later subsystems the driver needs.
  ${CMAKE_CURRENT_SOURCE_DIR}/descriptors.cc
  ${CMAKE_CURRENT_SOURCE_DIR}/stringpool.cc
  ${CMAKE_CURRENT_SOURCE_DIR}/object.cc
  ${CMAKE_CURRENT_SOURCE_DIR}/binary.cc
  ${CMAKE_CURRENT_SOURCE_DIR}/dirsearch.cc
  ${CMAKE_CURRENT_SOURCE_DIR}/fileread.cc
  ${CMAKE_CURRENT_SOURCE_DIR}/incremental.cc
  ${CMAKE_CURRENT_SOURCE_DIR}/layout.cc
  ${CMAKE_CURRENT_SOURCE_DIR}/mapfile.cc
  ${CMAKE_CURRENT_SOURCE_DIR}/ehframe.cc
  ${CMAKE_CURRENT_SOURCE_DIR}/notes.cc
  ${CMAKE_CURRENT_SOURCE_DIR}/relax.cc
  ${CMAKE_CURRENT_SOURCE_DIR}/relocatable.cc
  ${CMAKE_CURRENT_SOURCE_DIR}/incremental-relocs.cc
  ${CMAKE_CURRENT_SOURCE_DIR}/incremental-base.cc
  ${CMAKE_CURRENT_SOURCE_DIR}/incremental-update.cc
  ${CMAKE_CURRENT_SOURCE_DIR}/incremental-objects.cc
  ${CMAKE_CURRENT_SOURCE_DIR}/incremental-library.cc
  ${CMAKE_CURRENT_SOURCE_DIR}/incremental-dynobj.cc
  ${CMAKE_CURRENT_SOURCE_DIR}/incremental-got-plt.cc
  ${CMAKE_CURRENT_SOURCE_DIR}/split-stack.cc
  ${CMAKE_CURRENT_SOURCE_DIR}/merge.cc
  ${CMAKE_CURRENT_SOURCE_DIR}/gc.cc
  ${CMAKE_CURRENT_SOURCE_DIR}/icf.cc
  ${CMAKE_CURRENT_SOURCE_DIR}/int_encoding.cc
  ${CMAKE_CURRENT_SOURCE_DIR}/dwarf_reader.cc
  ${CMAKE_CURRENT_SOURCE_DIR}/output.cc
  ${CMAKE_CURRENT_SOURCE_DIR}/output-segment.cc
  ${CMAKE_CURRENT_SOURCE_DIR}/output-headers.cc
  ${CMAKE_CURRENT_SOURCE_DIR}/symtab-final.cc
  ${CMAKE_CURRENT_SOURCE_DIR}/reloc.cc
  ${CMAKE_CURRENT_SOURCE_DIR}/x86_64.cc
  ${CMAKE_CURRENT_SOURCE_DIR}/i386.cc
  ${CMAKE_CURRENT_SOURCE_DIR}/nacl.cc
  ${CMAKE_CURRENT_SOURCE_DIR}/korvo.cc
  ${CMAKE_CURRENT_SOURCE_DIR}/output-file.cc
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
  ${CMAKE_CURRENT_SOURCE_DIR}/location.cc
  ${CMAKE_CURRENT_SOURCE_DIR}/odr.cc)
target_link_libraries(varn_core PUBLIC ${CMAKE_DL_LIBS})

find_package(ZLIB REQUIRED)
target_link_libraries(varn_core PUBLIC ZLIB::ZLIB)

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

korvo_add_gtest(varn_core_test ${CMAKE_CURRENT_SOURCE_DIR}/tests/core_test.cc
  LIBS varn_test_helpers)

# Input layer: descriptor pool, file reading, string pools.
korvo_add_gtest(varn_input_test
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/fileread_test.cc
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/stringpool_test.cc
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/input_test.cc
  LIBS varn_test_helpers korvo_test_support korvo_test_elf_builder)

# Symbol table: symbols, adding, resolution, linker-defined symbols and
# commons.
korvo_add_gtest(varn_symtab_test
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/symtab_test.cc
  LIBS varn_test_helpers korvo_test_support)

# Merged constants and strings; LEB128 and target-order integers.
korvo_add_gtest(varn_merge_test
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/merge_test.cc
  LIBS varn_test_helpers korvo_test_support korvo_test_elf_builder)

# Merge data fed arbitrary section contents.
korvo_add_fuzz_target(merge-sections
  SOURCES ${CMAKE_SOURCE_DIR}/testing/fuzz/merge-fuzz.cc
  LIBS varn_core korvo_test_elf_builder)

korvo_add_gtest(varn_output_test
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/output_test.cc
  LIBS varn_test_helpers korvo_test_support)

# The reader of compressed debug sections takes outside input.
korvo_add_fuzz_target(zdebug
  SOURCES ${CMAKE_SOURCE_DIR}/testing/fuzz/zdebug-fuzz.cc
  LIBS varn_core)

korvo_add_gtest(varn_layout_test
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/layout_test.cc
  LIBS varn_test_helpers korvo_test_support)

# The section-ordering file is outside input.
korvo_add_fuzz_target(section-ordering
  SOURCES ${CMAKE_SOURCE_DIR}/testing/fuzz/section-ordering-fuzz.cc
  LIBS varn_core)

korvo_add_gtest(varn_archive_test
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/archive_test.cc
  LIBS varn_test_helpers korvo_test_support)
add_dependencies(varn_archive_test varn)

korvo_add_gtest(varn_program_test
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/program_test.cc
  LIBS korvo_test_support)
add_dependencies(varn_program_test varn)

# Garbage collection and code folding of host programs through varn.
korvo_add_gtest(varn_gc_icf_test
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

korvo_add_gtest(varn_attributes_test
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/attributes_test.cc
  LIBS varn_test_helpers korvo_test_support)

korvo_add_gtest(varn_cref_test
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/cref_test.cc
  LIBS varn_test_helpers korvo_test_support)
add_dependencies(varn_cref_test varn)

korvo_add_gtest(varn_warnings_test
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/warnings_test.cc
  LIBS varn_test_helpers korvo_test_support korvo_test_elf_builder)

korvo_add_gtest(varn_reloc_test
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/reloc_test.cc
  LIBS varn_test_helpers korvo_test_support korvo_test_elf_builder)

find_package(PkgConfig REQUIRED)
pkg_check_modules(VARN_TEST_LIBELF REQUIRED IMPORTED_TARGET libelf)
korvo_add_gtest(varn_link_run_test
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/link_run_test.cc
  LIBS korvo_test_support PkgConfig::VARN_TEST_LIBELF)
add_dependencies(varn_link_run_test varn)

# Notes, build IDs and the link map of real links.
korvo_add_gtest(varn_notes_map_test
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/notes_map_test.cc
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/notes_unit_test.cc
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/relax_unit_test.cc
  LIBS varn_test_helpers korvo_test_support PkgConfig::VARN_TEST_LIBELF)
add_dependencies(varn_notes_map_test varn)

# Incremental relocation records.
korvo_add_gtest(varn_incremental_relocs_test
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/incremental_relocs_test.cc
  LIBS varn_core)

# The incremental-link record and the reader of a base file.
korvo_add_gtest(varn_incremental_test
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/incremental_test.cc
  LIBS varn_test_helpers korvo_test_support korvo_test_elf_builder)
add_dependencies(varn_incremental_test varn)

# Incremental updates refused and their fallbacks.
korvo_add_gtest(varn_incremental_update_test
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/incremental_update_test.cc
  LIBS varn_test_helpers korvo_test_support)
add_dependencies(varn_incremental_update_test varn)

# Incremental updates of the GOT and PLT of dynamic programs.
korvo_add_gtest(varn_incremental_got_plt_test
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/incremental_got_plt_test.cc
  LIBS varn_test_helpers korvo_test_support PkgConfig::VARN_TEST_LIBELF)
add_dependencies(varn_incremental_got_plt_test varn)

# A base file is outside input.
korvo_add_fuzz_target(incremental-base
  SOURCES ${CMAKE_SOURCE_DIR}/testing/fuzz/incremental-base-fuzz.cc
  LIBS varn_core)

# Relocatable output and emitted relocations.
korvo_add_gtest(varn_relocatable_test
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/relocatable_test.cc
  LIBS korvo_test_support korvo_test_elf_builder PkgConfig::VARN_TEST_LIBELF)
add_dependencies(varn_relocatable_test varn)

korvo_add_gtest(varn_korvo_test
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/korvo_test.cc
  LIBS varn_test_helpers korvo_test_support korvo_test_elf_builder
  PkgConfig::VARN_TEST_LIBELF)
add_dependencies(varn_korvo_test varn)
# Its end-to-end tests assemble with clang and run in korvosim.
if(KORVO_BUILD_COMPILER_TOOLS AND KORVO_BUILD_MC AND KORVO_BUILD_SIMULATOR)
  add_dependencies(varn_korvo_test clang_driver korvosim)
endif()

# A whole static link of one object read from arbitrary bytes.
korvo_add_fuzz_target(link-one
  SOURCES ${CMAKE_SOURCE_DIR}/testing/fuzz/link-fuzz.cc
  LIBS varn_core korvo_test_elf_builder)

# Exception-frame sections of arbitrary contents merged in a link.
korvo_add_fuzz_target(eh-frame
  SOURCES ${CMAKE_SOURCE_DIR}/testing/fuzz/eh-frame-fuzz.cc
  LIBS varn_core korvo_test_elf_builder)

# Merged exception frames and their header in links of gcc objects.
korvo_add_gtest(varn_ehframe_run_test
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/ehframe_run_test.cc
  LIBS korvo_test_support)
add_dependencies(varn_ehframe_run_test varn)

# The x86-64 and x32 back end in links of gcc objects.
korvo_add_gtest(varn_x86_64_run_test
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/x86_64_run_test.cc
  LIBS korvo_test_support)
add_dependencies(varn_x86_64_run_test varn)

korvo_add_gtest(varn_x86_64_dynamic_run_test
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/x86_64_dynamic_run_test.cc
  LIBS korvo_test_support)
add_dependencies(varn_x86_64_dynamic_run_test varn)

# The i386 back end in links of gcc -m32 objects.
korvo_add_gtest(varn_i386_run_test
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/i386_run_test.cc
  LIBS korvo_test_support)
add_dependencies(varn_i386_run_test varn)

korvo_add_gtest(varn_x86_64_select_test
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/x86_64_select_test.cc
  LIBS varn_test_helpers korvo_test_support korvo_test_elf_builder)

korvo_add_gtest(varn_ehframe_test
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/ehframe_test.cc
  LIBS varn_test_helpers korvo_test_support)

# Shared-object inputs, dynamic hash tables and output relocation
# records.
korvo_add_gtest(varn_dynobj_test
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/dynobj_test.cc
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/output_reloc_test.cc
  LIBS varn_test_helpers korvo_test_support korvo_test_elf_builder)

# Shared libraries read from arbitrary bytes.
korvo_add_fuzz_target(dynobj-read
  SOURCES ${CMAKE_SOURCE_DIR}/testing/fuzz/dynobj-fuzz.cc
  LIBS varn_core korvo_test_elf_builder)

korvo_add_gtest(varn_dynamic_run_test
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/dynamic_run_test.cc
  LIBS korvo_test_support PkgConfig::VARN_TEST_LIBELF ${CMAKE_DL_LIBS})
add_dependencies(varn_dynamic_run_test varn)

# gcc's and g++'s own link lines run through varn; a dynamic list.
korvo_add_gtest(varn_gcc_link_lines_test
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/gcc_link_lines_test.cc
  LIBS korvo_test_support PkgConfig::VARN_TEST_LIBELF)
add_dependencies(varn_gcc_link_lines_test varn)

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

korvo_add_gtest(varn_plugin_test
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/plugin_test.cc
  LIBS varn_test_helpers korvo_test_support)
add_dependencies(varn_plugin_test varn varn_test_claim_plugin
  varn_test_section_plugin varn_test_no-onload_plugin)
target_compile_definitions(varn_plugin_test PRIVATE
  VARN_TEST_PLUGIN_DIR="${CMAKE_BINARY_DIR}/test-plugins")

korvo_add_gtest(varn_location_test
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/location_test.cc
  LIBS varn_test_helpers korvo_test_support korvo_test_elf_builder)
add_dependencies(varn_location_test varn)


# Section collection and code folding of one object read from arbitrary
# bytes.
korvo_add_fuzz_target(gc-icf-link
  SOURCES ${CMAKE_SOURCE_DIR}/testing/fuzz/gc-icf-fuzz.cc
  LIBS varn_core korvo_test_elf_builder)

# DWARF readers: unit and DIE reader, line reader, relocation cursor.
korvo_add_gtest(varn_dwarf_test
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/dwarf_test.cc
  LIBS varn_test_helpers korvo_test_support korvo_test_elf_builder)
add_dependencies(varn_dwarf_test varn)

# The DWARF readers read outside input.
korvo_add_fuzz_target(dwarf-info
  SOURCES ${CMAKE_SOURCE_DIR}/testing/fuzz/dwarf-info-fuzz.cc
  LIBS varn_core korvo_test_elf_builder)
korvo_add_fuzz_target(dwarf-line
  SOURCES ${CMAKE_SOURCE_DIR}/testing/fuzz/dwarf-line-fuzz.cc
  LIBS varn_core korvo_test_elf_builder)

# .gdb_index (class names through libiberty's demangler components) and
# the reduced debug sections of --strip-debug-non-line.
find_library(VARN_IBERTY_LIB NAMES libiberty.a iberty REQUIRED)
target_sources(varn_core PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/gdb-index.cc
  ${CMAKE_CURRENT_SOURCE_DIR}/reduced_debug_output.cc)
target_link_libraries(varn_core PUBLIC ${VARN_IBERTY_LIB})

korvo_add_gtest(varn_gdb_index_test
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/gdb_index_test.cc
  LIBS varn_test_helpers korvo_test_support korvo_test_elf_builder)
add_dependencies(varn_gdb_index_test varn)

korvo_add_gtest(varn_reduced_debug_test
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/reduced_debug_test.cc
  LIBS varn_test_helpers korvo_test_support korvo_test_elf_builder)
add_dependencies(varn_reduced_debug_test varn)

# The reduced debug sections and the index builder in a whole link.
korvo_add_fuzz_target(debug-output
  SOURCES ${CMAKE_SOURCE_DIR}/testing/fuzz/debug-output-fuzz.cc
  LIBS varn_core korvo_test_elf_builder)
