// Random bytes as machine code for the 16-bit interpreter, over a private memory image
// of exactly the size of conventional memory (on the heap, so that a read or write on
// either side of it is caught): every routine ends by a far return, a zero byte or an
// unknown opcode, and nothing outside the image is touched.
//
// Input: two bytes of code segment and two of offset (high byte first), then the code,
// placed there.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "runtime/core/runtime_lists.h"
#include "runtime/legacy/legacy.h"
#include "runtime/platform/headless.h"
#include "runtime/screen/image.h"

namespace {

uint8_t* private_image() {
    static std::unique_ptr<uint8_t[]> image = [] {
        platform_use_headless(true);
        screen_reset_for_tests();
        runtime_lists_create();
        return std::make_unique<uint8_t[]>(conventional_memory_size);
    }();
    return image.get();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 5) return 0;
    uint8_t* image = private_image();
    std::memset(image, 0, conventional_memory_size);
    uint16_t segment = static_cast<uint16_t>(data[0] << 8 | data[1]);
    uint16_t offset = static_cast<uint16_t>(data[2] << 8 | data[3]);
    uint32_t start = static_cast<uint32_t>(segment) * 16 + offset;
    size_t length = size - 4;
    if (length > conventional_memory_size - start) length = conventional_memory_size - start;

    X86Machine& m = legacy_state.machine;
    m.memory = image;
    const uint16_t arguments[2] = {0x1234, 0x0100};
    x86_call_setup(m, segment, offset, arguments, 2);
    // After the set-up: its pushes may land on the code.
    std::memcpy(image + start, data + 4, length);
    X86Result result = x86_run(m, mouse_interrupt_service);
    switch (result.stop) {
    case X86Stop::far_return:
    case X86Stop::zero_byte:
        break;
    case X86Stop::unknown_opcode:
        // What the call-absolute statement would show before it ends the process.
        if (std::strlen(unknown_opcode_message(result.byte)) != 19) std::abort();
        break;
    default:
        std::abort();
    }
    return 0;
}
