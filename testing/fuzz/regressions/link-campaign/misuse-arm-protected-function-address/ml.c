/* Provides thread-local and protected symbols; lib_get initially returns 29753 + 29752 = 59505. */
__thread unsigned lib_tls = 29752u;
__attribute__((visibility("protected"))) unsigned prot_data = 29753u;
__attribute__((visibility("protected"))) unsigned prot_fn(unsigned x) { return x + 29754u; }
unsigned lib_get(void) { return prot_data + lib_tls; }
