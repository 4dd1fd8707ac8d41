' Notes: a tiny note keeper. It keeps its notes in the folder "Notes" of the user's
' documents, lists them with FILES, shows the one asked for, saves a new note typed in
' and copies it to the clipboard.
10 CAPTION "Notes"
20 folder$ = FOLDERPATH$("DOCUMENTS")
30 IF NOT FOLDERFOUND(folder$) THEN MKDIR folder$
40 folder$ = folder$ + "Notes/"
50 IF NOT FOLDERFOUND(folder$) THEN MKDIR folder$
60 CHDIR folder$
70 IF NOT FILEFOUND("WELCOME.TXT") THEN
72   OPEN "WELCOME.TXT" FOR OUTPUT AS #1: PRINT #1, "Welcome to your notes.": CLOSE #1
74 END IF
80 PRINT "Notes in " + folder$
90 FILES "*.TXT"
100 LINE INPUT "Show which note? "; name$
110 IF FILEFOUND(name$ + ".TXT") THEN
112   OPEN name$ + ".TXT" FOR INPUT AS #1
114   WHILE NOT EOF(1): LINE INPUT #1, line$: PRINT line$: WEND
116   CLOSE #1
118 ELSE
119   PRINT "No such note."
120 END IF
130 LINE INPUT "New note name: "; name$
140 LINE INPUT "Note: "; text$
150 OPEN name$ + ".TXT" FOR OUTPUT AS #1: PRINT #1, text$: CLOSE #1
160 CLIPBOARDWRITE text$
170 PRINT "Saved " + name$ + ".TXT and copied it to the clipboard."
180 END
