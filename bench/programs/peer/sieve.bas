10 ' The primes below 6000 by the sieve of Eratosthenes.
20 DEFINT A-Z
30 N = 6000
40 DIM F(6000)
50 C = 0
60 FOR I = 2 TO N
70 IF F(I) THEN 110
80 C = C + 1
90 IF I > N \ I THEN 110
100 FOR J = I * I TO N STEP I: F(J) = 1: NEXT J
110 NEXT I
120 PRINT C
130 SYSTEM
