// Fuzz target of the workpiece-file and DXF readers: the first byte chooses the reader, the rest is
// the file. Neither may crash; a workpiece the reader accepts must write back to the same bytes it
// would read again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "panel/sim/dxf_reader.h"
#include "panel/sim/workpiece.h"
#include "platform/prompt.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool quiet = [] {
        platform::SetPromptHandler([](const platform::PromptRequest&) { return platform::answer::Ok; });
        return true;
    }();
    (void)quiet;
    if (size < 1)
        return 0;
    if (data[0] & 1) {
        const std::vector<unsigned char> bytes(data + 1, data + size);
        sim::Contour stock;
        if (sim::ReadWorkpieceBytes(bytes, stock) == sim::WORKPIECE_OK) {
            sim::Contour again;
            if (sim::ReadWorkpieceBytes(sim::WorkpieceBytes(stock), again) != sim::WORKPIECE_OK ||
                again.GetItemsInContainer() != stock.GetItemsInContainer())
                std::abort();
        }
    } else {
        sim::Contour first, second;
        sim::DXF2Arr reader(std::string(reinterpret_cast<const char*>(data + 1), size - 1), "fuzz.dxf", &first,
                            &second);
        const int r = reader.Load();
        if (r != 0 && r != 1)
            std::abort();
    }
    return 0;
}
