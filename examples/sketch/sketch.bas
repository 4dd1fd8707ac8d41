' Sketch: drawing with the mouse on a 640 x 480 pixel page. The left button draws, the
' wheel steps through the colours, the right button clears the picture, a file dropped
' on the window has its name printed on the bottom row, and Escape ends the program.
10 CAPTION "Sketch"
20 SCREEN 12
30 DROPACCEPT 1
40 PRINT "Left button draws, wheel changes colour, right clears"
50 colour% = 15
60 DO
70   DO WHILE POINTEREVENT
80     x% = POINTERX: y% = POINTERY
90     colour% = (colour% + 14 + POINTERWHEEL) MOD 15 + 1
100    IF POINTERBUTTON(2) THEN CLS
110    IF POINTERBUTTON(1) THEN
120      IF drawing% THEN LINE (lastx%, lasty%)-(x%, y%), colour% ELSE PSET (x%, y%), colour%
130    END IF
140    drawing% = POINTERBUTTON(1): lastx% = x%: lasty% = y%
150  LOOP
160  IF DROPCOUNT > 0 THEN
170    file$ = DROPFILE$
180    LOCATE 30, 1: PRINT SPACE$(79);
190    LOCATE 30, 1: PRINT RIGHT$(file$, 79);
200  END IF
210  RATELIMIT 100
220 LOOP UNTIL INKEY$ = CHR$(27)
230 END
