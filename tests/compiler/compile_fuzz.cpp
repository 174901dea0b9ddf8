// Fuzz target: any byte string compiles or fails with a compiler error, never anything else.
#include <cstddef>
#include <cstdint>
#include <string>

#include "compiler/zoz_compiler.h"
#include "include/xexec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 1 << 16)
        return 0;
    const std::string text(reinterpret_cast<const char*>(data), size);
    int lines = 1;
    for (char c : text)
        lines += c == '\n';
    CZozOvoriler compiler;
    try {
        compiler.Compile(text.data(), static_cast<int>(text.size()), lines, 1);
    } catch (const xexec&) {
    }
    // The help compile reads the same text up to a cursor and accepts open blocks.
    compiler.SetHelpMode(true, static_cast<int>(size / 2));
    try {
        compiler.Compile(text.data(), static_cast<int>(text.size()), lines, 1);
    } catch (const xexec&) {
    }
    return 0;
}
