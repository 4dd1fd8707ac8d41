#pragma once
// Small pieces of C++ that the area files of the screen, the drawing statements and the
// display share: colours, optional handles and the `given` bits of optional parts.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "translator/emitter_internal.h"

// A colour argument (a palette index or a 32-bit 0xAARRGGBB value) as the runtime's
// uint32_t: a whole-number literal in range is written as it is, anything else goes
// through colour_argument, which takes the bits of any value from -2^31 to 2^32 - 1.
inline std::string colour_value(Emitter& e, const Expr& x) {
    if (x.kind == ExprKind::number && is_integer(x.number.type)) {
        if (is_unsigned(x.number.type) ? x.number.natural <= UINT32_MAX
                                       : x.number.integer >= INT32_MIN && x.number.integer <= int64_t{UINT32_MAX}) {
            uint32_t bits = is_unsigned(x.number.type) ? static_cast<uint32_t>(x.number.natural)
                                                       : static_cast<uint32_t>(x.number.integer);
            return "uint32_t(" + std::to_string(bits) + "U)";
        }
    }
    return "colour_argument(" + e.conv(x, BasicType::huge) + ")";
}

// The bits whose part was written, joined with '|', or "0".
inline std::string given_bits(const std::vector<std::pair<bool, const char*>>& bits) {
    std::string out;
    for (const auto& [given, name] : bits) {
        if (given) out += (out.empty() ? "" : " | ") + std::string(name);
    }
    return out.empty() ? "0" : out;
}

// A slot of a statement that may be left out: written (not null)?
inline bool written(const std::vector<ExprPtr>& args, size_t i) { return i < args.size() && args[i]; }

// An optional argument as a value of the type, or `otherwise` when it was left out.
inline std::string optional_value(Emitter& e, const std::vector<ExprPtr>& args, size_t i, BasicType t,
                                  const char* otherwise = "0") {
    return written(args, i) ? e.conv(*args[i], t) : otherwise;
}

// An optional colour, 0 when it was left out.
inline std::string optional_colour(Emitter& e, const std::vector<ExprPtr>& args, size_t i) {
    return written(args, i) ? colour_value(e, *args[i]) : "0";
}

// An optional image handle at argument i, with its given flag: "h, true" or "0, false".
inline std::string optional_handle(Emitter& e, const std::vector<ExprPtr>& args, size_t i) {
    return written(args, i) ? e.conv(*args[i], BasicType::long_) + ", true" : "0, false";
}

// Whether computing the written arguments makes temporary strings.
inline bool any_temporaries(const std::vector<ExprPtr>& args) {
    for (const ExprPtr& a : args) {
        if (a && (a->type == BasicType::string || Emitter::makes_temporaries(*a))) return true;
    }
    return false;
}
