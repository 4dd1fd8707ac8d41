// Memory blocks: this project's own procedures over the runtime's checked memory blocks,
// which a program holds as LONG handles (runtime/language/memory_handles.h).

#include "translator/emitter_internal.h"

namespace {

using T = BasicType;
using A = ArgKind;
using Args = const std::vector<ExprPtr>&;

// Every handle argument is converted to LONG, the type blocks are held in; the index defaults to
// 0, where most procedures below take their handle.
std::string handle(Emitter& e, Args a, size_t i = 0) { return e.conv(*a[i], T::long_); }
// Positions, sizes and counts are converted to the huge type, the type MEMORYADDRESS and
// MEMORYSIZE also return.
std::string offset(Emitter& e, Args a, size_t i) { return e.conv(*a[i], T::huge); }

// The C++ type a value of the program is written in: its own type, so that the value's
// type says how many bytes it takes (an INTEGER 2, a LONG 4, a DOUBLE 8, ...).
std::string typed_value(Emitter& e, const Expr& x, const char* fn, const std::string& head) {
    // Strings and precise values have their own runtime calls, fn_text and fn_precise, and go in
    // as e.expr writes them, without conversion; MEMORYWRITE with a string value becomes
    // memory_write_text(head, text).
    if (x.type == T::string) return std::string(fn) + "_text(" + head + ", " + e.expr(x) + ")";
    if (x.type == T::precise) return std::string(fn) + "_precise(" + head + ", " + e.expr(x) + ")";
    // Every other type picks a template instance from cpp_type of the value's own type, and the
    // value is not converted first: MEMORYWRITE h, 4, x with x a SINGLE becomes
    // memory_write<cpp_type of SINGLE>(h as LONG, 4 as huge, x).
    return std::string(fn) + "<" + cpp_type(x.type) + ">(" + head + ", " + e.expr(x) + ")";
}

// Reads name their C++ type outright, since no value is there whose type could choose it:
// MEMORYINTEGER(h, 6) becomes memory_read<int16_t>(h as LONG, 6 as huge).
std::string reader(Emitter& e, Args a, const char* type) {
    return "memory_read<" + std::string(type) + ">(" + handle(e, a) + ", " + offset(e, a, 1) + ")";
}

// Each entry gives the name, whether it is a FUNCTION, its result type, the fewest and most
// arguments, their kinds and the lambda that writes its C++.
const LibraryProcedure procedures[] = {
    // Blocks.
    {"MEMORYALLOCATE", true, T::long_, 1, 1, {A::number},
     [](Emitter& e, Args a) { return "memory_allocate(" + offset(e, a, 0) + ")"; }},
    {"MEMORYOFIMAGE", true, T::long_, 0, 1, {A::number},
     [](Emitter& e, Args a) -> std::string {
         // With no argument the second parameter is false, so the runtime can tell that the 0 is
         // no handle; with a handle it is true.
         if (a.empty()) return "memory_of_image(0, false)";
         return "memory_of_image(" + handle(e, a) + ", true)";
     }},
    {"MEMORYPART", true, T::long_, 3, 3, {A::number, A::number, A::number},
     [](Emitter& e, Args a) {
         return "memory_part(" + handle(e, a) + ", " + offset(e, a, 1) + ", " + offset(e, a, 2) + ")";
     }},
    {"MEMORYRELEASE", false, T::none, 1, 1, {A::number},
     [](Emitter& e, Args a) { return "memory_release(" + handle(e, a) + ")"; }},
    {"MEMORYALIVE", true, T::integer, 1, 1, {A::number},
     [](Emitter& e, Args a) { return "static_cast<int16_t>(memory_alive(" + handle(e, a) + "))"; }},
    {"MEMORYADDRESS", true, T::huge, 1, 1, {A::number},
     [](Emitter& e, Args a) { return "memory_address_of(" + handle(e, a) + ")"; }},
    {"MEMORYSIZE", true, T::huge, 1, 1, {A::number},
     [](Emitter& e, Args a) { return "memory_size_of(" + handle(e, a) + ")"; }},
    {"MEMORYKIND", true, T::long_, 1, 1, {A::number},
     [](Emitter& e, Args a) { return "static_cast<int32_t>(memory_kind_of(" + handle(e, a) + "))"; }},
    {"MEMORYELEMENT", true, T::long_, 1, 1, {A::number},
     [](Emitter& e, Args a) { return "static_cast<int32_t>(memory_element_size_of(" + handle(e, a) + "))"; }},
    // Moving and filling.
    {"MEMORYCOPY", false, T::none, 5, 5, {A::number, A::number, A::number, A::number, A::number},
     [](Emitter& e, Args a) {
         // Arguments 0 and 3 are handles and 1, 2 and 4 huge numbers, passed in the order they are
         // written.
         return "memory_copy(" + handle(e, a) + ", " + offset(e, a, 1) + ", " + offset(e, a, 2) + ", " + handle(e, a, 3) +
                ", " + offset(e, a, 4) + ")";
     }},
    {"MEMORYFILL", false, T::none, 4, 4, {A::number, A::number, A::number, A::any},
     [](Emitter& e, Args a) {
         // The fourth argument accepts any type, and typed_value lets that type choose the call
         // and so the width of the value filled in; the first three arguments become the head.
         return typed_value(e, *a[3], "memory_fill", handle(e, a) + ", " + offset(e, a, 1) + ", " + offset(e, a, 2));
     }},
    // Values.
    {"MEMORYWRITE", false, T::none, 3, 3, {A::number, A::number, A::any},
     [](Emitter& e, Args a) { return typed_value(e, *a[2], "memory_write", handle(e, a) + ", " + offset(e, a, 1)); }},
    {"MEMORYBYTE", true, T::natural_tiny, 2, 2, {A::number, A::number},
     [](Emitter& e, Args a) { return reader(e, a, "uint8_t"); }},
    {"MEMORYINTEGER", true, T::integer, 2, 2, {A::number, A::number},
     [](Emitter& e, Args a) { return reader(e, a, "int16_t"); }},
    {"MEMORYLONG", true, T::long_, 2, 2, {A::number, A::number},
     [](Emitter& e, Args a) { return reader(e, a, "int32_t"); }},
    {"MEMORYHUGE", true, T::huge, 2, 2, {A::number, A::number},
     [](Emitter& e, Args a) { return reader(e, a, "int64_t"); }},
    {"MEMORYSINGLE", true, T::single, 2, 2, {A::number, A::number},
     [](Emitter& e, Args a) { return reader(e, a, "float"); }},
    {"MEMORYDOUBLE", true, T::double_, 2, 2, {A::number, A::number},
     [](Emitter& e, Args a) { return reader(e, a, "double"); }},
    {"MEMORYPRECISE", true, T::precise, 2, 2, {A::number, A::number},
     [](Emitter& e, Args a) { return "memory_read_precise(" + handle(e, a) + ", " + offset(e, a, 1) + ")"; }},
    {"MEMORYTEXT$", true, T::string, 3, 3, {A::number, A::number, A::number},
     [](Emitter& e, Args a) {
         // Unlike the single-value readers, the text reader takes a third argument, converted to
         // huge like the offset.
         return "memory_read_text(" + handle(e, a) + ", " + offset(e, a, 1) + ", " + offset(e, a, 2) + ")";
     }},
};

}  // namespace

// The memory area has no statements or functions of its own, only the procedures above.
const OperationArea memory_operations{nullptr, 0, nullptr, 0, procedures, std::size(procedures)};
