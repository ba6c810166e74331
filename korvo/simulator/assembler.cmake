# Line assembler and the korvoasm program.

add_library(korvo_asm STATIC
  src/assembler.cc
  src/assembler-operands.cc
  src/lexer.cc
)
target_link_libraries(korvo_asm PUBLIC korvo_sim)

korvo_add_gtest(korvo_assembler_test
  tests/lexer_test.cc
  tests/assembler_test.cc
  LIBS korvo_asm)

add_executable(korvoasm src/korvoasm.cc)
target_link_libraries(korvoasm PRIVATE korvo_asm)
install(TARGETS korvoasm RUNTIME DESTINATION bin LIBRARY DESTINATION lib)

korvo_add_gtest(korvoasm_test tests/korvoasm_test.cc LIBS korvo_test_support)
add_dependencies(korvoasm_test korvoasm korvodis)
target_compile_definitions(korvoasm_test PRIVATE
  KORVO_SOURCE_TREE="${CMAKE_SOURCE_DIR}")

korvo_add_fuzz_target(line-asm
  SOURCES ${CMAKE_SOURCE_DIR}/testing/fuzz/asm-fuzz.cc LIBS korvo_asm)
