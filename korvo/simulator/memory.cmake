# Memory hierarchy models (main memory, caches, scratchpad).
