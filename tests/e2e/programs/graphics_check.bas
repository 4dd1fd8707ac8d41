' The drawing statements in a window: a picture in mode 12, then, after a key, one on
' a 32-bit page. tests/e2e/graphics_check_e2e_test.cpp draws the same headless and
' compares the window with it pixel for pixel.
CAPTION "Graphics check"
SCREEN 12
' Boxes, lines with styles, STEP and the pen.
LINE (0, 0)-(639, 479), 1, BF
LINE (10, 10)-(200, 120), 14, B
LINE (20, 20)-(190, 110), 4, BF
LINE (10, 130)-(200, 130), 15, , &HF0F0
LINE -(300, 200), 10, , &HAAAA
LINE STEP(10, 10)-STEP(50, 20), 12, B
PSET (400, 50), 15
PSET STEP(5, 5)
PRESET (401, 50)
' Circles, a fill inside one, arcs with their radius lines, ellipses.
CIRCLE (320, 330), 50, 11
PAINT (320, 330), 9, 11
CIRCLE (320, 330), 80, 13, -.5, -2
CIRCLE (320, 330), 100, 2, 1, .5
CIRCLE STEP(150, 0), 40, 6, , , .4
CIRCLE (100, 350), 50, 3, , , 2
' A fill with a tile.
CIRCLE (560, 400), 35, 15
PAINT (560, 400), CHR$(&HAA) + CHR$(&H55) + CHR$(&HFF) + CHR$(0), 15
' The drawing mini-language.
DRAW "BM560,60 C14 R40 D40 L40 U40 BM+10,10 P13,14"
DRAW "TA45 C10 U30 TA0"
' A view port with a logical window, then one relative to the screen.
VIEW (420, 100)-(620, 250), 8, 15
WINDOW (0, 0)-(100, 100)
LINE (10, 10)-(90, 90), 14
CIRCLE (50, 50), 30, 12
PSET (50, 50), 15
WINDOW SCREEN (0, 0)-(50, 50)
LINE (0, 0)-(25, 10), 13, BF
WINDOW
VIEW
VIEW SCREEN (20, 400)-(220, 470), 5
LINE (0, 0)-(639, 479), 14
VIEW
' GET and PUT with every action, and a picture partly outside the page.
DIM sprite%(600)
GET (290, 300)-(330, 340), sprite%
PUT (20, 250), sprite%, PSET
PUT (80, 250), sprite%, PRESET
PUT (140, 250), sprite%
PUT (140, 250), sprite%, OR
PUT (200, 250), sprite%, AND
DRAW "BM260,250"
PUT STEP(0, 60), sprite%(0), XOR, 9
PUT (620, 440), sprite%, PSET, , PARTIAL
LOCATE 1, 2: PRINT "Graphics check"
DO: LOOP WHILE INKEY$ = ""
' The 32-bit page: blending, the clear colour, pixels from the colour functions.
page& = IMAGENEW(640, 480, 32)
SCREEN page&
CLS , COLOURRGB(16, 24, 48)
LINE (40, 40)-(300, 200), COLOURRGBA(255, 0, 0, 255), BF
LINE (120, 100)-(400, 300), COLOURRGBA(0, 0, 255, 128), BF
CIRCLE (450, 300), 90, COLOURRGB(255, 255, 0)
PAINT (450, 300), COLOURRGBA(0, 255, 0, 100), COLOURRGB(255, 255, 0)
IMAGEBLENDOFF
LINE (500, 40)-(600, 140), COLOURRGBA(255, 255, 255, 64), BF
IMAGEBLENDON
FOR i = 0 TO 63
    PSET (100 + i, 420), COLOURRGB(i * 4, 255 - i * 4, 128)
NEXT
COLOR COLOURRGB(255, 200, 0), &HFF000000
IMAGEPRINT 10, 10, "32-bit page"
END
