10 ' Words built a character at a time, sorted by insertion, then cut and joined.
20 DEFINT I-N
30 N = 210
40 DIM W$(210)
50 S = 7
60 FOR I = 1 TO N
70 W$ = ""
80 FOR K = 1 TO 6
90 S = (S * 31 + 7) MOD 997
100 W$ = W$ + CHR$(65 + S MOD 26)
110 NEXT K
120 W$(I) = W$
130 NEXT I
140 FOR I = 2 TO N
150 T$ = W$(I): J = I - 1
160 IF J < 1 THEN 190
170 IF W$(J) <= T$ THEN 190
180 W$(J + 1) = W$(J): J = J - 1: GOTO 160
190 W$(J + 1) = T$
200 NEXT I
210 PRINT W$(1); " "; W$(N / 2); " "; W$(N)
220 H$ = "": FOR I = 1 TO N STEP 10: H$ = H$ + LEFT$(W$(I), 2): NEXT I
230 PRINT H$; LEN(H$)
240 SYSTEM
