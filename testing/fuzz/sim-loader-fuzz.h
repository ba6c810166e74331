// Loads an image as korvosim would: an ELF executable (inputs without the
// ELF magic are skipped) or a raw image.
#ifndef KORVO_SIM_LOADER_FUZZ_H
#define KORVO_SIM_LOADER_FUZZ_H

#include <cstddef>
#include <cstdint>

void fuzz_load(const uint8_t *data, size_t size, bool elf);

#endif
