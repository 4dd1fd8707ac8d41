10 ' Fibonacci of 18 by recursive GOSUB, the arguments and results on stacks of arrays.
20 DEFINT A-Z
30 DIM N(40), R(40)
40 P = 1: N(P) = 18
50 GOSUB 100
60 PRINT R(1)
70 SYSTEM
100 ' R(P) = Fibonacci of N(P)
110 IF N(P) < 2 THEN R(P) = N(P): RETURN
120 N(P + 1) = N(P) - 1: P = P + 1: GOSUB 100: P = P - 1
130 R(P) = R(P + 1)
140 N(P + 1) = N(P) - 2: P = P + 1: GOSUB 100: P = P - 1
150 R(P) = R(P) + R(P + 1)
160 RETURN
