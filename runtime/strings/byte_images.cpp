// Byte images of numbers in strings. The bytes are copied with memcpy, so the images
// are the machine's little-endian layout and strings of any alignment can be read.
#include "runtime/strings/byte_images.h"

#include <cmath>
#include <cstring>

#include "runtime/core/errors.h"
#include "runtime/core/flags.h"
#include "runtime/strings/basic_string.h"

namespace {

// A new temporary holding `size` bytes of `bytes`; empty while an error is pending.
BasicString* image_of(const void* bytes, uint32_t size) {
    if (error_pending()) return string_new(0, true);
    BasicString* s = string_new(size, true);
    std::memcpy(s->chars, bytes, size);
    return s;
}

template <typename T>
BasicString* image(T value) {
    return image_of(&value, sizeof value);
}

// The first `size` bytes of s into `out`, or false (error 5) when s is shorter than
// `needed` (the image's length, which may be more than the bytes it holds).
bool read_image(const BasicString* s, void* out, uint32_t size, uint32_t needed) {
    if (error_pending()) return false;
    if (s->length < 0 || static_cast<uint32_t>(s->length) < needed) {
        raise_error(ErrorCode::illegal_function_call);
        return false;
    }
    std::memcpy(out, s->chars, size);
    return true;
}

bool read_image(const BasicString* s, void* out, uint32_t size) { return read_image(s, out, size, size); }

template <typename T>
T read(const BasicString* s) {
    T value{};
    if (!read_image(s, &value, sizeof value)) return T{};
    return value;
}

BasicString* refused() {
    raise_error(ErrorCode::illegal_function_call);
    return string_new(0, true);
}

bool bit_count_valid(int32_t n) { return n >= 1 && n <= 64; }

uint64_t low_bits_mask(int32_t n) { return n == 64 ? ~uint64_t{0} : (uint64_t{1} << n) - 1; }

// The extended value's 80 bits: the 64-bit mantissa and the 16-bit sign and exponent.
constexpr uint32_t extended_bytes = 10;
constexpr uint32_t extended_image_bytes = 32;

// The old floating formats: exponent bias 129 against a mantissa of 1.m.
constexpr int32_t mbf_bias = 129;

}  // namespace

BasicString* mk_int8(int8_t value) { return image(value); }
BasicString* mk_uint8(uint8_t value) { return image(value); }
BasicString* mk_int16(int16_t value) { return image(value); }
BasicString* mk_uint16(uint16_t value) { return image(value); }
BasicString* mk_int32(int32_t value) { return image(value); }
BasicString* mk_uint32(uint32_t value) { return image(value); }
BasicString* mk_int64(int64_t value) { return image(value); }
BasicString* mk_uint64(uint64_t value) { return image(value); }
BasicString* mk_offset(int64_t value) { return image(value); }
BasicString* mk_uoffset(uint64_t value) { return image(value); }
BasicString* mk_single(float value) { return image(value); }
BasicString* mk_double(double value) { return image(value); }

BasicString* mk_extended(long double value) {
    uint8_t bytes[extended_image_bytes] = {};
    std::memcpy(bytes, &value, extended_bytes);
    return image_of(bytes, extended_image_bytes);
}

BasicString* mk_ubits(uint64_t value, int32_t n) {
    if (error_pending()) return string_new(0, true);
    if (!bit_count_valid(n)) return refused();
    uint64_t masked = value & low_bits_mask(n);
    return image_of(&masked, static_cast<uint32_t>(n + 7) / 8);
}

BasicString* mk_bits(int64_t value, int32_t n) { return mk_ubits(static_cast<uint64_t>(value), n); }

int8_t cv_int8(const BasicString* s) { return read<int8_t>(s); }
uint8_t cv_uint8(const BasicString* s) { return read<uint8_t>(s); }
int16_t cv_int16(const BasicString* s) { return read<int16_t>(s); }
uint16_t cv_uint16(const BasicString* s) { return read<uint16_t>(s); }
int32_t cv_int32(const BasicString* s) { return read<int32_t>(s); }
uint32_t cv_uint32(const BasicString* s) { return read<uint32_t>(s); }
int64_t cv_int64(const BasicString* s) { return read<int64_t>(s); }
uint64_t cv_uint64(const BasicString* s) { return read<uint64_t>(s); }
int64_t cv_offset(const BasicString* s) { return read<int64_t>(s); }
uint64_t cv_uoffset(const BasicString* s) { return read<uint64_t>(s); }
float cv_single(const BasicString* s) { return read<float>(s); }
double cv_double(const BasicString* s) { return read<double>(s); }

long double cv_extended(const BasicString* s) {
    uint8_t bytes[sizeof(long double)] = {};
    if (!read_image(s, bytes, extended_bytes, extended_image_bytes)) return 0;
    long double value;
    std::memcpy(&value, bytes, sizeof value);
    return value;
}

uint64_t cv_ubits(const BasicString* s, int32_t n) {
    if (error_pending()) return 0;
    if (!bit_count_valid(n)) {
        raise_error(ErrorCode::illegal_function_call);
        return 0;
    }
    uint64_t value = 0;
    if (!read_image(s, &value, static_cast<uint32_t>(n + 7) / 8)) return 0;
    return value & low_bits_mask(n);
}

int64_t cv_bits(const BasicString* s, int32_t n) {
    uint64_t value = cv_ubits(s, n);
    if (!bit_count_valid(n) || n == 64) return static_cast<int64_t>(value);
    uint64_t sign = uint64_t{1} << (n - 1);
    return static_cast<int64_t>((value ^ sign) - sign);
}

// ---------------------------------------------------------------- old floating formats

BasicString* mk_single_mbf(float value) {
    if (error_pending()) return string_new(0, true);
    uint32_t image = 0;
    if (value != 0) {
        if (!std::isfinite(value)) return refused();
        int e = 0;
        // value = f x 2^e with f in [0.5, 1): 1.m x 2^(e - 1).
        float f = std::frexp(std::fabs(value), &e);
        int32_t exponent = e - 1 + mbf_bias;
        if (exponent > 255) return refused();
        if (exponent >= 1) {
            // 24 significant bits, the leading one left implicit; subnormal inputs come out
            // normalised, exactly.
            uint32_t mantissa = static_cast<uint32_t>(std::ldexp(f, 24)) & 0x7FFFFF;
            image = mantissa | (std::signbit(value) ? 0x800000u : 0) | static_cast<uint32_t>(exponent) << 24;
        }
    }
    return image_of(&image, 4);
}

float cv_single_mbf(const BasicString* s) {
    uint32_t image = 0;
    if (!read_image(s, &image, 4)) return 0;
    uint32_t exponent = image >> 24;
    if (exponent == 0) return 0;
    double magnitude = std::ldexp(1.0 + (image & 0x7FFFFF) / 8388608.0, static_cast<int>(exponent) - mbf_bias);
    // Exponents 1 and 2 lie below the normal singles: the conversion rounds them once.
    return static_cast<float>((image & 0x800000) ? -magnitude : magnitude);
}

BasicString* mk_double_mbf(double value) {
    if (error_pending()) return string_new(0, true);
    uint64_t image = 0;
    if (value != 0) {
        uint64_t bits;
        std::memcpy(&bits, &value, 8);
        int64_t exponent = static_cast<int64_t>((bits >> 52) & 0x7FF) - 1023 + mbf_bias;
        // Infinities, NaN and subnormals fall outside as well.
        if (!std::isnormal(value) || exponent < 0 || exponent > 255) return refused();
        // Exponent 0 stands for zero, whatever the mantissa: the image is all zeros.
        uint64_t mantissa = (bits & ((uint64_t{1} << 52) - 1)) << 3;
        if (exponent > 0) image = mantissa | (bits >> 63) << 55 | static_cast<uint64_t>(exponent) << 56;
    }
    return image_of(&image, 8);
}

double cv_double_mbf(const BasicString* s) {
    uint64_t image = 0;
    if (!read_image(s, &image, 8)) return 0;
    uint64_t exponent = image >> 56;
    if (exponent == 0) return 0;
    uint64_t mantissa = image & ((uint64_t{1} << 55) - 1);
    if (mantissa & 7) {
        raise_error(ErrorCode::illegal_function_call);
        return 0;
    }
    uint64_t bits = (image >> 55 & 1) << 63 | (exponent + 1023 - mbf_bias) << 52 | mantissa >> 3;
    double value;
    std::memcpy(&value, &bits, 8);
    return value;
}
