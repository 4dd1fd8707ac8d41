PRINT "Hello, world"; 1; -2.5; TAB(20); SPC(2); "x"
