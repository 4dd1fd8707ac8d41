/*
 * Moves text between program strings and the desktop clipboard, converting code page 437 to UTF-8
 * on the way out and back on the way in.
 */
#include "runtime/files/clipboard.h"

#include <string>

#include "runtime/core/flags.h"
#include "runtime/files/code_page_437.h"
#include "runtime/platform/clipboard.h"
#include "runtime/strings/basic_string.h"

void clipboard_set(BasicString* text) {
    if (error_pending()) return;
    platform_clipboard_set(host_text(text));
}

BasicString* clipboard_get() {
    if (error_pending()) return string_new(0, true);
    std::string text = platform_clipboard_get(clipboard_timeout_ms);
    // With no 0 byte, find gives npos and substr keeps the whole text.
    return string_from_host(std::string_view(text).substr(0, text.find('\0')));
}
