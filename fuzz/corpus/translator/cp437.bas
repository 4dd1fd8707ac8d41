PRINT "‚té"
10 x = 1: ELSE
