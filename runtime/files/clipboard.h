#pragma once
// The text clipboard, shared with the other programs of the desktop. The program's
// strings are code page 437 bytes, the clipboard's text is Unicode: see
// code_page_437.h for the conversion both ways. Program thread only; both operations
// do nothing while a run-time error is pending.

struct BasicString;

// The text up to its first zero byte becomes the clipboard's content, offered to other
// programs for as long as this one runs or until another program takes the clipboard.
// Failures (no display) are silent.
void clipboard_set(BasicString* text);
// The clipboard's text as a new temporary string, up to its first zero byte; "" when it
// holds no text, and when no program answers in time.
BasicString* clipboard_get();

// How long clipboard_get waits for the program that owns the clipboard to answer, and
// for each next piece of a large text it sends in pieces.
constexpr int clipboard_timeout_ms = 1000;
