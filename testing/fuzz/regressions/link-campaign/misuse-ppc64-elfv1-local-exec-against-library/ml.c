/* Provides thread-local and protected symbols; lib_get initially returns 48679 + 48678 = 97357. */
__thread unsigned lib_tls = 48678u;
__attribute__((visibility("protected"))) unsigned prot_data = 48679u;
__attribute__((visibility("protected"))) unsigned prot_fn(unsigned x) { return x + 48680u; }
unsigned lib_get(void) { return prot_data + lib_tls; }
