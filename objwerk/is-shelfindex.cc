// The shelfindex build of shelver.
int is_shelfindex = 1;
