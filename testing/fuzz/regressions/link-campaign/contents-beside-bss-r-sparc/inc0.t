PROVIDE(_end = -(ASSERT((2048M), "assertion 29")));
