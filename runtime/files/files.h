#pragma once
// What the rest of the runtime needs of numbered files.

// Closes every open file and network connection (the close statement without numbers).
// This runtime opens none yet.
void close_all_files();
