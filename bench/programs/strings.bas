' String building and sorting: 6000 words built a character at a time, sorted by
' insertion, then cut and joined.
DEFLNG A-Z
CONST count = 6000
DIM words(1 TO count) AS STRING
seed = 7
FOR i = 1 TO count
    w$ = ""
    FOR k = 1 TO 8
        seed = (seed * 1103 + 12345) MOD 65536
        w$ = w$ + CHR$(65 + seed \ 256 MOD 26)
    NEXT k
    words(i) = w$
NEXT i
FOR i = 2 TO count
    t$ = words(i)
    j = i - 1
    DO WHILE j >= 1
        IF words(j) <= t$ THEN EXIT DO
        words(j + 1) = words(j)
        j = j - 1
    LOOP
    words(j + 1) = t$
NEXT i
joined$ = ""
FOR i = 1 TO count STEP 40
    joined$ = joined$ + LEFT$(words(i), 3) + LCASE$(RIGHT$(words(i), 1))
NEXT i
PRINT words(1); " "; words(count \ 2); " "; words(count)
PRINT LEN(joined$); INSTR(joined$, "b"); LEFT$(joined$, 24)
