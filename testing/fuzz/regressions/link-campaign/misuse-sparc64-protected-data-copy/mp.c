/* Exits 0 only if lib_get sees the 9 written here. */
extern unsigned prot_data;
unsigned lib_get(void);
int main(void) { prot_data = 9u; return lib_get() == 9u + 49994u ? 0 : 1; }
