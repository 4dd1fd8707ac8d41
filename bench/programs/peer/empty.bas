10 ' Nothing but the start and the end: the floor of the others.
20 PRINT "done"
30 SYSTEM
