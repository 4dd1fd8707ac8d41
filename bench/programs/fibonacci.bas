' Recursion: the 37th Fibonacci number by a FUNCTION that calls itself twice.
PRINT fib&(37)

FUNCTION fib& (n AS LONG)
    IF n < 2 THEN fib& = n ELSE fib& = fib&(n - 1) + fib&(n - 2)
END FUNCTION
