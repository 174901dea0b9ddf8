// CLatheCalc: the lathe's machining calculator. X is programmed as a diameter unless radius
// programming is on, arcs lie in the XZ plane (G18), and G41/G42 contours are offset by the tool
// radius with one element of look-ahead. The library holds one of these for runs (and a second
// one for help runs).
#pragma once

#include <optional>
#include <vector>

#include "calc/math_calc.h"
#include "calc/compensation/construction.h"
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
    // the contour instead, SuspendHeld): the contour is decided as it stands and sent, and
    // compensation is left; a G41 or G42 after it without G40 goes on from where the tool stands,
    // joined to the next element by the corner rules with the new nose.
    void SuspendContour();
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
    // Sends every queued call; a tool change among them is then the worker's, whose record of the
    // tool in the spindle the calculator takes.
    void SendHeldCalls();
    // The worker's Spindle call, or queued while a contour is held.
    void SendSpindleCall(const OPCODE* r, double rpm);
    // An M function record to the worker, or queued while a contour is open.
    void SendMFunction(CMD_PARAMS& record);
    void SendSpindle(const OPCODE* r, CMD_PARAMS& record, double rpm);

    // Tool-radius compensation (calc/compensation/calculator.cpp). The open contour is held as
    // values: its elements, each with the keys of its blocks' records, which wait in the work queue
    // until the contour is decided whole (calc/compensation/construction.h).
    void AddCompElement(CMD_PARAMS& element);
    // Decides the open contour and writes its tool path into the queued records. Refused, every
    // move of it is dropped from the queue (the other calls stay, in program order) and, with
    // raise, the run ends with the refusal. The element being taken when an error ended the run
    // is measured as the one after the contour. False when refused.
    bool DecideContour(bool raise);
    void SettleContourEnd(bool raise) { DecideContour(raise); }
    void ClearContour();
    // The corner element as an arc of radius r from its start to its end (straight only where no
    // such arc exists), clockwise for G41 and counter-clockwise for G42.
    void MakeCornerArc(double r, int mode, CMD_PARAMS& corner) const;

    int32_t m_xRadius = 0;  // 1: X words are radii; 0: diameters, halved when read

    // What a queued record of an element holds besides its geometry, for the records the
    // construction adds after it (corner arcs, links): the letters of its first and last blocks.
    struct ElementLetters {
        float firstF = 0, firstS = 0, lastF = 0, lastS = 0;
        double startY = 0, endY = 0;
    };
    calc_comp::Contour m_contour;
    std::vector<ElementLetters> m_contourLetters;
    int m_contourBlocks = 0;
    int32_t m_nextKey = 1;
    const CMD_PARAMS* m_arriving = nullptr;  // the element being taken, while an error may end the run
    // A tool change to another nose, or a change of side, waits in the queue: the next element starts
    // anew, its start not joined to the element before it by the corner rules.
    bool m_newNose = false;
    // The element's own offset end: where the tool stands provisionally after it.
    calc_geometry::Point OwnOffsetEnd(const calc_comp::Element& e) const;
    // Turns an element's record into a contour element in the contour's frame.
    calc_comp::Element ContourElement(const CMD_PARAMS& record) const;
    // Whether the block continues the contour's last element along its line or circle.
    bool ContinuesLast(const calc_comp::Element& block) const;
    // Writes the decided path into the queued records of the contour's blocks.
    void WriteToolPath(const calc_comp::ToolPath& path);
    // Where the oldest queued move starts, as the worker gets it (none queued: nothing).
    std::optional<calc_geometry::Point> OldestMoveStart() const;
    // Puts the calls held between a decided contour's moves (a stop, G92, G98) where the moves
    // sent before them leave the tool, from `at` before the oldest queued record (unknown: from the
    // first move on).
    void PlaceHeldCalls(std::optional<calc_geometry::Point> at);
    // Ends the run with the verdict's error.
    [[noreturn]] void RaiseVerdict(const calc_comp::Verdict& verdict);
};
