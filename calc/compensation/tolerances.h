// Every tolerance of the tool-radius compensation, each defined once with its value and why. The
// stages of the construction (offset, join, slice, decide, stitch) and the calculator's contour
// bookkeeping take them from here.
#pragma once

#include <algorithm>
#include <cmath>
#include <initializer_list>

namespace calc_comp {

// Letters are read as floats: a coordinate as read lies up to a few float ulps of its own size from
// the coordinate as written. The rounding allowance of a contour is this many ulps of its largest
// coordinate, and never less than kLeastAllowance.
inline constexpr double kRoundingUlps = 16;
// The allowance's floor, mm: the double arithmetic of offsets, meeting points and distances stays
// far within it for coordinates below a few mm, where the float ulps are smaller still.
inline constexpr double kLeastAllowance = 1e-6;
// Two ends closer than this in Z and in X, mm, meet without an intersection (the corner rules'
// meeting tolerance); a move whose programmed end lies this near its start in both goes nowhere.
inline constexpr double kMeetTolerance = 0.001;
// A block goes on along the line or circle of the element before it when its end lies this near
// it, mm, at least: decimal words written to four places and read as floats stay within it.
inline constexpr double kSameElement = 1e-4;
// A point of the programmed contour is followed when it lies no farther than this, mm, from some
// position of the nose along the kept path: the construction's rule, also the largest gap the
// joins' own rounding may leave between the nose and the contour.
inline constexpr double kFollowTolerance = 0.002;
// The centres of the blocks of one circle, each worked out from words rounded by up to kSameElement
// (or the float rounding), differ by up to this many times that rounding: the centre lies about
// radius / chord times farther off than the ends, and two blocks' errors add up.
inline constexpr double kSameCentreFactor = 4;
// Within this fraction of a piece's length (its sweep for an arc) of one of its ends, a crossing of
// the joined path with itself is taken at that end: the meeting points of neighbours, worked out in
// doubles, lie this near their ends, far below any allowance.
inline constexpr double kEndFraction = 1e-9;
// The stretch of a piece before the nose first comes too near the contour is sought by halving this
// many times: to 2^-40 of the piece's length, far below the allowance for any piece of a lathe.
inline constexpr int kClearSearchSteps = 40;
// How far an arc's offset is run on at an end to find a meeting point (the corner rules): the sweep
// under a chord of this many nose radii, where the nose fits (else a quarter of the arc's sweep).
inline constexpr double kArcExtensionChord = 0.75;
// An arc move no longer than this, mm (sweep times radius), is cut as a straight move.
inline constexpr double kShortArcLength = 0.001;
// A turn between the tangents of two elements below this, radians, is no corner: no fillet is left
// there and the two elements' offsets run on from one another. So too between the nose's tangents
// at the two ends of a stretch it does not reach: turning by no more than this, the stretch lies in
// no corner's fillet (the corner of those tangents would lie a billion times their distance away).
inline constexpr double kStraightTurn = 1e-9;
// Whether two points lie within a bound of each other is told from the sum of the squares of their
// differences where that lies farther than this fraction of the bound's square from it (the sum is
// within a few ulps, 1e-15 of it, of the exact square; the margin leaves a thousand times that),
// and from the distance itself (hypot, within an ulp) nearer than that.
inline constexpr double kSquaresMargin = 1e-12;
// A bound no larger than this, mm, is told from the distance itself: its square would lie near the
// underflow of doubles, where the squares lose their precision.
inline constexpr double kSquaresFloor = 1e-100;
// A stretch or corner turning towards the air by a half turn less than this, radians, turns by a
// half turn: no circle of the nose's radius is tangent to both its sides (a slit, a groove as wide as
// the nose), so it leaves no fillet.
inline constexpr double kHalfTurnMargin = 1e-3;
// The judged points of an arc lie this far apart, mm, along the arc: an eighth of the nose's radius,
// at most 0.02 mm and at least 1e-4 mm. Between two points the nose reaches, the contour can stay
// beyond its reach only by the sagitta of the nose over half a step (step^2 / 8r, at most r / 512),
// far within kFollowTolerance for every nose down to 0.1 mm; the floor keeps an arc's points
// countable for the smallest noses. A refused straight stretch is measured at points this far apart
// to name its farthest point.
inline double SampleStep(double nose)
{
    return std::max(std::min(nose / 8, 0.02), 1e-4);
}
// The most steps an element's stretch is measured in, however long it is.
inline constexpr int kMostStepsMeasured = 512;
// How many blocks a contour holds at most before it is decided without waiting for its end: far
// above any contour a lathe program holds (100,000 elements are decided whole), while the queued
// records (about 1 kB each) stay within a few hundred MB.
inline constexpr int kHeldBlockCap = 1 << 18;
// How far a straight's offset is extended past its ends to find a meeting point (the corner rules):
// farther than any corner of a nose of radius r can reach.
inline double ExtensionLength(double r)
{
    return 10 * r + 1000;
}

// The rounding allowance of coordinates of this size (the largest of them counts).
inline double RoundingAllowance(std::initializer_list<double> coordinates)
{
    float largest = 0;
    for (double c : coordinates)
        if (std::isfinite(c))
            largest = std::max(largest, static_cast<float>(std::fabs(c)));
    const double ulp = static_cast<double>(std::nextafter(largest, HUGE_VALF) - largest);
    return std::max(kLeastAllowance, kRoundingUlps * ulp);
}

}  // namespace calc_comp
