// Fuzz targets of the simulator's programs on whole files: the program's
// main (renamed by the target's source) runs on the input written to a
// file, with its outputs going to /dev/null.
#ifndef KORVO_SIM_FRONTEND_FUZZ_H
#define KORVO_SIM_FRONTEND_FUZZ_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Runs MAIN with ARGS, "@" standing for the input's file. Inputs that the
// ELF loader refuses are skipped: the programs end the process on them.
void run_front_end(int (*main)(int, char **), const uint8_t *data,
                   size_t size, const std::vector<std::string> &args);

#endif
