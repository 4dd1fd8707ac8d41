' Ledger: reads the entries of a household ledger from DATA, names and amounts, and
' prints them as a table with PRINT USING, tidying the names with string functions,
' then the total and the largest entry.
10 CAPTION "Ledger"
20 PRINT "Household ledger"
30 PRINT
40 f$ = "\              \ ###,###.##"
50 READ count%
60 FOR i% = 1 TO count%
70   READ item$, amount#
80   cut% = INSTR(item$, ",")
90   IF cut% THEN item$ = RTRIM$(LEFT$(item$, cut% - 1))
100  item$ = UCASE$(LEFT$(item$, 1)) + MID$(item$, 2)
110  PRINT USING f$; item$; amount#
120  total# = total# + amount#
130  IF amount# > largest# THEN largest# = amount#: largest$ = item$
140 NEXT
150 PRINT STRING$(27, "-")
160 PRINT USING f$; "Total"; total#
170 PRINT USING "## entries, largest: &"; count%; largest$
180 END
190 DATA 5
200 DATA rent,-850.00,salary,3120.5,"groceries, market",-212.35
210 DATA power,-64.99,refund,+19.9
