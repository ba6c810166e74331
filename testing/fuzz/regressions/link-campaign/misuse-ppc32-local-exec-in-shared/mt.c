/* Per-thread counter: get_le returns the old value, 2259 then 2260. */
__thread unsigned t_le = 2259u;
unsigned get_le(void) { return t_le++; }
