// The recast build.
int is_strip = 0;
