ON ERROR GOTO handler
d = 0
PRINT "retry:"; 10 / d
PRINT "block if"
IF 1 THEN
    PRINT "before": x = SQR(-1): PRINT "after in block"
END IF
FOR i = 1 TO 3
    IF i = 2 THEN ERROR 200
    PRINT "loop"; i
NEXT
PRINT "middle": y = SQR(-4): PRINT "same line"
CALL inner
PRINT "after inner"
CALL outer
PRINT "after outer"
RESUME_TEST:
ON ERROR GOTO to_label
z = LOG(0)
PRINT "not here"
landed:
PRINT "landed"; ERR; ERL
ON ERROR GOTO 0
PRINT "end"
END
handler:
PRINT "error"; ERR; "at"; ERL
IF ERR = 11 THEN d = 2: RESUME
RESUME NEXT
to_label:
PRINT "to label"; ERR
RESUME landed
SUB inner
    ON ERROR GOTO local
    PRINT "inner start"
    a = SQR(-9)
    PRINT "inner after"
    EXIT SUB
local:
    PRINT "local handler"; ERR
    RESUME NEXT
END SUB
SUB outer
    PRINT "outer start"
    b = LOG(-1)
    PRINT "outer not here"
END SUB
