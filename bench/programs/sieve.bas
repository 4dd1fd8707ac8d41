' The primes below 10^7 by the sieve of Eratosthenes over an array of integers.
DEFLNG A-Z
CONST limit = 10000000
DIM crossed(2 TO limit) AS INTEGER
FOR i = 2 TO limit
    IF crossed(i) = 0 THEN
        count = count + 1
        ' i * i stays within LONG while i is at most limit \ i.
        IF i <= limit \ i THEN
            FOR j = i * i TO limit STEP i
                crossed(j) = 1
            NEXT j
        END IF
    END IF
NEXT i
PRINT count
