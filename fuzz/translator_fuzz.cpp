// The translator on arbitrary bytes as a source file: it always ends, and answers either
// C++ or errors, never both and never neither. The input's size chooses a console or a
// window program and a batch entry or a main(), so that every emitter path is reached.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "translator/translate.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    EmitOptions options;
    options.console = (size & 1) != 0;
    if (size & 2) options.entry = "fuzz";
    SourceFile file = make_source("fuzz.bas", std::string(reinterpret_cast<const char*>(data), size));
    Translation t = translate_source(file, options);
    if (t.ok) {
        if (t.cpp.empty() || !t.diagnostics.empty() || t.error_count != 0) std::abort();
    } else {
        // Every error comes with its place in the file.
        if (!t.cpp.empty() || t.error_count == 0 || t.diagnostics.rfind("fuzz.bas:", 0) != 0) std::abort();
    }
    return 0;
}
