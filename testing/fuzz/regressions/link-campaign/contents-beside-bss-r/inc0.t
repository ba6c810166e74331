__stop_x = BLOCK(0x2);
