' Inventory: a small stock list kept in a random-access file of records. Items are
' added with a name, a quantity and a price; a quantity that is not a whole number from
' 0 to 32767 is caught by an error trap and asked for again. The list shows every
' record with its value, and the file keeps them for the next run.
CAPTION "Inventory"
TYPE StockItem
    label AS STRING * 16
    quantity AS INTEGER
    price AS DOUBLE
END TYPE
DECLARE SUB add_item ()
DECLARE SUB list_items ()
DECLARE FUNCTION ask_quantity% ()
DIM SHARED item AS StockItem
CONST datafile = "inventory.dat"

OPEN datafile FOR RANDOM AS #1 LEN = LEN(item)
PRINT "Inventory of"; LOF(1) \ LEN(item); "items"
DO
    PRINT
    INPUT "1 add, 2 list, 3 quit: ", choice%
    SELECT CASE choice%
    CASE 1: add_item
    CASE 2: list_items
    CASE 3: EXIT DO
    END SELECT
LOOP
CLOSE #1
END

SUB add_item
    LINE INPUT "Name: "; item.label
    item.quantity = ask_quantity%
    INPUT "Price: ", item.price
    PUT #1, LOF(1) \ LEN(item) + 1, item
END SUB

SUB list_items
    DIM total AS DOUBLE
    FOR n = 1 TO LOF(1) \ LEN(item)
        GET #1, n, item
        PRINT USING "## \              \ ##### ####.##"; n; item.label; item.quantity; item.price
        total = total + item.quantity * item.price
    NEXT
    PRINT USING "Value of the stock: #######.##"; total
END SUB

' A quantity read as text and made an INTEGER: a value out of range is error 6, and
' anything that is not the plain digits of a number from 0 up error 5; the trap turns
' either into the question again.
FUNCTION ask_quantity%
    ON ERROR GOTO not_a_quantity
ask:
    LINE INPUT "Quantity: "; answer$
    q% = VAL(answer$)
    IF LTRIM$(STR$(q%)) <> answer$ OR q% < 0 THEN ERROR 5
    ask_quantity% = q%
    EXIT FUNCTION
not_a_quantity:
    PRINT "A quantity is a whole number from 0 to 32767."
    RESUME ask
END FUNCTION
