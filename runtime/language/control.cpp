#include "runtime/language/control.h"

#include <vector>

#include "runtime/core/errors.h"
#include "runtime/core/flags.h"

namespace {

// The program thread's GOSUB return stack; deep enough for any sane recursion, and
// bounded so that a runaway program reports instead of eating the memory.
struct GosubState {
    std::vector<int32_t> returns;
};
GosubState gosub_state;
constexpr size_t gosub_limit = 1 << 20;

}  // namespace

void gosub_push(int32_t return_point) {
    if (gosub_state.returns.size() >= gosub_limit) return raise_error(ErrorCode::out_of_memory);
    gosub_state.returns.push_back(return_point);
}

int32_t gosub_pop() {
    if (gosub_state.returns.empty()) {
        raise_error(ErrorCode::return_without_gosub);
        return 0;
    }
    int32_t point = gosub_state.returns.back();
    gosub_state.returns.pop_back();
    return point;
}

int32_t gosub_depth() { return static_cast<int32_t>(gosub_state.returns.size()); }
void gosub_reset() { gosub_state.returns.clear(); }

int32_t on_choice(int64_t value) {
    if (error_pending()) return 0;
    if (value < 0 || value > 255) {
        raise_error(ErrorCode::illegal_function_call);
        return 0;
    }
    return static_cast<int32_t>(value);
}
