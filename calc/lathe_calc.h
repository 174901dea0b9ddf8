// CLatheCalc: the lathe's machining calculator. X is programmed as a diameter unless radius
// programming is on, arcs lie in the XZ plane (G18), and G41/G42 contours are offset by the tool
// radius with one element of look-ahead. The library holds one of these for runs (and a second
// one for help runs).
#pragma once

#include <vector>

#include "calc/math_calc.h"
#include "calc/path_clearance.h"

// Axis slots of a command record's point groups.
inline constexpr int kX = CMD_PARAMS::X;
inline constexpr int kY = CMD_PARAMS::Y;
inline constexpr int kZ = CMD_PARAMS::Z;
inline constexpr int kC = CMD_PARAMS::C;

class CLatheCalc : public CMathCalc {
public:
    explicit CLatheCalc(CMathCalc* help = nullptr, bool writesDump = true) : CMathCalc(help, writesDump) {}

    int XRadius() const { return m_xRadius; }

    // Centre of an arc of radius r from start to end (clockwise or not), Z and X; false when the
    // chord is longer than 2 r (a negative r always fails).
    static bool ArcCentreFromRadius(bool clockwise, double startX, double startZ, double endX, double endZ, double r,
                                    double* centreX, double* centreZ);
    // An arc too short to be cut as one (sweep times radius at most 0.001, or radius at most 0.01)
    // becomes a straight move.
    static void StraightenShortArc(CMD_PARAMS& record);

protected:
    void DoStartProgram(double* P, int count) override;
    void DoEndProgram(const OPCODE* r) override;
    void EndOpenContour(const OPCODE* r) override;
    void DoMotionBlock(const OPCODE* r, const CALC_BLOCK* b) override;
    void DoMFunction(const OPCODE* r, const CALC_BLOCK* b) override;
    void DoUpdateParams(double* P, int count) override;
    int DoSpecialFunction(const OPCODE* r, const CALC_BLOCK* b, double* P, int count) override;
    void ReadLetter(double* out, const CALC_BLOCK* b, char letter) override;
    void ReadAxisLetter(double* out, const CALC_BLOCK* b, char letter, int mirror, double base) override;
    void DoBlockMFunctions(const OPCODE* r, const CALC_BLOCK* b) override;
    void ReadLetterF(float* out, const CALC_BLOCK* b, char letter);
    void ReadAxisLetterF(float* out, const CALC_BLOCK* b, char letter, int mirror, double base);

    // Blocks.
    CMD_PARAMS MakeFunctionRecord(const OPCODE* r, const CALC_BLOCK* b) const;
    CMD_PARAMS FillMoveRecord(const OPCODE* r, const CALC_BLOCK* b);
    void LineMove(const OPCODE* r, const CALC_BLOCK* b);
    void ArcMove(const OPCODE* r, const CALC_BLOCK* b);
    void DwellBlock(const OPCODE* r, const CALC_BLOCK* b);
    void ThreadBlock(const OPCODE* r, const CALC_BLOCK* b);
    void SetPositionBlock(const OPCODE* r, const CALC_BLOCK* b, CMD_PARAMS& record);
    void ReferenceMove(const OPCODE* r, const CALC_BLOCK* b, CMD_PARAMS& record);
    void ToolChangeBlock(const OPCODE* r, const CALC_BLOCK* b);
    // Sends what the contour holds and leaves compensation; the next G41/G42 starts a new contour.
    void EndCompensation();
    // As EndCompensation, and the next move starts where the tool stands (G40, M06).
    void CloseContour();
    void ResetContour();
    // A tool change to another nose inside a contour (G92, G98 and a change to the same nose hold
    // the contour instead, SuspendHeld): the held element is settled as it ends, everything queued
    // is sent and compensation is left, but the contour stays open: a G41 or G42 after it without
    // G40 goes on with it, its elements checked against those sent. shift: how far the
    // coordinates move (G92), Z and X.
    void SuspendContour(calc_geometry::Point shift);
    void SettleSuspended(calc_geometry::Point shift);
    // A move sent without compensation ends a suspended contour.
    void LeaveSuspendedContour();
    // Compensation suspended with its contour held (G92, G98, a tool change with the same nose):
    // whether a contour is held, open or suspended; leaving compensation with the contour held;
    // the held contour decided as it ends and sent (a move without compensation, G40, a special
    // function, another side or nose); going on with it (G41 or G42 of its side, record queued).
    bool HoldsContour() const;
    void SuspendHeld();
    void DecideSuspended();
    void GoOnSuspended(CMD_PARAMS& record);
    // The suspended contour's side back in m_queueMode, for its end.
    void ResumeSuspendedSide();
    // A tool change waits in the queue: the tool in the spindle is m_toolState until it is sent.
    bool m_toolChangeHeld = false;
    // The worker's Spindle call, or queued while a contour is held.
    void SendSpindleCall(const OPCODE* r, double rpm);
    // An M function record to the worker, or queued while a contour is open.
    void SendMFunction(CMD_PARAMS& record);
    void SendSpindle(const OPCODE* r, CMD_PARAMS& record, double rpm);

    // Tool-radius compensation.
    void AddCompElement(CMD_PARAMS& element);
    // The next block lies on the held element's line or circle and meets it at its end: it adds to
    // the held element instead of making a corner.
    bool ContinuesHeld(const CMD_PARAMS& offsetNext) const;
    // The tool path of the held element's blocks when it ends at `end`, and whether it is refused:
    // it runs back against the element, or brings the nose nearer than its radius to the next
    // element (unless the two meet at a point, onPoint) or to the contour before it.
    // Why a tool path is refused.
    enum class Refusal {
        kNone,
        kApproachTurnsBack,  // the approach would run against its programmed direction
        kRunsBack,           // the element is too short for the corners on both its sides
        kCutsInto,           // the nose would come nearer than its radius to another element
        kBridges,            // two elements the nose passes from edge to edge without touching either
    };
    struct HeldPath {
        std::vector<calc_geometry::Point> ends;  // each block's end
        std::vector<bool> straightened;          // an arc block trimmed to (nearly) nothing
        std::vector<calc_clearance::Piece> path;  // the tool path, a piece a block
        Refusal refusal = Refusal::kNone;
        // The place of the path that cannot be made and the line of the element it would cut into.
        int pathLine = 0;
        int pathFile = 0;
        int intoLine = 0;
        // The joints (by the number of the element before them) whose extended corner may be what
        // cuts in: with the corner element there instead the path may clear.
        std::vector<int> joints;
        // A straight whose path ends before the element begins, or starts past its end: the nose
        // along it never touches the element.
        bool endsBefore = false;
        bool startsPast = false;
        bool refused() const { return refusal != Refusal::kNone; }
    };
    HeldPath PlanHeld(const double end[4], const CMD_PARAMS* next, bool onPoint) const;
    // Settles the held element: its corner with `next` (offsetNext: next as offset; both null for
    // the contour's end, where it ends at its own end and an element being taken is measured as
    // the next), its blocks' tool paths into their queued records, a corner element after them,
    // and joint = where the next element starts. A refused tool path drops the element's records
    // and everything queued after them unsent, and with `raise` ends the run with the interference
    // error at the element's first line. Answers false when refused.
    bool SettleHeld(const CMD_PARAMS* next, const CMD_PARAMS* offsetNext, bool raise, double joint[4]);
    // The open contour's held element settled as the contour's last.
    void SettleContourEnd(bool raise);
    int ComputeCorner(const CMD_PARAMS& next, CMD_PARAMS& held, int mode, CMD_PARAMS& corner);
    void OffsetLine(CMD_PARAMS& element, int mode) const;
    void OffsetArc(CMD_PARAMS& element, int mode);
    void ExtendLine(CMD_PARAMS& element) const;
    void ExtendArc(CMD_PARAMS& element, bool atEnd) const;
    void Offset(CMD_PARAMS& element, int mode);
    bool MeetElements(const CMD_PARAMS& a, const CMD_PARAMS& b, double point[4]) const;
    void MakeCornerElement(const CMD_PARAMS& previous, const CMD_PARAMS& next, double r, int mode,
                           CMD_PARAMS& corner) const;
    // The corner element as an arc of radius r from previous's end to next's start (straight only
    // where no such arc exists): round the programmed corner point, which it keeps r from.
    void MakeCornerArc(double r, int mode, CMD_PARAMS& corner) const;
    // Whether ComputeCorner joined the elements by extending them, and the corner arc that would
    // join their plain offset ends instead.
    bool m_cornerExtended = false;
    CMD_PARAMS m_extendedAlternative;

    int32_t m_xRadius = 0;  // 1: X words are radii; 0: diameters, halved when read

    // The held contour element: its blocks (one, or several on one line or one circle) in program
    // order, each queued under its key until the element's end is known.
    struct HeldBlock {
        int32_t key;
        CMD_PARAMS record;  // offset, its start on the tool path; the end its own offset end
    };
    std::vector<HeldBlock> m_heldBlocks;
    bool m_heldIsApproach = false;  // the held element is the contour's approach move
    // The whole contour decided so far, the approach left out: its programmed pieces and its tool
    // path (with corner elements), each piece with its element's number; the number of the held
    // element (the approach is 0); whether the held element starts where the one before it ends,
    // within the meeting tolerance; and how many decided elements wait in the queue.
    calc_clearance::PieceIndex m_contourIndex;
    calc_clearance::PieceIndex m_pathIndex;
    int m_elementNumber = 0;
    bool m_beforeOnPoint = false;
    int m_decidedHeld = 0;
    // How far G92 inside the contour moved the coordinates since the contour began, Z and X: the
    // indexes keep the contour's first coordinates.
    calc_geometry::Point m_frameShift;
    calc_geometry::Point m_contourStart;  // the first element's programmed start, as indexed
    // The last check before a compensated contour's moves leave the queue: every queued move of it
    // (the approach aside; with onlyDecided, those older than the held element) keeps the nose's
    // radius, less the rounding allowance, from every element of the contour known: those settled,
    // those left out, the held one and `next`. Where one does not, every held move is dropped and,
    // with raise, the contour is refused at the move's line; false then.
    bool QueuedPathClear(bool onlyDecided, const CMD_PARAMS* next, bool raise);
    // Drops every held move of the contour and ends it; with raise, refuses it by the plan. False.
    bool DropContour(const HeldPath& plan, bool raise);
    // Ends the run with the interference error for the refused plan.
    [[noreturn]] void RaiseRefusal(const HeldPath& plan);
    void ClearContour();
    // The element settled last as it was before its corner was worked out, while its records wait
    // in the queue: when the offset of the element after it would run back (a land shorter than
    // the nose after a round), that element is left out and this one is settled again against the
    // element after it. Its records, its corner's, and how many entries the indexes had before it.
    struct Settled {
        bool valid = false;
        bool isApproach = false;  // the approach move: the element left out is the contour's first
        CMD_PARAMS held;
        std::vector<HeldBlock> blocks;
        std::vector<QueuedId> records;
        QueuedId corner;
        int elementNumber = 0;
        bool beforeOnPoint = false;
        int approach = 0;
        std::size_t contourEntries = 0;
        std::size_t pathEntries = 0;
        bool endsBefore = false;  // its path ends before the element begins (HeldPath)
        // The elements left out after it, settled against the one after them: settled again, it
        // keeps the nose's radius from them too.
        std::vector<calc_clearance::PieceIndex::Entry> swallowed;
    };
    Settled m_settled;
    // The element settled before that one, while the two wait in the queue: where the one settled
    // last, settled again in place of an element left out, runs back too, it is left out as well
    // and this one is settled again.
    Settled m_settledBefore;
    // The programmed pieces of the element left out while the one before it is settled again: its
    // tool path must keep the nose's radius from them too.
    std::vector<calc_clearance::PieceIndex::Entry> m_swallowed;
    // Leaves the held element out and settles the one before it against next; false when that
    // one's records were sent, an element was left out just before, or the contour is refused
    // without the element too (its moves dropped then).
    bool SwallowHeld(const CMD_PARAMS* next, const CMD_PARAMS* offsetNext, double joint[4]);
    // Leaving out both the held element and the elements already left out after `rest`, with rest
    // settled against next: whether all of them lie within the fillet the nose leaves where it
    // leaves rest (or its end, the edge it passes over) and lands on next. A deeper slot is one
    // the nose passes over without cutting it.
    bool PitWithinFillet(const Settled& rest, const CMD_PARAMS& next, const CMD_PARAMS& offsetNext) const;
    // Whether a nose tangent to the straight `element` at its point p, on the side of the air,
    // keeps its radius from the contour so far, the held element and next.
    bool TangentNoseClear(const CMD_PARAMS& element, calc_geometry::Point p, const CMD_PARAMS* next) const;
    // Which element the nose touching both edges of a pit or a staircase, the start of the
    // straight `first` and the end of the straight `second` (after it, or after others), lies
    // along within kNetAllowance over a stretch of it from its edge (kBridgeRest): 1 for
    // first, 2 for second, 0 for neither. Where it does, it rests on that element there, nearly
    // tangent to it, rather than bridging the pit from edge to edge.
    int BridgeRestsOn(const CMD_PARAMS& first, const CMD_PARAMS& second) const;
    // Whether the contour turns towards the air from the straight `from` to the straight `to`: a
    // concave corner.
    bool TurnsTowardsAir(const CMD_PARAMS& from, const CMD_PARAMS& to) const;
    // Whether the path of the straight `next`, starting at `start`, starts past the offset of its
    // programmed start: the nose touches it first inside it, resting on it.
    bool NextRestsOnItself(const CMD_PARAMS& next, calc_geometry::Point start) const;
    // The contour's first element left out: the approach, settled again against the element
    // after it, ends (joint) where that element's path first keeps the nose r from the element
    // left out; false when none of it does or the approach would turn back to get there.
    bool ClearApproachEnd(const CMD_PARAMS& offsetNext, double joint[4]);
    // A straight held where a tool change to another nose split the contour was sent short of its end (a nose's
    // radius): the next element's corner with it is worked out when the next arrives, and the rest
    // of it (and the corner arc at a convex corner) is queued before the next, where that keeps the
    // nose its radius from the contour; joint = where the next starts then. False when not.
    bool m_splitLink = false;
    bool LinkAfterSplit(const CMD_PARAMS& next, double joint[4]);
    // The element sent before such a split was not joined to the held one at their corner: the
    // held element is measured against its path too.
    bool m_sentBeforeUnjoined = false;
    // The element being taken while its corner is worked out, or null.
    const CMD_PARAMS* m_arriving = nullptr;
    // A convex corner joined by extending the offsets of its two elements to their meeting point:
    // the extension runs out beside the corner, where an element further on (the shoulder after an
    // undercut) may stand. While the records of both elements wait in the queue, the joint can be
    // made with the corner arc instead. The element before the joint, its last block's queued
    // record and index entry, the first block's of the element after it (once queued, settled),
    // the corner arc, and the coordinate shift the entries were made in.
    struct ExtendedJoint {
        int element = 0;
        QueuedId before;
        std::size_t beforePath = 0;
        QueuedId after;
        std::size_t afterPath = kNoEntry;
        CMD_PARAMS corner;
        calc_geometry::Point frame;
        static constexpr std::size_t kNoEntry = ~std::size_t{0};
    };
    std::vector<ExtendedJoint> m_extendedJoints;
    // Joins the elements at the joint after `element` by its corner arc, where that keeps both
    // elements' paths going their way and the arc clears the contour (the held element and `next`
    // too); false, and nothing changed, otherwise.
    bool RepairJoint(int element, const CMD_PARAMS* next);
    // The corner arc of that joint would reach the offset of the straight settled after the
    // element after it first (an undercut step before a land): the nose rounds the edge onto
    // that straight's path, the element after the joint (`after`, its one record) left out.
    // False, and nothing changed, where it cannot.
    bool LandPastJoint(const ExtendedJoint& joint, WORK_DATA* after, const CMD_PARAMS* next);
    // The held element runs back and the short straight before it starts at a convex edge the
    // nose cannot get past: the nose rounds that edge by the corner arc of the joint before it.
    // Where the arc meets the held element's path first (an undercut step), the straight is left
    // out and the held element starts there; where the path before the edge meets next's path
    // first (a dent within a corner's fillet), both are left out and joint is that meeting point
    // (true then, the held element gone). None of it when it would bring the nose nearer than r
    // to the contour: false, and nothing changed.
    enum class EdgeJoin { kNone, kHeldStarts, kBothLeftOut };
    bool WithinFillet(const CMD_PARAMS& before, const CMD_PARAMS& next, calc_geometry::Point q,
                      double allowance) const;
    EdgeJoin JoinPastEdge(const CMD_PARAMS* next, const CMD_PARAMS* offsetNext, const CMD_PARAMS& held,
                          double joint[4]);
    // Straights the nose rounding such an edge has passed over without landing on any of them yet
    // (a step down, a land and a step up each shorter than the nose): left out, their records
    // dropped, while the arc about the edge may still land on an element further on. Each is in
    // the contour index; a landing is taken only where every one of them lies within the fillet
    // of the edge and the element landed on.
    std::vector<CMD_PARAMS> m_passedUnderEdge;
    // The refusal of the first element passed over, raised if the nose lands nowhere.
    HeldPath m_underEdgeRefusal;
    // At most this many elements are passed over at one edge.
    static constexpr std::size_t kMostPassedUnderEdge = 4;
    // Leaves the refused held element out as one the nose rounding the edge before it passes
    // over, where JoinPastEdge could still land past it on next or an element after; joint is
    // where the next element's path would start. False, and nothing changed, otherwise.
    bool PassUnderEdge(const CMD_PARAMS* next, const CMD_PARAMS* offsetNext, const HeldPath& plan, double joint[4]);
    // Leaves both the settled straight and the refused held one out, as straights the nose resting
    // on the straight settled before them passes over, where that straight is the one the nose
    // rests on: settled again against next, the settled straight would run back too, and the
    // nose resting on the one before lands on next's line only past next's end, so it may round
    // that end (RollOntoNext, once the element after next is known). False, and nothing changed,
    // otherwise.
    bool PassSettledUnderEdge(const CMD_PARAMS* next, const CMD_PARAMS* offsetNext, const HeldPath& plan,
                              double joint[4]);
    // The nose resting on the straight settled last leaves its path where it meets the circle of
    // its radius about the convex edge at the held element's end, rounds that edge and goes on
    // along next: the held element (and those passed over before it) left out, where all of them
    // lie within the fillet of that straight and the nose's tangent at the edge, and the paths
    // clear the contour. joint is where next's path starts. False, and nothing changed, otherwise.
    bool RollOntoNext(const CMD_PARAMS* next, const CMD_PARAMS* offsetNext, double joint[4]);
    // RollOntoNext for a held undercut step not refused whose path starts past its own end, after
    // the straight settled last: the nose rounds the step's far edge rather than leave the land
    // before it uncut. Where the pocket under the step lies beyond the fillet of that straight and
    // the nose's tangent at the edge, plan is refused (kBridges) and false returned.
    // Where the held element's path run on to its extended corner with next comes nearer than the
    // nose's radius to the contour: plan (and held's end) with the corner arc `alternative`
    // instead, where that arc and the shorter path clear the contour. False, nothing changed,
    // otherwise.
    bool RoundHeldCorner(const CMD_PARAMS& alternative, const CMD_PARAMS* next, bool onPoint, CMD_PARAMS& held,
                         HeldPath& plan) const;
    bool RollPastShortStep(HeldPath& plan, const CMD_PARAMS* next, const CMD_PARAMS* offsetNext, double joint[4]);
    // The queued record an id stands for; null once it left the queue.
    WORK_DATA* Queued(QueuedId id) { return m_queue.Resolve(id); }
    // Whether every record of the element settled last (and its corner) still waits in the queue.
    bool SettledWaits() const;
    bool Waits(const Settled& settled) const;
    // Whether a tool path keeps the nose's radius (clearance) from the contour, the held element
    // and next; but for the element `along`, whose own path (part of it) the piece is, and the
    // element `joined` before it whose path met that path on a point (planned against each other
    // already, their words' rounding apart).
    bool ClearsContour(const calc_clearance::Piece& piece, const CMD_PARAMS& next, double clearance, int along = -1,
                       int joined = -1) const;
    // The queued records of the held element's blocks; false when one was sent already.
    bool QueuedHeldRecords(std::vector<WORK_DATA*>& records);
    // RollOntoNext resting on the straight of restRecord: the one settled last (edgeJoint null) or
    // the one before the edge of edgeJoint, the settled one then passed over too.
    // RollOntoNext resting on the one straight passed over after the one settled last (the land of
    // a pit whose step up is lower than the nose): that land is cut again up to where the nose
    // meets the circle about the held element's end, then the arc round that edge.
    // Where the nose going along the offset line of the straight `rest` first comes within its
    // radius of the edge: t along that line from its start, and the point m; false when it never
    // does.
    bool MeetsEdgeCircle(const CMD_PARAMS& rest, calc_geometry::Point edge, double& t, calc_geometry::Point& m) const;
    // The same where the nose still rests on the straight there: t up to `length` (mm from its
    // offset start, within the allowance), its path going the straight's way from `from` to m.
    bool LeavesStraightAt(const CMD_PARAMS& rest, calc_geometry::Point from, calc_geometry::Point edge, double length,
                          double allowance, double& t, calc_geometry::Point& m) const;
    // The arc of the nose's radius about the edge from m to next's offset start, as a convex
    // corner after `rest` turns; false where it turns by a half turn or more or misses that start.
    bool ArcAboutEdge(const CMD_PARAMS& rest, calc_geometry::Point edge, calc_geometry::Point m,
                      const CMD_PARAMS& offsetNext, CMD_PARAMS& round) const;
    bool RollFromPassed(const CMD_PARAMS* next, const CMD_PARAMS* offsetNext, const std::vector<WORK_DATA*>& heldRecords,
                        double joint[4]);
    bool TryRollOnto(WORK_DATA* restRecord, const ExtendedJoint* edgeJoint, const CMD_PARAMS* next,
                     const CMD_PARAMS* offsetNext, const std::vector<WORK_DATA*>& heldRecords, double joint[4]);
    // RollOntoNext past two edges: the straight settled last starts at a convex edge whose joint
    // was extended, and the nose rounds that edge instead, onto a straight passed over since (then
    // along its path) or until it touches the held element's end, and rounds that edge onto next.
    // What lies between the edges is left out, within the fillet of the straight the nose rests
    // on (or nearly grazes) and its tangent at the other edge.
    bool RollBetweenEdges(const CMD_PARAMS* next, const CMD_PARAMS* offsetNext,
                          const std::vector<WORK_DATA*>& heldRecords, double joint[4]);
    // RollOntoNext resting on the straight settled before a cove settled last, whose path starts
    // within the nose's radius of the edge: the nose leaves that straight a little before the
    // cove, the cove passed over too, where the contour it leaves farther than kFollowTolerance
    // turns by less than a half turn and lies within the fillet of that straight and the nose's
    // tangent at the edge.
    bool RollBeforeCove(const CMD_PARAMS* next, const CMD_PARAMS* offsetNext,
                        const std::vector<WORK_DATA*>& heldRecords, double joint[4]);
    // A roll decided: the held element's records, the settled element's corner and, with
    // dropSettled, its records (passed over too) leave the queue; the held blocks stay in the
    // contour index; the record the nose rests on ends where `shorter` does, the arc `round`
    // about the edge after it; the path index drops its entries from restPath on.
    void ApplyRoll(WORK_DATA* restRecord, const CMD_PARAMS& shorter, const CMD_PARAMS& round, bool dropSettled,
                   std::size_t restPath, const std::vector<WORK_DATA*>& heldRecords);
    // The end of a roll round the held element's edge: the path of element `element` (programmed as
    // `programmed`) up to where the nose leaves it and the arc `round` about the edge are the
    // contour's path from now on, the joints past it are forgotten, nothing stays settled, and the
    // contour goes on from next's offset start (`joint`).
    void FinishRoll(int element, const CMD_PARAMS& path, const CMD_PARAMS& programmed, const CMD_PARAMS& round,
                    const CMD_PARAMS& offsetNext, double joint[4]);
};
