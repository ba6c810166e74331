/* Provides thread-local and protected symbols; lib_get initially returns 2260 + 2259 = 4519. */
__thread unsigned lib_tls = 2259u;
__attribute__((visibility("protected"))) unsigned prot_data = 2260u;
__attribute__((visibility("protected"))) unsigned prot_fn(unsigned x) { return x + 2261u; }
unsigned lib_get(void) { return prot_data + lib_tls; }
