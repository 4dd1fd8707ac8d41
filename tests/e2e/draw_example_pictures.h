#pragma once
// The two pictures of the drawing example (examples/draw/draw.bas), drawn by the same
// operations its translation calls: its whole-program test draws them headless and
// compares the window with them.

// Mode 12: a landscape of boxes, circles, an ellipse, arcs and fills, a roof drawn with
// the drawing mini-language, and a sprite that GET and PUT move across the ground.
void draw_mode12_scene();

// A 32-bit page: a colour ramp of boxes, half-transparent circles filled over each
// other, a star of turns, and a title in a font loaded from the system's fonts.
void draw_truecolour_scene();

// The font the example loads for its title.
inline constexpr const char* title_font_file = "C:/Windows/Fonts/DejaVuSans-Bold.ttf";
inline constexpr int title_font_height = 44;
