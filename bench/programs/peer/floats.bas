10 ' Nested floating-point loops: a function summed over a grid of 115 by 115 points.
20 DEFDBL A-H, O-Z
30 DEFINT I-N
40 S = 0
50 FOR I = 1 TO 115
60 X = I / 115
70 FOR J = 1 TO 115
80 Y = J / 115
90 S = S + X * Y + (X - Y) * (X - Y) / (1 + X + Y)
100 NEXT J
110 NEXT I
120 PRINT USING "########.######"; S
130 SYSTEM
