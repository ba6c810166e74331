# The split-DWARF package tool. Its code is one object library, linked by
# the program (whose main is the tool's entry point) and by its tests and
# fuzz target.
add_library(varn_dbgbundle OBJECT ${CMAKE_CURRENT_SOURCE_DIR}/dbgbundle.cc)
target_compile_definitions(varn_dbgbundle PRIVATE
  VARN_LOCALEDIR="${CMAKE_INSTALL_PREFIX}/share/locale"
  DBGBUNDLE_BUG_ADDRESS="<korvo-toolchain@localhost>")
target_link_libraries(varn_dbgbundle PUBLIC varn_core)

add_executable(dbgbundle $<TARGET_OBJECTS:varn_dbgbundle>)
target_link_libraries(dbgbundle PRIVATE varn_core)
target_link_options(dbgbundle PRIVATE "LINKER:--defsym=main=dbgbundle_main")
install(TARGETS dbgbundle RUNTIME DESTINATION bin)

# The reader of split objects, packages and executables takes outside
# input.
korvo_add_fuzz_target(dbgbundle-read
  SOURCES ${CMAKE_SOURCE_DIR}/testing/fuzz/dbgbundle-read-fuzz.cc
  LIBS varn_dbgbundle)

korvo_add_gtest(varn_dbgbundle_test
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/dbgbundle_test.cc
  LIBS korvo_test_support korvo_test_elf_builder PkgConfig::VARN_TEST_LIBELF
       ZLIB::ZLIB)
add_dependencies(varn_dbgbundle_test dbgbundle varn)
