' Nothing but the start and the end of a console program: the floor of the others.
PRINT "done"
