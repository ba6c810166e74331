# Diagnostics, parameters, tasks, workqueue, back ends, phases, main program.
target_sources(varn_core PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/placeholder.cc)
