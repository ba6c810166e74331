// The line-driven commands: lines of a triple and hexadecimal bytes to
// disassemble, and lines of a name and reverse-Polish tokens to build IR
// from. Results go to standard output.
#pragma once

#include <cstdio>

namespace capiprobe {

int disassemble(FILE *In);
int calc(FILE *In);

} // namespace capiprobe
