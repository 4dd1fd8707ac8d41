10 REM a menu in the old style
20 PRINT "1) add  2) list  3) quit"
30 INPUT "Choice"; C
40 ON C GOSUB 100, 200, 300
50 IF C <> 3 THEN 20 ELSE END
100 N = N + 1: A$(N) = "item" + STR$(N): RETURN
200 FOR I = 1 TO N: PRINT I; A$(I): NEXT: RETURN
300 PRINT "bye": RETURN
