// The drawing mini-language: the number syntax with variable references, the command
// loop with its direction vectors, and sub-strings.

#include "runtime/graphics/draw_string.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "runtime/core/errors.h"
#include "runtime/core/flags.h"
#include "runtime/graphics/graphics.h"
#include "runtime/screen/screen_lock.h"
#include "runtime/strings/basic_string.h"

namespace {

// Type bytes of a variable reference.
enum : uint8_t {
    // The 0x80 bit marks the unsigned form of each integer type: 0x01 and 0x81 are the signed and
    // unsigned byte.
    variable_int8 = 0x01,
    variable_uint8 = 0x81,
    variable_int16 = 0x02,
    variable_uint16 = 0x82,
    variable_int32 = 0x14,
    variable_uint32 = 0x94,
    variable_int64 = 0x05,
    variable_uint64 = 0x85,
    variable_float32 = 0x04,
    variable_float64 = 0x08,
    variable_extended = 0x06,
    variable_string = 0x03,
};

// A variable's bytes in the variable area of conventional memory.
template <typename T>
double variable_value(uint32_t address) {
    // memcpy reads sizeof(T) bytes in host byte order at any alignment, which a cast pointer could
    // not do.
    T value;
    std::memcpy(&value, conventional_memory + address, sizeof value);
    return static_cast<double>(value);
}

// The value of a variable of the given type; false for an unknown type.
bool read_variable(uint8_t type, uint16_t offset, double& out) {
    // The 16-bit offset counts from the start of the string segment.
    uint32_t address = conventional_string_segment + offset;
    switch (type) {
        case variable_int8: out = variable_value<int8_t>(address); return true;
        case variable_uint8: out = variable_value<uint8_t>(address); return true;
        case variable_int16: out = variable_value<int16_t>(address); return true;
        case variable_uint16: out = variable_value<uint16_t>(address); return true;
        case variable_int32: out = variable_value<int32_t>(address); return true;
        case variable_uint32: out = variable_value<uint32_t>(address); return true;
        case variable_int64: out = variable_value<int64_t>(address); return true;
        case variable_uint64: out = variable_value<uint64_t>(address); return true;
        case variable_float32: out = variable_value<float>(address); return true;
        case variable_float64: out = variable_value<double>(address); return true;
        case variable_extended: {
            // The 80-bit extended format is the x86 long double: its ten bytes.
            long double value = 0;
            static_assert(sizeof(long double) >= 10, "long double holds the 80-bit format");
            // Only ten bytes are copied; any further bytes of the zeroed long double stay zero.
            std::memcpy(&value, conventional_memory + address, 10);
            out = static_cast<double>(value);
            return true;
        }
        default:
            return false;
    }
}

// The two bytes are little-endian: 0x34, 0x12 gives 0x1234.
uint16_t offset_at(const uint8_t* bytes) { return static_cast<uint16_t>(bytes[0] | bytes[1] << 8); }

}  // namespace

// Reads a run of signs, then digits with at most one point, or a variable reference, skipping
// blanks anywhere, so "1 2" is 12. missing stays true until a digit or a variable is read. A sign
// or a leading point sets invalid and a later digit clears it: "-3" is -3 and ".5" is 0.5, but a
// lone "-" is invalid and missing. Too many digits give infinity, which callers check.
double read_draw_number(DrawReader& r, bool& invalid, bool& missing) {
    invalid = false;
    missing = true;
    double value = 0, sign = 1, fraction = 0;
    bool digits = false, point = false;
    while (r.position < r.length) {
        uint8_t c = r.chars[r.position];
        if (c == ' ' || c == '\t') {
            ++r.position;
        } else if (c >= '0' && c <= '9') {
            ++r.position;
            if (point) {
                value += (c - '0') * fraction;
                fraction /= 10;
            } else {
                value = value * 10 + (c - '0');
            }
            digits = true;
            invalid = missing = false;
        } else if (c == '-' || c == '+') {
            // A sign after digits or a point ends the number, so "5-3" reads 5 and leaves -3.
            // Signs before the digits multiply, so "+-5" is -5.
            if (digits || point) break;
            ++r.position;
            if (c == '-') sign = -sign;
            invalid = true;
        } else if (c == '.') {
            // A second point ends the number: "1.2.3" reads 1.2.
            if (point) break;
            ++r.position;
            point = true;
            fraction = 0.1;
            if (!digits) invalid = true;
        } else if (c == '=') {
            ++r.position;
            // A variable stands for the whole number; only a sign may come before it,
            // and it does not apply.
            if (digits || point || r.position + 3 > r.length) {
                invalid = true;
                return 0;
            }
            uint8_t type = r.chars[r.position];
            uint16_t offset = offset_at(r.chars + r.position + 1);
            // The type byte and both offset bytes are consumed even when the type turns out
            // unknown.
            r.position += 3;
            double variable = 0;
            if (!read_variable(type, offset, variable)) {
                invalid = true;
                return 0;
            }
            // A variable returns at once, so blanks after it are not skipped as they are after
            // digits.
            invalid = missing = false;
            return variable;
        } else {
            break;
        }
    }
    return sign * value;
}

namespace {

struct Vector {
    double x, y;
};

// One statement's walk.
struct Walk {
    ImageRecord& image;
    double aspect;
    Vector up, right, up_right, down_right;  // U, R, E, F; D, L, G, H are their negatives
    Vector position;                          // pixels
    uint32_t colour;
    bool blind = false, no_update = false;
    DrawReader reader;
    std::vector<DrawReader> stack;
};

// The four base vectors turned by an angle in degrees.
void set_angle(Walk& w, double degrees) {
    w.up = Vector{0, -1};
    w.right = Vector{w.aspect, 0};
    w.up_right = Vector{w.aspect, -1};
    w.down_right = Vector{w.aspect, 1};
    // Zero keeps the vectors exact instead of passing them through sin and cos.
    if (degrees == 0) return;
    // Converts degrees to radians.
    double t = degrees * 0.0174532925199433;
    double s = std::sin(t), c = std::cos(t);
    for (Vector* v : {&w.up, &w.right, &w.up_right, &w.down_right}) *v = Vector{c * v->x + s * v->y, c * v->y - s * v->x};
}

// A move to `target`: a line unless blind, the position kept with N. A target beyond
// the number range is an overflow, and nothing is drawn.
ErrorCode move_to(Walk& w, Vector target) {
    // B and N each govern one move only and are cleared after it, drawn or not; without N the
    // position follows the target.
    if (!std::isfinite(target.x) || !std::isfinite(target.y)) return ErrorCode::overflow;
    if (!w.blind) line_unrounded(w.position.x, w.position.y, target.x, target.y, 0, 0, w.colour, 0xFFFF);
    if (!w.no_update) w.position = target;
    w.blind = w.no_update = false;
    return ErrorCode::none;
}

bool at_end(const Walk& w) { return w.reader.position >= w.reader.length; }

uint8_t upper(uint8_t c) { return c >= 'a' && c <= 'z' ? static_cast<uint8_t>(c - 'a' + 'A') : c; }

void skip_blanks(Walk& w) {
    while (!at_end(w) && (w.reader.chars[w.reader.position] == ' ' || w.reader.chars[w.reader.position] == '\t')) {
        ++w.reader.position;
    }
}

// A number that must be there: "Illegal function call" when it is not, "Overflow" when
// it does not fit (digits beyond the number range, an extended variable too large).
ErrorCode required_number(Walk& w, double& out) {
    bool invalid, missing;
    out = read_draw_number(w.reader, invalid, missing);
    if (invalid || missing) return ErrorCode::illegal_function_call;
    return std::isfinite(out) ? ErrorCode::none : ErrorCode::overflow;
}

// A whole number that must be there.
ErrorCode required_whole(Walk& w, double& out) {
    ErrorCode error = required_number(w, out);
    // A fraction such as C2.5 is an illegal function call; an overflow from the read passes
    // through unchanged.
    if (error == ErrorCode::none && out != std::floor(out)) return ErrorCode::illegal_function_call;
    return error;
}

bool expect_comma(Walk& w) {
    // No blanks are skipped here. read_draw_number has already consumed those after digits, but
    // after a variable reference a blank before the comma fails.
    if (at_end(w) || w.reader.chars[w.reader.position] != ',') return false;
    ++w.reader.position;
    return true;
}

// The colour a number names: whole numbers wrap to 32 bits, so -1 is 0xFFFFFFFF.
uint32_t colour_of(double v) {
    // Beyond about the int64 range the conversion to int64 would be undefined, so such values give
    // 0. Otherwise the value is truncated toward zero and keeps its low 32 bits: 4294967297 gives
    // 1.
    if (std::fabs(v) >= 9.2e18) return 0;
    return static_cast<uint32_t>(static_cast<int64_t>(v));
}

// One command at the reader's position; the error it raises, or none.
ErrorCode run_command(Walk& w) {
    GraphicsState& g = w.image.graphics;
    // The command byte is consumed before the switch, so every case starts on what follows it.
    uint8_t c = upper(w.reader.chars[w.reader.position++]);
    switch (c) {
    case ' ': case '\t': case ';':
        return ErrorCode::none;
    case 'U': case 'D': case 'L': case 'R': case 'E': case 'F': case 'G': case 'H': {
        bool invalid, missing;
        double n = read_draw_number(w.reader, invalid, missing);
        if (invalid) return ErrorCode::illegal_function_call;
        // A missing count means one step, so "R" is "R1".
        if (missing) n = 1;
        if (!std::isfinite(n)) return ErrorCode::overflow;
        Vector v = c == 'U' ? w.up : c == 'R' ? w.right : c == 'E' ? w.up_right : c == 'F' ? w.down_right
                 : c == 'D' ? Vector{-w.up.x, -w.up.y} : c == 'L' ? Vector{-w.right.x, -w.right.y}
                 : c == 'G' ? Vector{-w.up_right.x, -w.up_right.y} : Vector{-w.down_right.x, -w.down_right.y};
        double scale = g.draw_scale;
        // Unturned with scale 1 (S4), R10 moves x by 10 x aspect / aspect = 10 pixels, while U and
        // D move y by one pixel a unit.
        return move_to(w, Vector{w.position.x + n * v.x / w.aspect * scale, w.position.y + n * v.y * scale});
    }
    case 'M': {
        skip_blanks(w);
        if (at_end(w)) return ErrorCode::illegal_function_call;
        uint8_t first = w.reader.chars[w.reader.position];
        // Only a sign on x makes the move relative, so "M10,-5" is absolute.
        bool relative = first == '+' || first == '-';
        double x, y;
        ErrorCode error = required_number(w, x);
        if (error != ErrorCode::none) return error;
        if (!expect_comma(w)) return ErrorCode::illegal_function_call;
        if ((error = required_number(w, y)) != ErrorCode::none) return error;
        // Absolute coordinates are pixels, neither scaled nor turned.
        if (!relative) return move_to(w, Vector{x, y});
        double scale = g.draw_scale;
        // x is taken along R and y along the negative of U, then scaled. Unturned, dx = x x scale
        // and dy = y x scale, so M+10,-5 at S4 moves 10 right and 5 up.
        double dx = (w.right.x * x - w.up.x * y) / w.aspect * scale;
        double dy = (w.right.y * x - w.up.y * y) * scale;
        return move_to(w, Vector{w.position.x + dx, w.position.y + dy});
    }
    case 'B':
        w.blind = true;
        return ErrorCode::none;
    case 'N':
        w.no_update = true;
        return ErrorCode::none;
    case 'C': {
        double n;
        if (ErrorCode error = required_whole(w, n); error != ErrorCode::none) return error;
        w.colour = colour_of(n);
        // The colour is also stored on the image, so it carries into later statements, which start
        // from draw_colour.
        w.image.draw_colour = w.colour;
        return ErrorCode::none;
    }
    case 'S': {
        double n;
        if (ErrorCode error = required_number(w, n); error != ErrorCode::none) return error;
        // The negated test also rejects NaN. S4 gives a scale of 1.
        if (!(n >= 0)) return ErrorCode::illegal_function_call;
        g.draw_scale = n / 4;
        return ErrorCode::none;
    }
    case 'A': case 'T': {
        if (c == 'T') {
            skip_blanks(w);
            // TA needs the A, with blanks allowed between T and A. TA takes any angle, while A
            // takes only 0 to 3 quarter turns.
            if (at_end(w) || upper(w.reader.chars[w.reader.position]) != 'A') return ErrorCode::illegal_function_call;
            ++w.reader.position;
        }
        double n;
        if (ErrorCode error = required_number(w, n); error != ErrorCode::none) return error;
        double degrees = n;
        if (c == 'A') {
            if (!(n == 0 || n == 1 || n == 2 || n == 3)) return ErrorCode::illegal_function_call;
            degrees = n * 90;
        }
        // The angle is kept in the graphics state, so it carries into later statements.
        g.draw_angle = degrees;
        set_angle(w, degrees);
        return ErrorCode::none;
    }
    case 'P': {
        double fill, border;
        if (ErrorCode error = required_whole(w, fill); error != ErrorCode::none) return error;
        if (!expect_comma(w)) return ErrorCode::illegal_function_call;
        if (ErrorCode error = required_whole(w, border); error != ErrorCode::none) return error;
        // The fill starts at the walk's position, mapped back to logical coordinates. The walk's
        // colour becomes the fill colour, but unlike C the image's draw colour is left as it was.
        flood_fill(static_cast<float>(logical_x(g, w.position.x)), static_cast<float>(logical_y(g, w.position.y)),
                   colour_of(fill), colour_of(border), fill_given_colour | fill_given_border);
        w.colour = colour_of(fill);
        return ErrorCode::none;
    }
    case 'X': {
        DrawReader& r = w.reader;
        // X must be followed by a string-variable reference: its type byte and a two-byte offset
        // of the string's descriptor.
        if (r.position + 3 > r.length || r.chars[r.position] != variable_string) return ErrorCode::illegal_function_call;
        uint16_t offset = offset_at(r.chars + r.position + 1);
        r.position += 3;
        // The reader is saved past the reference, so the outer string resumes after it. A stack
        // that already holds draw_string_max_depth readers is an overflow.
        if (static_cast<int32_t>(w.stack.size()) >= draw_string_max_depth) return ErrorCode::overflow;
        w.stack.push_back(r);
        // The variable's descriptor: its length and the offset of its characters.
        uint32_t descriptor = conventional_string_segment + offset;
        uint16_t length = offset_at(conventional_memory + descriptor);
        uint16_t chars = offset_at(conventional_memory + descriptor + 2);
        // The sub-string's characters lie in the string segment too; it runs from its first
        // character.
        w.reader = DrawReader{conventional_memory + conventional_string_segment + chars, length, 0};
        return ErrorCode::none;
    }
    default:
        return ErrorCode::illegal_function_call;
    }
}

}  // namespace

// Runs the commands in order until the string and every enclosing one are done or a command fails.
// A null string runs nothing and only rewrites the pen through the pixel mapping and back.
void draw_string(const BasicString* commands) {
    if (error_pending()) return;
    ImageRecord* d = pixel_destination();
    if (!d) return;

    ScreenLock guard(screen_lock());
    GraphicsState& g = d->graphics;
    const float pen_x = g.pen_x, pen_y = g.pen_y;
    // B and N start cleared, so a prefix left at the end of one statement does not reach the next.
    Walk w{*d, mode_aspect(*d), {}, {}, {}, {}, {}, d->draw_colour, false, false, {}, {}};
    set_angle(w, g.draw_angle);
    // The walk runs in unrounded pixels from the pen's mapped position.
    w.position = Vector{map_x_unrounded(g, pen_x), map_y_unrounded(g, pen_y)};
    w.reader = DrawReader{commands ? commands->chars : nullptr, commands ? commands->length : 0, 0};
    for (;;) {
        if (at_end(w)) {
            // At the end of a sub-string, control returns to the string that called it with X.
            if (w.stack.empty()) break;
            w.reader = w.stack.back();
            w.stack.pop_back();
            continue;
        }
        ErrorCode error = run_command(w);
        if (error != ErrorCode::none) {
            // What was drawn stays; the pen does not move.
            g.pen_x = pen_x;
            g.pen_y = pen_y;
            return raise_error(error);
        }
    }
    // The pen is single precision: a position it cannot hold is an overflow too.
    const float x = static_cast<float>(logical_x(g, w.position.x));
    const float y = static_cast<float>(logical_y(g, w.position.y));
    if (!std::isfinite(x) || !std::isfinite(y)) {
        g.pen_x = pen_x;
        g.pen_y = pen_y;
        return raise_error(ErrorCode::overflow);
    }
    g.pen_x = x;
    g.pen_y = y;
}
