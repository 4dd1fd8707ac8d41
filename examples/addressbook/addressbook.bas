' Address book: names and telephone numbers kept in a random-access file of 40-byte
' records, written with FIELD, LSET and PUT, listed with GET and PRINT USING and
' searched by name.
5 CAPTION "Address book"
10 OPEN "addressbook.dat" FOR RANDOM AS #1 LEN = 40
20 FIELD #1, 24 AS NAME$, 16 AS PHONE$
25 F$ = "##. \                      \ &": G$ = "\                      \ &"
30 PRINT "Address book"
40 LINE INPUT "A)dd, L)ist, F)ind, Q)uit: "; CHOICE$
50 IF CHOICE$ = "A" THEN
60   LINE INPUT "Name: "; ENTRY$: LSET NAME$ = ENTRY$
70   LINE INPUT "Number: "; ENTRY$: LSET PHONE$ = ENTRY$
80   PUT #1, LOF(1) \ 40 + 1
90 ELSEIF CHOICE$ = "L" THEN
100   FOR R& = 1 TO LOF(1) \ 40: GET #1, R&: PRINT USING F$; R&; NAME$; PHONE$: NEXT
110 ELSEIF CHOICE$ = "F" THEN
120   LINE INPUT "Find: "; ENTRY$: WANTED$ = SPACE$(24): LSET WANTED$ = ENTRY$: FOUND = 0
130   FOR R& = 1 TO LOF(1) \ 40: GET #1, R&
140     IF NAME$ = WANTED$ THEN PRINT USING G$; NAME$; PHONE$: FOUND = 1
150   NEXT: IF FOUND = 0 THEN PRINT "Not found"
160 ELSEIF CHOICE$ = "Q" THEN
170   CLOSE: END
180 END IF: GOTO 40
