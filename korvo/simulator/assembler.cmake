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
