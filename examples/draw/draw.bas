' Drawing: a picture in mode 12, then, after a key, one on a 32-bit page.
10 CAPTION "Drawing"
20 DIM sprite%(199), fill(2) AS NATURAL LONG, white AS NATURAL LONG
' Mode 12: a landscape of boxes, circles, an ellipse, arcs and fills, a roof drawn with
' DRAW, and a sprite that GET and PUT move across the ground.
100 SCREEN 12
110 LINE (0, 0)-(639, 329), 1, BF
120 LINE (0, 330)-(639, 479), 2, BF
130 CIRCLE (540, 90), 45, 14
140 PAINT (540, 90), 14, 14
150 CIRCLE (540, 90), 70, 14, -.4, -1.2
160 CIRCLE (540, 90), 70, 14, -3.5, -4.3
170 LINE (120, 200)-(300, 330), 6, BF
180 LINE (120, 200)-(300, 330), 15, B
190 DRAW "C12 BM110,200 M210,120 M310,200 L200 BM210,180 P4,12"
200 LINE (150, 230)-(190, 270), 11, BF
210 LINE (230, 260)-(270, 330), 8, BF
220 CIRCLE (440, 400), 70, 9, , , .3
230 PAINT (440, 400), 3, 9
240 LINE (270, 331)-(380, 390), 7, , &HF0F0
250 LINE (585, 250)-(595, 330), 6, BF
260 CIRCLE (590, 230), 30, 10
270 PAINT (590, 230), 10, 10
280 LOCATE 1, 2
290 PRINT "Mode 12: boxes, circles, fills, DRAW and a sprite"
' The sprite: a face, taken with GET and moved along the ground with PUT.
300 CIRCLE (48, 440), 8, 13
310 PAINT (48, 440), 13, 13
320 PSET (45, 438), 0
330 PSET (51, 438), 0
340 LINE (45, 443)-(51, 443), 0
350 GET (40, 432)-(56, 448), sprite%
360 FOR x% = 76 TO 580 STEP 36
370   PUT (x%, 432), sprite%, XOR
380   RATELIMIT 40
390   PUT (x%, 432), sprite%, XOR
400 NEXT
410 PUT (580, 432), sprite%, PSET
420 DO: RATELIMIT 100: LOOP WHILE INKEY$ = ""
' A 32-bit page: a colour ramp of boxes, half-transparent circles filled over each
' other, a star of turns, and a title in a font loaded from the system's fonts.
500 page& = IMAGENEW(640, 480, 32)
510 SCREEN page&
520 CLS , COLOURRGBA(16, 24, 48, 255)
530 FOR i% = 0 TO 63
540   LINE (64 + i% * 8, 110)-(71 + i% * 8, 170), COLOURRGBA(i% * 4, 96, 255 - i% * 4, 255), BF
550 NEXT
' Three overlapping circles with white outlines. Each part of them is filled with the
' half-transparent colour of every circle it lies in, one fill over the other, so that
' where circles overlap their colours mix.
555 white = COLOURRGB(255, 255, 255)
556 fill(0) = COLOURRGBA(255, 40, 40, 128)
557 fill(1) = COLOURRGBA(40, 255, 40, 128)
558 fill(2) = COLOURRGBA(60, 60, 255, 128)
570 CIRCLE (250, 290), 70, white: CIRCLE (330, 290), 70, white: CIRCLE (290, 350), 70, white
590 FOR part% = 1 TO 7
595   READ px, py, circles%
600   FOR c% = 0 TO 2
610     IF circles% AND 2 ^ c% THEN PAINT (px, py), fill(c%), white
615   NEXT
618 NEXT
620 DRAW "BM520,330 C4294956800 TA0 R60 TA144 R60 TA288 R60 TA72 R60 TA216 R60"
' The title in a font of the system, loaded by its Windows name.
630 font& = FONTLOAD("C:/Windows/Fonts/DejaVuSans-Bold.ttf", 44)
640 IF font& > 0 THEN
650   IMAGEFONT font&
660   IMAGEPRINTMODE 2
670   IMAGEPRINT 64, 30, "VarnoOS draws"
680   IMAGEFONT 16
690   IMAGEPRINTMODE 1
700 END IF
710 LOCATE 12, 9
720 PRINT "A 32-bit page: blending, fills, DRAW and a loaded font"
730 END
' A point of each part of the circles, and the circles it lies in (1, 2, 4 added up).
900 DATA 210,290,1, 370,290,2, 290,390,4, 290,250,3, 240,340,5, 340,340,6, 290,310,7
