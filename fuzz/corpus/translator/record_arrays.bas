TYPE Point
    x AS INTEGER
    y AS INTEGER
END TYPE
DIM pts(1 TO 3) AS Point
FOR i = 1 TO 3: pts(i).x = i: pts(i).y = i * i: NEXT
shift pts(), 10
FOR i = 1 TO 3: PRINT pts(i).x; pts(i).y: NEXT
SUB shift (p() AS Point, by AS INTEGER)
    FOR k = LBOUND(p) TO UBOUND(p)
        p(k).x = p(k).x + by
    NEXT
END SUB
