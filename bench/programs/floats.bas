' Nested floating-point loops: a function summed over a grid of 6000 by 6000 points.
DEFDBL A-H, O-Z
DEFLNG I-N
FOR i = 1 TO 6000
    x = i / 6000
    FOR j = 1 TO 6000
        y = j / 6000
        sum = sum + x * y + (x - y) * (x - y) / (1 + x + y)
    NEXT j
NEXT i
PRINT USING "########.######"; sum
