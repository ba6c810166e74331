.include "/dev/zero"
