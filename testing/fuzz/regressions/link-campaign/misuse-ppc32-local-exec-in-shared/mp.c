/* Exits 0 when the first get_le call yields 2259. */
unsigned get_le(void);
int main(void) { return get_le() == 2259u ? 0 : 1; }
