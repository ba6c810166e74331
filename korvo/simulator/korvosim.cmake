# The korvosim program: its command line, the statistics report and traces
# of the core, and the memory-mapped devices.

# The report and traces are members of the core.
target_sources(korvo_sim PRIVATE src/stats.cc)

add_library(korvo_devices STATIC
  src/cpuinfo.cc
  src/ethernet.cc
  src/leds.cc
  src/mmu.cc
  src/noc.cc
  src/perfcounters.cc
  src/tap.cc
  src/timer.cc
  src/uart.cc
)
target_link_libraries(korvo_devices PUBLIC korvo_sim)

add_library(korvo_program_options STATIC src/program-options.cc)
target_link_libraries(korvo_program_options PUBLIC korvo_sim
  Boost::program_options)

# The main memory reaches the MMU device through its translation interface.
add_executable(korvosim src/korvosim.cc)
target_link_libraries(korvosim PRIVATE korvo_program_options korvo_memory
  korvo_devices korvo_loader)
install(TARGETS korvosim RUNTIME DESTINATION bin LIBRARY DESTINATION lib)

korvo_add_gtest(korvosim_tests tests/korvosim-tests.cc
  LIBS korvo_asm korvo_test_elf korvo_test_support)
add_dependencies(korvosim_tests korvosim korvodis korvocheck korvoasm)

korvo_add_gtest(korvo_device_tests tests/device-tests.cc
  LIBS korvo_memory korvo_devices)
