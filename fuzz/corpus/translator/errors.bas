PRINT (1 + 2
x = "a" + 1
FOR i = 1 TO 3
IF a$ THEN 100
DIM a AS WORD: GOTO nowhere
CONST k = 1: k = 2: y = FNnone(1)
SELECT CASE 1
PRINT 1 + NOT 0; @ ; &Z; 1E9999; 99999999999999999999%
WHILE 1
DEF FNa(x) = x: DEF FNa(y) = y
