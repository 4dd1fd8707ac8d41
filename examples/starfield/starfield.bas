' Starfield: stars fly out of the middle of a mode 13 screen. The random numbers are
' seeded from TIMER, RATELIMIT keeps 60 frames a second, each frame starts at a vertical
' retrace read from port &H3DA, the stars' colours are a ramp written into palette
' entries 16 to 31 through the colour-register ports, and the nearest stars pulse as
' entry 31 changes every frame. Any key ends the program.
10 CAPTION "Starfield"
20 SCREEN 13
30 RANDOMIZE TIMER
40 DIM x(300), y(300), z(300), px%(300), py%(300)
50 OUT &H3C8, 16
60 FOR i% = 0 TO 15: OUT &H3C9, i% * 2: OUT &H3C9, i% * 3: OUT &H3C9, 21 + i% * 2: NEXT
70 FOR s% = 1 TO 300: GOSUB 500: z(s%) = RND * 4 + .1: px%(s%) = -1: NEXT
100 RATELIMIT 60
110 WAIT &H3DA, 8
120 FOR s% = 1 TO 300
130   IF px%(s%) >= 0 THEN PSET (px%(s%), py%(s%)), 0: px%(s%) = -1
140   z(s%) = z(s%) - .04
150   IF z(s%) <= .1 THEN GOSUB 500
160   sx = 160 + x(s%) / z(s%) * 160: sy = 100 + y(s%) / z(s%) * 100
170   IF sx < 0 OR sx > 319 OR sy < 0 OR sy > 199 THEN
180     GOSUB 500
190   ELSE
200     px%(s%) = INT(sx): py%(s%) = INT(sy)
210     c% = 31 - INT(z(s%) * 4): IF c% < 16 THEN c% = 16
220     PSET (px%(s%), py%(s%)), c%
230   END IF
240 NEXT
250 OUT &H3C8, 31: p% = ABS(frame& MOD 64 - 32): OUT &H3C9, 31 + p%: OUT &H3C9, 31 + p%: OUT &H3C9, 63
260 IF INKEY$ = "" THEN frame& = frame& + 1: GOTO 100
270 SYSTEM
' A star starts again far away, somewhere in front of the viewer.
500 x(s%) = RND * 2 - 1: y(s%) = RND * 2 - 1: z(s%) = 4: RETURN
