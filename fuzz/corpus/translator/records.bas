TYPE Inner
    code AS INTEGER
    tag AS STRING * 3
END TYPE
TYPE Item
    name AS STRING * 8
    price AS DOUBLE
    count AS LONG
    extra AS Inner
END TYPE
DIM it AS Item, other AS Item
DIM shelf(1 TO 3) AS Item
it.name = "widget": it.price = 2.5: it.count = 4
it.extra.code = 7: it.extra.tag = "ABCD"
PRINT "["; it.name; "]"; it.price; it.count; it.extra.code; "["; it.extra.tag; "]"
PRINT LEN(it); LEN(it.extra)
other = it
other.count = 10
SWAP it, other
PRINT it.count; other.count
shelf(2) = it
shelf(2).name = "gadget"
PRINT "["; shelf(2).name; "]"; shelf(2).count; "["; shelf(1).name; "]"
CALL restock(shelf(2), 5)
PRINT shelf(2).count; value(shelf(2))
SUB restock (i AS Item, n AS INTEGER)
    i.count = i.count + n
END SUB
FUNCTION value# (i AS Item)
    value# = i.price * i.count
END FUNCTION
