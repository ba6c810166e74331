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
