' Nested floating-point loops: a function summed over a grid of 2000 by 2000 points.
DEFDBL A-H, O-Z
DEFLNG I-N
FOR i = 1 TO 2000
    x = i / 2000
    FOR j = 1 TO 2000
        y = j / 2000
        sum = sum + x * y + (x - y) * (x - y) / (1 + x + y)
    NEXT j
NEXT i
PRINT USING "########.######"; sum
