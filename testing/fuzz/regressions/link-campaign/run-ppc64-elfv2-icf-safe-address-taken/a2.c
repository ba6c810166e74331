/*
 * Holds one writable data word and an add-one function, independent of each other.
 */
#include <stdio.h>
#include <string.h>
unsigned ar_unused_k = 77;
unsigned ar_unused(unsigned x) { return x + 1; }
