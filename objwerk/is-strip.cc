// The strip build of recast.
int is_strip = 1;
