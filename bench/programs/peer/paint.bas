10 ' Rooms with walls that leave gaps, filled by PAINT in turn forty times over, then the
20 ' page read back by POINT.
30 SCREEN 1
40 FOR K = 0 TO 39
50 CLS
60 FOR R = 0 TO 3
70 X0 = R * 80: C = 1 + (R + K) MOD 3
80 LINE (X0, 0)-(X0 + 75, 195), C, B
90 FOR W = 1 TO 9
100 Y = W * 19
110 IF W MOD 2 THEN LINE (X0, Y)-(X0 + 60, Y), C ELSE LINE (X0 + 15, Y)-(X0 + 75, Y), C
120 LINE (X0 + 30 + W, Y - 12)-(X0 + 50 - W, Y - 6), C, BF
130 NEXT W
140 PAINT (X0 + 5, 5), 1 + (R + K + 1) MOD 3, C
150 NEXT R
160 NEXT K
170 S = 0: FOR Y = 0 TO 199 STEP 4: FOR X = 0 TO 319 STEP 4: S = S + POINT(X, Y): NEXT X: NEXT Y
180 SCREEN 0: PRINT S
190 SYSTEM
