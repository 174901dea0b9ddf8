// Fuzz target: any byte text (and a few option words chosen by its first byte) through a whole run.
#include <cstdint>
#include <string>

#include "compiler/cpp/pp_state.h"
#include "compiler/cpp/preprocess.h"

namespace {
// Runs arbitrary bytes through one complete preprocessing run and discards what comes out, so that
// only a crash, a hang or a sanitizer report counts as a finding. The first byte selects the
// options and the remaining bytes are the program.
struct NullSink : zpp::PpSink {
    size_t bytes = 0;
    void Append(const char*, size_t n) override { bytes += n; }
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    static const char* const kOptionSets[][3] = {
        {nullptr, nullptr, nullptr},     {"-C", nullptr, nullptr},          {"-traditional", nullptr, nullptr},
        {"-pedantic", "-Wall", nullptr}, {"-trigraphs", nullptr, nullptr},  {"-P", "-dM", nullptr},
        {"-Wundef", "-Werror", nullptr}, {"-lang-chill", nullptr, nullptr},
    };
    // The divisor must equal the number of rows: byte 9 gives row 1, -C.
    const auto& set = kOptionSets[data[0] % 8];
    int count = 0;
    while (count < 3 && set[count])
        ++count;
    // Passed on as a C string, so the program ends at its first NUL.
    std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    NullSink out, err;
    int line = 0;
    zpp::PreprocessToSinks(text.c_str(), out, err, "fuzz.kp", set, count, &line);
    return 0;
}
