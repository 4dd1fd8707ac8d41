#pragma once
// The desktop's text clipboard; text in UTF-8. On X11 it is the CLIPBOARD selection,
// owned and read on a display connection of the clipboard's own, whose thread serves
// the text to other programs for as long as the process runs (or until another program
// takes the clipboard over). Any thread may call these; calls are served one at a time.

#include <string>

// Makes the text the clipboard's content. False when no display can be reached or the
// display refused the ownership.
bool platform_clipboard_set(const std::string& text);

// The clipboard's text: what this process set while it still owns the clipboard, or
// what the owning program hands over. "" when the clipboard is empty, holds no text, has
// no owner (at once), when the owner does not answer within timeout_ms or falls silent
// for timeout_ms between the pieces of a large text, or without a display. A text that
// keeps coming in pieces is waited for however long it takes.
std::string platform_clipboard_get(int timeout_ms);

// Tests: stops serving, drops the text and closes the connection; the next call opens
// a new one (on the display $DISPLAY then names).
void platform_clipboard_stop();

// Tests: texts longer than this go to other programs in pieces of this size (the
// incremental transfer that large texts need); 0 restores the size the display allows.
void platform_clipboard_chunk_size(size_t bytes);
