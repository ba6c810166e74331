/* Offers a linear function, where 3 gives 24, and one initialised data word. */
unsigned wo_fn(unsigned x) { return x * 7u + 3u; }
unsigned wo_data = 55u;
