#pragma once
// The END statement, the parking of the program thread and the exit sequence.

// END: closes files, shows "Press any key to continue" on the bottom row, waits for a
// key and asks the housekeeping thread to end the process. Never returns.
[[noreturn]] void end_program();

// Run by the housekeeping thread: winds the threads down and ends the process with 0.
[[noreturn]] void run_exit_sequence();
