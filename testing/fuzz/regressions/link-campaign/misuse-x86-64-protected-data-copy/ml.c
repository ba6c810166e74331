/* Provides thread-local and protected symbols; lib_get initially returns 23126 + 23125 = 46251. */
__thread unsigned lib_tls = 23125u;
__attribute__((visibility("protected"))) unsigned prot_data = 23126u;
__attribute__((visibility("protected"))) unsigned prot_fn(unsigned x) { return x + 23127u; }
unsigned lib_get(void) { return prot_data + lib_tls; }
