' VarnoOS 3.0: a make-believe desktop operating system on the PC text screen.
' The build translates this program with varno; the line numbers of its statements
' are the ones its run-time errors report.
CAPTION "VarnoOS 3.0"
CONST video_site = "viewtube.com", own_site = "varnoos.org", search_site = "seekfind.com"
DIM boot_answer AS STRING
DIM app_choice AS STRING
DIM taskbar_choice AS STRING
DIM website AS STRING
DIM search_text AS STRING
DIM first_number AS INTEGER
DIM second_number AS INTEGER

PRINT "Halvik Workstation"
PRINT
INPUT "boot: ", boot_answer
IF boot_answer = "3" THEN
    PRINT "Welcome to Varno 3.0"
    PRINT "Start Menu:"
    PRINT "Apps:"
    PRINT "Explorer"
    PRINT "LineMode"
    PRINT "Antivirus"
    PRINT "Calculator"
    PRINT "Writer"
    PRINT "Game"

    PRINT

    PRINT "Settings:"
    PRINT "Taskbar"

    PRINT

    INPUT "What want to run: ", app_choice
    CLS

    IF app_choice = "Taskbar" THEN
        INPUT "Taskbar-Apps: Vantrel", taskbar_choice
        IF taskbar_choice = "Vantrel" THEN
            PRINT "You connected to Halvik-Server"
        END IF
    END IF


    IF app_choice = "Explorer" THEN
        PRINT "Welcome to the Explorer"
        PRINT "Documents: lol.lo"
        PRINT "music: "
        PRINT "pictures:"
    END IF

    IF app_choice = "LineMode" THEN
        PRINT "Welcome to LineMode"
        INPUT "Website: ", website
        CLS
        IF website = video_site THEN
            PRINT "Welcome to youtube"
            PRINT "Video: how to delete viruses"
            PRINT "(Scrubbix)"
            PRINT "from Halvik"
        END IF

        IF website = own_site THEN
            PRINT "the official Website of VarnoOs 3.0"
            PRINT "Welcome you have VarnoOS 3.0 Congratolation"
        END IF

        IF website = search_site THEN
            INPUT "search: ", search_text
            CLS
            IF search_text = "varno" THEN
                PRINT "Varno from Halvik and he makes VarnoOS"
            END IF
            IF search_text = "OS" THEN
                PRINT "VarnoOS"
            END IF
        END IF
        ' Reached only when the answer was "LineMode", so neither of these matches.
        IF app_choice = "Antivirus" THEN
            PRINT "your Pc is scanned"
            PRINT "you have no Viruses"
        END IF

        IF app_choice = "Calculator" THEN
            INPUT "Give me a number: ", first_number
            INPUT "Give me another Number: ", second_number
            PRINT CLNG(first_number) + second_number
        END IF
    END IF
END IF
