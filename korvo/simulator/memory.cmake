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

# The memory models over a stand-in core (tests/memory-test-core.h).
korvo_add_gtest(korvo_memory_tests
  tests/memory-main-tests.cc
  tests/data-cache-tests.cc
  tests/instr-cache-tests.cc
  tests/method-cache-tests.cc
  tests/stack-cache-tests.cc
  tests/memory-system-tests.cc
  LIBS korvo_memory)

# The simulator core over every kind of memory and cache.
korvo_add_gtest(korvo_memory_kinds_tests
  tests/memory-kinds-tests.cc
  LIBS korvo_memory korvo_asm)

# Memory-hierarchy speed: bench/run-memory-bench builds and runs it.
add_executable(korvo_memory_bench EXCLUDE_FROM_ALL bench/memory-bench.cc)
target_link_libraries(korvo_memory_bench PRIVATE korvo_memory)
set_target_properties(korvo_memory_bench PROPERTIES
  RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
