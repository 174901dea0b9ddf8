// The construction's stages run in turn over a whole contour.
#include <algorithm>

#include "calc/compensation/stages.h"
#include "calc/compensation/tolerances.h"

namespace calc_comp {

ToolPath Construct(const Contour& contour)
{
    ToolPath out;
    const std::size_t n = contour.elements.size();
    if (n == 0)
        return out;
    const double allowance = ContourAllowance(contour);
    const std::vector<Carrier> carriers = OffsetElements(contour, allowance, out.verdict);
    if (out.verdict.refused())
        return out;
    ContourPieces programmed;
    IndexContour(contour, programmed);

    // Join and slice until no dropped slice holds an extended corner that its corner arc may mend.
    std::vector<bool> round(n, false);
    std::vector<Joint> joints;
    std::vector<bool> runsBack;
    Sliced sliced;
    std::vector<PathPiece> kept = SparePieces();
    // The lists' memory serves the next contour, however this one ends.
    struct KeepOnExit {
        std::vector<PathPiece>& sliced;
        std::vector<PathPiece>& kept;
        ~KeepOnExit()
        {
            KeepPieces(std::move(sliced));
            KeepPieces(std::move(kept));
        }
    } keepOnExit{sliced.pieces, kept};
    for (std::size_t pass = 0; pass <= n; ++pass) {
        std::vector<PathPiece> path = JoinCorners(contour, carriers, round, joints, runsBack);
        KeepPieces(std::move(sliced.pieces));
        sliced = SliceAndDrop(contour, path, joints, programmed, allowance);
        KeepPieces(std::move(path));
        bool changed = false;
        for (int j : sliced.badJoints) {
            if (!round[static_cast<std::size_t>(j)]) {
                round[static_cast<std::size_t>(j)] = true;
                changed = true;
            }
        }
        if (!changed)
            break;
    }

    if (contour.approach && !sliced.pieces.empty() && sliced.pieces.front().role == Role::kApproach) {
        // The approach goes the programmed way: one that would turn back is refused.
        const Element& a = contour.elements[0];
        const Piece& p = sliced.pieces.front().piece;
        const double along = (p.end.z - p.start.z) * (a.end.z - a.start.z) + (p.end.x - p.start.x) * (a.end.x - a.start.x);
        const double length = Dist(a.start, a.end);
        if (length > 0 && along / length < -ContourAllowance(contour)) {
            out.verdict.rule = Rule::kApproachTurnsBack;
            out.verdict.element = 0;
            return out;
        }
    }

    // The elements that cannot be made, for a refusal: the first run of neighbours left out that
    // run back.
    std::vector<int> runsBackElements;
    for (std::size_t k = 0; k < sliced.pieces.size(); ++k) {
        const PathPiece& piece = sliced.pieces[k];
        if (sliced.keep[k] || piece.role != Role::kOwn || !runsBack[static_cast<std::size_t>(piece.element)])
            continue;
        if (runsBackElements.empty() || runsBackElements.back() + 1 == piece.element)
            runsBackElements.push_back(piece.element);
        else if (runsBackElements.back() != piece.element)
            break;
    }
    int runsBackElement = runsBackElements.empty() ? -1 : runsBackElements.front();
    // A thread is cut along its own block: one the path does not follow whole is refused.
    for (std::size_t k = 0; k < sliced.pieces.size(); ++k) {
        const PathPiece& piece = sliced.pieces[k];
        const std::size_t e = static_cast<std::size_t>(piece.element);
        if (piece.role == Role::kOwn && contour.elements[e].thread && (!sliced.keep[k] || runsBack[e])) {
            out.verdict.rule = Rule::kRunsBack;
            out.verdict.element = piece.element;
            return out;
        }
    }

    int failed = -1, into = -1;
    if (!LinkKept(contour, sliced, programmed, allowance, kept, failed, into)) {
        out.verdict.rule = Rule::kNoPath;
        out.verdict.element = failed;
        out.verdict.into = into;
        if (runsBackElement >= 0) {
            out.verdict.rule = Rule::kRunsBack;
            out.verdict.element = runsBackElement;
        }
        return out;
    }
    out.verdict = Decide(contour, kept, carriers, programmed, allowance);
    if (out.verdict.refused()) {
        // The element whose offset runs back is the one that cannot be made: of those, the one the
        // nose stays farthest from. A pit the nose bridges is named by itself: what runs back
        // elsewhere did not leave it.
        if (runsBackElement >= 0 && !out.verdict.bridged) {
            runsBackElement = FarthestElement(contour, kept, runsBackElements);
            out.verdict.rule = Rule::kRunsBack;
            out.verdict.element = runsBackElement;
        }
        return out;
    }
    ToolPath stitched = Stitch(contour, carriers, kept);
    stitched.verdict = out.verdict;
    stitched.dropped = std::find(sliced.keep.begin(), sliced.keep.end(), false) != sliced.keep.end();
    return stitched;
}

}  // namespace calc_comp
