DEFINT I-N
DIM score(1 TO 5) AS LONG, names$(3)
CONST limit = 5, title$ = "Blocks"
DEF FNsq#(x#) = x# * x#
DEF FNpick$(n AS TINY)
    FNpick$ = "none"
    IF n > 0 THEN FNpick$ = LEFT$("abcdef", n): EXIT DEF
END DEF
FOR i = 1 TO limit STEP 2
    score(i) = score(i) + i * 100
    IF i = 3 THEN EXIT FOR
NEXT i
WHILE k < 3: k = k + 1: WEND
DO
    k = k - 1
    IF k = 1 THEN EXIT DO
LOOP UNTIL k <= 0
SELECT CASE k
CASE 1, 2: PRINT "low"
CASE 3 TO 9, IS > 100: PRINT "mid"
CASE ELSE: PRINT "other"
END SELECT
IF k > 1 THEN
    GOSUB show
ELSEIF k = 1 THEN
    PRINT FNsq#(2.5#); FNpick$(3)
ELSE
    PRINT title$
END IF
RESTORE table: READ a$, b!
PRINT USING "##.## &"; b!; a$
END
show: PRINT "shown": RETURN
table: DATA "one, two", 2.5
