// The composer's view of the visible page. Until the image table provides it, there is
// no visible page, and every composition releases its slot without a frame.

#include "runtime/display/compose.h"

bool snapshot_visible_page(PageSnapshot&) { return false; }
