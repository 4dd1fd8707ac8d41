OPTION BASE 1
DIM t AS TINY, u AS NATURAL TINY, w AS NATURAL INTEGER, l AS NATURAL LONG
DIM h AS HUGE, nh AS NATURAL HUGE, p AS PRECISE, f AS STRING * 8
DIM grid#(3, 2 TO 4)
t = -5: u = 200: w = &HFFFF&: l = 4000000000: h = &H100000000: nh = 12: p = 0.1
f = "fixed": MID$(f, 2, 2) = "XY"
grid#(1, 2) = -t ^ 2 / 3 + (u \ 7) MOD 5 - (w AND 15) OR NOT l XOR h EQV nh IMP 1
PRINT -u; ABS(t); SGN(h); INT(-1.5); FIX(-1.5); CINT(2.5); CLNG(p * 1E6); CSNG(h); CDBL(p)
PRINT HEX$(-1); OCT$(8); STR$(nh); VAL("&H1F"); CVI(MKI$(-2)); CVD(MKD$(p)); LEN(f)
PRINT UCASE$(f); LCASE$(f); LTRIM$("  x"); RTRIM$("x  "); INSTR(2, f, "X"); ASC(f, 2); CHR$(65)
PRINT LBOUND(grid#, 2); UBOUND(grid#); SQR(16); LOG(10); EXP(1); SIN(1); COS(1); TAN(1); ATN(1)
SWAP t, t: u = (t = -5) * -1: PRINT u; w + t; l - h; STRING$(3, "*"); SPACE$(2); "é░"
