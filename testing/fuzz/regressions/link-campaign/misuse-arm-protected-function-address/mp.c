/* Calls prot_fn through a volatile pointer; 1 + 29754 exits 0. */
extern unsigned prot_fn(unsigned);
int main(void) { unsigned (*volatile p)(unsigned) = prot_fn; return p(1u) == 29755u ? 0 : 1; }
