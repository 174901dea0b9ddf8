// Fuzz target of contour clipping: a stock and a removal area decoded from the input (small integer
// coordinates by default, so that shared points, collinear edges and touching corners are common;
// raw doubles when the first byte's top bit is set). Clipping must answer 0, 1 or 2 and leave a
// chained stock.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "panel/sim/clip.h"

namespace {

struct Reader {
    const uint8_t* data;
    size_t size;
    bool raw;

    bool Next(double& v)
    {
        if (raw) {
            if (size < sizeof(double))
                return false;
            std::memcpy(&v, data, sizeof(double));
            data += sizeof(double);
            size -= sizeof(double);
            return true;
        }
        if (size < 1)
            return false;
        v = static_cast<int8_t>(*data) / 2.0;
        ++data;
        --size;
        return true;
    }
    bool Next(sim::Point2& p) { return Next(p.x) && Next(p.y); }
};

bool Polygon(Reader& in, int count, sim::Contour& out)
{
    sim::Point2 first, prev;
    for (int i = 0; i < count; ++i) {
        sim::Point2 p;
        if (!in.Next(p))
            return false;
        if (i == 0)
            first = p;
        else
            out.Add(sim::E2(prev.x, prev.y, p.x, p.y));
        prev = p;
    }
    out.Add(sim::E2(prev.x, prev.y, first.x, first.y));
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    const bool raw = (data[0] & 0x80) != 0;
    const bool swept = (data[1] & 0x80) != 0;
    const int stockPoints = 3 + data[0] % 30;
    Reader in{data + 2, size - 2, raw};
    sim::Contour A, B, C;
    if (!Polygon(in, stockPoints, A))
        return 0;
    if (swept) {
        sim::Point2 a, b, d;
        if (!in.Next(a) || !in.Next(b) || !in.Next(d))
            return 0;
        if (sim::SweepEdge(d.x, d.y, a, b, B, nullptr, nullptr, 0, 0, 1) == 0)
            return 0;
    } else if (!Polygon(in, 3 + data[1] % 5, B)) {
        return 0;
    }
    const int r = sim::ClipContour(A, B, C, -1);
    if (r != sim::CLIP_DONE && r != sim::CLIP_NO_MEMORY && r != sim::CLIP_INCONSISTENT)
        std::abort();
    return 0;
}
