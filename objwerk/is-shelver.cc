// The shelver build.
int is_shelfindex = 0;
