/* Provides thread-local and protected symbols; lib_get initially returns 58524 + 58523 = 117047. */
__thread unsigned lib_tls = 58523u;
__attribute__((visibility("protected"))) unsigned prot_data = 58524u;
__attribute__((visibility("protected"))) unsigned prot_fn(unsigned x) { return x + 58525u; }
unsigned lib_get(void) { return prot_data + lib_tls; }
