/* Calls prot_fn through a volatile pointer; 1 + 58525 exits 0. */
extern unsigned prot_fn(unsigned);
int main(void) { unsigned (*volatile p)(unsigned) = prot_fn; return p(1u) == 58526u ? 0 : 1; }
