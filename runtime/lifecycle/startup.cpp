#include "runtime/lifecycle/startup.h"

#include "runtime/lifecycle/flags.h"
#include "runtime/strings/basic_string.h"

StartupState startup;

std::string command_argument_text(int32_t index) {
    if (index < 0 || index >= startup.saved_argc || !startup.saved_argv) return "";
    return startup.saved_argv[index];
}
