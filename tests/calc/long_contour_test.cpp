// Contours too long for a sanitizer build to run whole: a wave of 100,000 blocks decided whole,
// and one past the cap of held blocks. The full sweep (the Release run of the tests labelled
// "sweep") runs them whole; the short one (ZELVO_FULL_SWEEP=0) takes 10,000 blocks of the first.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "calc/compensation/tolerances.h"
#include "include/xexec.h"
#include "tests/calc/calc_rig.h"
#include "tests/calc/contour_run.h"
#include "tests/support/full_sweep.h"

namespace {

using contour_run::Pt;

// A wave of diameters 0.5 long between faces 0.25 up and down (radius programming, nose 0.05, every
// coordinate a float exactly), each block its own element, then a diameter and a face 5 up out of
// the part. Each block's move ends where its offset meets the next block's (a face's offset is a
// nose's radius towards the air: +Z going up, -Z going down; a diameter's above it).
struct Wave {
    static constexpr double kNose = 0.05;
    struct Straight {
        bool face = false;
        double at = 0;  // a diameter's X, a face's Z
        double to = 0;  // where it ends: a diameter's Z, a face's X
        bool up = false;
    };
    std::vector<Straight> blocks;

    explicit Wave(int count)
    {
        blocks.reserve(static_cast<std::size_t>(count) + 2);
        double x = 10, z = 0;
        for (int k = 0; k < count; ++k) {
            if (k % 2 == 0) {
                z -= 0.5;
                blocks.push_back({false, x, z, false});
            } else {
                const bool up = (k / 2) % 2 == 0;
                x += up ? 0.25 : -0.25;
                blocks.push_back({true, z, x, up});
            }
        }
        z -= 0.5;
        blocks.push_back({false, x, z, false});
        x += 5;
        blocks.push_back({true, z, x, true});
    }
    // Where block k's move ends by the corner rules (the last one at its own offset end).
    Pt End(std::size_t k) const
    {
        const auto offsetZ = [](const Straight& face) { return face.at + (face.up ? kNose : -kNose); };
        const Straight& b = blocks[k];
        if (k + 1 == blocks.size())
            return {offsetZ(b), b.to};
        if (b.face)
            return {offsetZ(b), blocks[k + 1].at + kNose};
        return {offsetZ(blocks[k + 1]), b.at + kNose};
    }
    // Runs it from line 3 (G42 at line 1, the approach at line 2), with G92 moving Z by `shift`
    // after block `setAfter` (none: no G92) and G42 after it going on with the contour. The
    // compensated moves, their ends taken back to the first coordinates (G92 lines are 1,000,000).
    std::vector<CMD_PARAMS> Run(std::size_t setAfter, double shift) const
    {
        CalcRig rig;
        try {
            rig.OpenContour(42, kNose, 30, 5, 10, 0);
            int line = 3;
            double by = 0;
            for (std::size_t k = 0; k < blocks.size(); ++k) {
                const Straight& b = blocks[k];
                rig.G(line++, 1, {{'X', float(b.face ? b.to : b.at)}, {'Z', float((b.face ? b.at : b.to) + by)}});
                if (k == setAfter) {
                    by = shift;
                    rig.G(1000000, 92, {{'Z', float((b.face ? b.at : b.to) + by)}});
                    rig.G(1000001, 42);
                }
            }
            rig.G(line++, 40);
            rig.End(line);
        } catch (const xexec& e) {
            ADD_FAILURE() << e.m_text;
        }
        std::vector<CMD_PARAMS> moves;
        double by = 0;
        for (const CMD_PARAMS& c : rig.worker.Commands()) {
            if (c.m_compSide == 0 && c.m_function == 92)
                by += c.m_end[CMD_PARAMS::Z] - c.m_start[CMD_PARAMS::Z];
            if (c.m_compSide == 0)
                continue;
            moves.push_back(c);
            for (double* p : {moves.back().m_start, moves.back().m_end})
                p[CMD_PARAMS::Z] -= by;
        }
        return moves;
    }
};

// Whether the move ends where the corner rules put block k's end, under its line (3 + k).
std::string WrongEnd(const CMD_PARAMS& move, const Wave& wave, std::size_t k)
{
    const Pt end = wave.End(k);
    if (move.m_line == static_cast<int>(k) + 3 && std::fabs(move.m_end[CMD_PARAMS::Z] - end.z) <= 1e-9 &&
        std::fabs(move.m_end[CMD_PARAMS::X] - end.x) <= 1e-9)
        return {};
    std::ostringstream text;
    text << "block " << k << " (line " << k + 3 << "): move of line " << move.m_line << " to Z" << move.m_end[CMD_PARAMS::Z]
         << " X" << move.m_end[CMD_PARAMS::X] << ", not Z" << end.z << " X" << end.x;
    return text.str();
}

// A contour of 100,000 blocks is decided whole: one move a block, in program order, each where the
// corner rules end it, and none between them (a contour decided in parts would join its parts by a
// move of its own).
TEST(LongContour, AContourOf100000BlocksIsDecidedWhole)
{
    // The short sweep (the sanitizer build) takes 10,000 blocks: still more than a cap of 4,096.
    const Wave wave(testsupport::FullSweep() ? 100000 : 10000);
    const std::vector<CMD_PARAMS> moves = wave.Run(SIZE_MAX, 0);
    ASSERT_EQ(moves.size(), wave.blocks.size() + 1);  // the approach, then one a block
    int wrong = 0;
    for (std::size_t k = 0; k < wave.blocks.size(); ++k) {
        const std::string fault = WrongEnd(moves[k + 1], wave, k);
        if (!fault.empty() && ++wrong <= 5)
            ADD_FAILURE() << fault;
    }
    EXPECT_EQ(wrong, 0);
}

// Past the cap of held blocks, the contour is decided as it stands and sent with the calls between
// its blocks, its last element ending at its own offset end; the rest is a contour of its own,
// joined to it by a straight from where the tool stands. With a G92 in the first part, the rest
// goes on in the moved coordinates: the straight starts where the tool stands in them, and no move
// jumps. Apart from the straight, each block's move ends where the corner rules end it.
TEST(LongContour, PastTheCapTheRestOfTheContourGoesOnFromWhereTheToolStands)
{
    if (!testsupport::FullSweep())
        GTEST_SKIP() << "a contour past the cap of held blocks runs in the full sweep only";
    const int blocksHeld = calc_comp::kHeldBlockCap - 1;  // the approach is held too
    const Wave wave(blocksHeld + 1001);  // an even count: the wave ends with a face
    const std::vector<CMD_PARAMS> moves = wave.Run(1000, 7.5);
    ASSERT_EQ(moves.size(), wave.blocks.size() + 2);  // the approach, one a block, the straight
    const auto split = static_cast<std::size_t>(blocksHeld);  // the first block of the rest
    int wrong = 0;
    for (std::size_t m = 1; m < moves.size(); ++m) {
        // Each move starts where the one before it ended.
        const double jump = std::hypot(moves[m].m_start[CMD_PARAMS::Z] - moves[m - 1].m_end[CMD_PARAMS::Z],
                                       moves[m].m_start[CMD_PARAMS::X] - moves[m - 1].m_end[CMD_PARAMS::X]);
        if (jump > 1e-9 && ++wrong <= 5)
            ADD_FAILURE() << "move " << m << " (line " << moves[m].m_line << ") starts " << jump << " from the end before it";
        if (m == split + 1)
            continue;  // the straight
        const std::size_t k = m <= split ? m - 1 : m - 2;
        // The first part's last block ends at its own offset end; the rest's first at the corner
        // rules'.
        std::string fault = k + 1 == split ? std::string() : WrongEnd(moves[m], wave, k);
        if (k + 1 == split) {
            const Wave::Straight& b = wave.blocks[k];
            const Pt own = b.face ? Pt{b.at + (b.up ? Wave::kNose : -Wave::kNose), b.to} : Pt{b.to, b.at + Wave::kNose};
            if (std::fabs(moves[m].m_end[CMD_PARAMS::Z] - own.z) > 1e-9 ||
                std::fabs(moves[m].m_end[CMD_PARAMS::X] - own.x) > 1e-9)
                fault = "the first part's last move does not end at its own offset end";
        }
        if (!fault.empty() && ++wrong <= 5)
            ADD_FAILURE() << fault;
    }
    EXPECT_EQ(wrong, 0);
}

}  // namespace
