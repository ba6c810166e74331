# Memory hierarchy models (main memory, caches, scratchpad). They are linked
# into the simulator program only, not into the shared korvo_sim library.

add_library(korvo_memory STATIC
  src/memory.cc
  src/data-cache.cc
  src/instr-cache.cc
  src/method-cache.cc
  src/method-cache-stats.cc
  src/instr-spm.cc
  src/stack-cache.cc
)
target_include_directories(korvo_memory PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/include)
target_link_libraries(korvo_memory PUBLIC korvo_sim)

korvo_add_gtest(korvo_memory_tests
  tests/memory-test-core.cc
  tests/memory-main-tests.cc
  tests/data-cache-tests.cc
  tests/instr-cache-tests.cc
  tests/method-cache-tests.cc
  tests/stack-cache-tests.cc
  LIBS korvo_memory)
