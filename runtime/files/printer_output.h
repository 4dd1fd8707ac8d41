#pragma once
// Handing the printer page to the printer, and what the housekeeping thread and the
// program's end need of the printer page.

struct ImageRecord;

// The housekeeping thread's idle check: a printer page left with output for ten seconds
// is handed to the printer and cleared.
void printer_idle_check();
// Hands the printer page over when it holds unprinted output (the exit sequence).
void printer_flush_if_dirty();
