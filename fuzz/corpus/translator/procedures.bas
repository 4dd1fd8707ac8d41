DECLARE FUNCTION fact# (n%)
DECLARE SUB greet (who$)
CALL greet("world")
greet "again"
PRINT fact#(10); fib(15)
x% = 5: double_it x%: PRINT x%
y = 2: double_single (y): PRINT y
PRINT twice$("ab"); " "; count_calls; count_calls; count_calls
total = 0
DIM a(1 TO 4)
FOR i = 1 TO 4: a(i) = i * 10: NEXT
PRINT sum_of(a()); maximum(a())
SUB greet (who$)
    PRINT "hello, "; who$
END SUB
FUNCTION fact# (n%)
    IF n% <= 1 THEN fact# = 1: EXIT FUNCTION
    fact# = n% * fact#(n% - 1)
END FUNCTION
FUNCTION fib (n)
    IF n < 2 THEN fib = n ELSE fib = fib(n - 1) + fib(n - 2)
END FUNCTION
SUB double_it (v%)
    v% = v% * 2
END SUB
SUB double_single (v)
    v = v * 2
END SUB
FUNCTION twice$ (s$)
    twice$ = s$ + s$
END FUNCTION
FUNCTION count_calls
    STATIC n
    n = n + 1
    count_calls = n
END FUNCTION
FUNCTION sum_of (arr())
    FOR k = LBOUND(arr) TO UBOUND(arr): t = t + arr(k): NEXT
    sum_of = t
END FUNCTION
FUNCTION maximum (arr())
    m = arr(LBOUND(arr))
    FOR k = LBOUND(arr) + 1 TO UBOUND(arr)
        IF arr(k) > m THEN m = arr(k)
    NEXT
    maximum = m
END FUNCTION
