/* Increments the external thread-local lib_tls; 48678 + 1 exits 0. */
extern __thread unsigned lib_tls;
int main(void) { lib_tls += 1u; return lib_tls == 48679u ? 0 : 1; }
