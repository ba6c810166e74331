/* Provides thread-local and protected symbols; lib_get initially returns 49995 + 49994 = 99989. */
__thread unsigned lib_tls = 49994u;
__attribute__((visibility("protected"))) unsigned prot_data = 49995u;
__attribute__((visibility("protected"))) unsigned prot_fn(unsigned x) { return x + 49996u; }
unsigned lib_get(void) { return prot_data + lib_tls; }
