#pragma once
// The END statement, the parking of the program thread and the exit sequence.

// END: closes files, shows "Press any key to continue" on the bottom row, waits for a
// key and asks the housekeeping thread to end the process. A console program ends at
// once instead: files closed, printer output handed over, standard output flushed, exit
// code 0. Never returns.
[[noreturn]] void end_program();

// SYSTEM: the program ends at once, without the prompt: files closed, then the exit
// sequence (a console program exits as END does). Never returns.
[[noreturn]] void end_program_now();

// Run by the housekeeping thread: winds the threads down and ends the process with the
// exit code of process_state (0, or 1 after a console program's error).
[[noreturn]] void run_exit_sequence();
