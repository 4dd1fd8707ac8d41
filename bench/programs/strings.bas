' String building: a text of words grown a character at a time, then searched, cut and
' joined, many times over.
DEFLNG I-N
FOR round = 1 TO 300
    s$ = ""
    FOR i = 1 TO 3000
        s$ = s$ + CHR$(65 + i MOD 26)
        IF i MOD 10 = 0 THEN s$ = s$ + " "
    NEXT i
    t$ = UCASE$(LEFT$(s$, 40)) + LCASE$(RIGHT$(s$, 40)) + MID$(s$, 1000, 20)
    total = total + LEN(s$) + INSTR(s$, "XYZ A") + ASC(MID$(s$, round, 1)) + LEN(t$)
NEXT round
PRINT total
