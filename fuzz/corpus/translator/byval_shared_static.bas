DIM SHARED counter AS INTEGER
COMMON SHARED label$
label$ = "L"
n = 3
show n
show (n)
bump n: PRINT n
CALL tally: tally: tally
PRINT counter; label$
SUB show (BYVAL v)
    v = v * 100
    PRINT "show"; v
END SUB
SUB bump (v)
    v = v + 1
END SUB
SUB tally STATIC
    calls = calls + 1
    counter = counter + calls
    label$ = label$ + "+"
END SUB
