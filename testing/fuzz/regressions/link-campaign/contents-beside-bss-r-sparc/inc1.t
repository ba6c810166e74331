ASSERT(((1536M ? SIZEOF(.llvm_addrsig) : .)) || 1, "included")
