// The simulated lathe's driver operations, its machine state, the settings exchange, the errors it
// raises and the part-off question.
#include "panel/sim/lathe_simulator.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <utility>

#include "include/CVirtualScriptApp.h"
#include "core/script/number_text.h"
#include "panel/sim/clip.h"
#include "panel/sim/material_removal.h"
#include "panel/sim/sim_config.h"
#include "panel/sim/sim_messages.h"
#include "panel/sim/tool_name.h"
#include "platform/clock.h"
#include "platform/prompt.h"

namespace sim {
namespace {

class PlatformClock final : public SimClock {
public:
    uint32_t NowMs() override { return static_cast<uint32_t>(platform::TickCountMs()); }
    bool WaitAbort(platform::Event& abort, int ms) override { return abort.Wait(ms); }
};

PlatformClock& TheClock()
{
    static PlatformClock clock;
    return clock;
}

// What stays of the blank after a part-off that separated the piece from pieceMinZ on: the side
// that stays clamped (the piece, moved to Z 0 as the stock is, or the stub), so that the drawing
// of the removed material shows none where the other side went.
void TrimBlankAtPartOff(Contour& blank, double pieceMinZ, bool pieceStays)
{
    if (blank.IsEmpty())
        return;
    double lowZ = blank[0].start.x, highZ = lowZ, topX = 0.0;
    for (const E2& e : blank) {
        lowZ = std::min({lowZ, e.start.x, e.end.x});
        highZ = std::max({highZ, e.start.x, e.end.x});
        topX = std::max({topX, e.start.y, e.end.y});
    }
    if (pieceMinZ > lowZ && pieceMinZ < highZ) {
        const double from = pieceStays ? lowZ - 1.0 : pieceMinZ, to = pieceStays ? pieceMinZ : highZ + 1.0;
        Contour gone(4, 4);  // counter-clockwise, as the clipping takes it
        gone.Add(E2(from, -1.0, to, -1.0));
        gone.Add(E2(to, -1.0, to, topX + 1.0));
        gone.Add(E2(to, topX + 1.0, from, topX + 1.0));
        gone.Add(E2(from, topX + 1.0, from, -1.0));
        Contour separated;
        if (ClipContour(blank, gone, separated, 0) != CLIP_DONE)
            return;  // the blank stays whole: more red than due, nothing lost
    }
    if (pieceStays)
        TranslateContour(blank, -pieceMinZ, 0.0);
}

constexpr int kProgramStopFunction = 0;
constexpr int kOptionalStopFunction = 1;
constexpr int kToolChangeFunction = 6;
constexpr int kQueuedMFunction = 10000;
constexpr double kToolPlacementFeed = 1000.0;

}  // namespace

CLatheSimulator::CLatheSimulator() : m_clock(&TheClock()), m_shapes(*this, m_toolPath)
{
    // Each simulator counts its path's entries from its own base, 2^40 apart from any other's.
    static std::atomic<uint64_t> simulators{0};
    m_pathAdded = simulators.fetch_add(1) << 40;
    m_mailbox.Init();
    m_shapes.params = {50.0, 0.0, 100.0, 0.0};
    // The tool stands where the model put its contours until settings or a move place it.
    m_position[CMD_PARAMS::X] = m_target[CMD_PARAMS::X] = kDefaultToolX;
    m_position[CMD_PARAMS::Z] = m_target[CMD_PARAMS::Z] = kDefaultToolZ;
}

CLatheSimulator::~CLatheSimulator()
{
    StopThread();
}

void CLatheSimulator::SetClock(SimClock* clock)
{
    m_clock = clock ? clock : &TheClock();
}

// ---- drawing hooks ----

void CLatheSimulator::BlitBackBuffer()
{
    if (ISimView* view = m_view.load())
        view->BlitBackBuffer();
}

void CLatheSimulator::DrawTools()
{
    if (ISimView* view = m_view.load())
        view->DrawTools();
}

void CLatheSimulator::EraseTools()
{
    if (ISimView* view = m_view.load())
        view->EraseTools();
}

void CLatheSimulator::RedrawScene()
{
    if (ISimView* view = m_view.load())
        view->RedrawScene();
}

void CLatheSimulator::Refresh()
{
    if (ISimView* view = m_view.load())
        view->Refresh();
}

void CLatheSimulator::FollowTool()
{
    ISimView* view = m_view.load();
    if (!view || fastMode.load() || !followTool || view->FitFlag())
        return;
    const Point2 at = MachineToolPoint();
    view->EnsureVisible(at.y, at.x);
}

Point2 CLatheSimulator::MachineToolPoint() const
{
    std::lock_guard lock(m_stateLock);
    return MachineToolPointLocked();
}

Point2 CLatheSimulator::MachineToolPointLocked() const
{
    return Point2(m_zero[CMD_PARAMS::Z] + m_position[CMD_PARAMS::Z] + m_toolPointShift.x,
                  m_zero[CMD_PARAMS::X] + m_position[CMD_PARAMS::X] + m_toolPointShift.y);
}

bool CLatheSimulator::ToolInStock() const
{
    const Point2 at = MachineToolPoint();
    std::lock_guard model(modelMutex);
    return sim::ToolInStock(*this, at);
}

void CLatheSimulator::TellOutput(int line, int fileIndex, const char* text) const
{
    CVirtualScriptApp* host = m_host.load();
    if (!host)
        return;
    const MESSAGE_RECORD record{-1, 0, line, fileIndex};
    const std::string placed = FormatPlacedMessage(host, fileIndex, line, text);
    host->Trace(&record, kMsgShowPane | kMsgKindError, "%s", placed.c_str());
}

// ---- errors ----

void CLatheSimulator::RaiseSimError(int line, int fileIndex, const SimMessage& message, uint8_t flag)
{
    CVirtualScriptApp* host = m_host.load();
    std::string text = fileIndex > 0 ? FormatSourceMessage(host, fileIndex, line, message.text) : message.text;
    throw xexec(message.id, std::move(text), line, fileIndex, flag);
}

void CLatheSimulator::ReportSimError(int line, int fileIndex, const SimMessage& message)
{
    std::string text = message.text;
    if (fileIndex > 0) {
        CVirtualScriptApp* host = m_host.load();
        text =
            (host ? host->IndexToFile(fileIndex) : std::string()) + "(" + std::to_string(line) + "):\n" + message.text;
    }
    bool switchOff = !collisionCheck;
    platform::PromptRequest request;
    request.text = text;
    request.caption = kSimErrorCaption;
    request.type = platform::box::AbortRetryIgnore | platform::box::IconStop;
    request.defaultAnswer = platform::answer::Abort;
    request.checkText = kSimErrorCheck;
    request.checkState = &switchOff;
    if (platform::Prompt(request) == platform::answer::Ignore) {
        collisionCheck = !switchOff;
        return;
    }
    // The user has read the error in the dialog and ended the run with it.
    RaiseSimError(line, fileIndex, message, xexec::kShownFlag);
}

void CLatheSimulator::ReportCutError(int code, const CMD_PARAMS& record)
{
    Refresh();
    if (CVirtualScriptApp* host = m_host.load())
        host->ReportBlock(record.m_line, record.m_file, "");
    switch (code) {
    case CUT_INCONSISTENT:
        RaiseSimError(record.m_line, record.m_file, kMsgInconsistent);
    case CUT_HOLDER_HITS:
        return ReportSimError(record.m_line, record.m_file, kMsgToolHitsStock);
    case CUT_CHUCK_HIT:
        return ReportSimError(record.m_line, record.m_file, kMsgToolHitsChuck);
    case CUT_TAILSTOCK_HIT:
        return ReportSimError(record.m_line, record.m_file, kMsgToolHitsCentre);
    case CUT_BAD_THREADER:
        RaiseSimError(record.m_line, record.m_file, kMsgBadThreader);
    default:
        return;
    }
}

void CLatheSimulator::CheckFeed(const CMD_PARAMS& record)
{
    // The executor hands F 0 when no feed was ever programmed; a machine refuses that block.
    const float feed = record.Letter('F');
    if (!IsGiven(feed) || !(feed > 0.0f))
        RaiseSimError(record.m_line, record.m_file, kMsgNoFeed);
}

void CLatheSimulator::CheckSpindle(const CMD_PARAMS& record)
{
    double spindle;
    {
        std::lock_guard lock(m_stateLock);
        spindle = m_spindle;
    }
    if (spindle == 0.0)
        RaiseSimError(record.m_line, record.m_file, kMsgSpindleStands);
}

void CLatheSimulator::PendingErrorTest()
{
    std::unique_lock lock(m_commandLock);
    if (!m_pendingError)
        return;
    m_pendingError = false;
    xexec error = m_storedError;
    lock.unlock();
    throw error;
}

void CLatheSimulator::AbortTest()
{
    if (fastMode.load()) {
        if (m_clock->WaitAbort(m_abort, 0))
            throw xbreak(0, 0);
        return;
    }
    const auto begin = std::chrono::steady_clock::now();
    const bool aborted = m_clock->WaitAbort(m_abort, kPaceMs);
    ++m_pauses;
    m_pausedUs += std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - begin).count();
    if (aborted)
        throw xbreak(0, 0);
}

// ---- driver operations ----

int CLatheSimulator::Init(double* P, int count, int mode, const char* program)
{
    WaitIdle();
    {
        std::lock_guard model(modelMutex);
        std::lock_guard lock(m_stateLock);
        m_toolPath.Flush(ToolPath::FlushKeepBlock);
        partedOff.Flush(Contour::FlushKeepBlock);
        m_spindle = 0.0;
        m_feedPerMinute = true;
        // A run begins outside any compensated contour: the position is where the tool's point
        // stands, wherever the last run left the tool.
        m_position[CMD_PARAMS::Z] += m_toolPointShift.x;
        m_position[CMD_PARAMS::X] += m_toolPointShift.y;
        std::memcpy(m_target, m_position, sizeof m_target);
        m_toolPointShift = Point2();
        m_targetAtNoseCentre = false;
    }
    {
        std::lock_guard lock(m_commandLock);
        m_pendingError = false;
    }
    cutCounter = 0;
    circularCounter = 0;
    collisionCheck = collisionCheckDefault;
    bool freshStock = false;
    std::string stockFile;  // the file the new stock was read from
    if (initSolid) {
        freshStock = true;
        bool loaded = false;
        if (!solidFile.empty()) {
            std::filesystem::path file = solidFile;
            std::error_code error;
            if (!std::filesystem::exists(file, error) && program && *program)
                file = std::filesystem::path(program).parent_path() / file.filename();
            // Read before the model is locked: a bad file is told to the user on the GUI thread,
            // which paints from the model meanwhile.
            Contour read(32, 32);
            loaded = m_shapes.ReadStock(file, read);
            if (loaded) {
                std::lock_guard model(modelMutex);
                std::lock_guard lock(m_stateLock);  // a DXF stock empties the tool path
                m_shapes.AdoptStock(read, IsDxfPath(file));
                stockFile = file.string();
            }
        }
        if (!loaded)
            NewStock(m_shapes.params.D, m_shapes.params.D1, m_shapes.params.L, m_shapes.params.W);
    }
    if (program && *program && !missingSettingsFile.empty()) {
        // A run of a program whose settings were loaded without a file says what it runs on, unless
        // the settings have since been saved (beside the program, under its whole name).
        std::error_code error;
        const bool saved = std::filesystem::exists(missingSettingsFile, error) ||
                           std::filesystem::exists(std::string(program) + ".SET", error);
        if (!saved)
            TellOutput(0, kFileIndexUnknown, NoSettingsFileText(stockFile).c_str());
    }
    // The tool stays where the last run left it, unless the settings put it at the start position.
    // A run stopped in the middle of a cut left it in the material, which a new stock fills again:
    // from there the first move would meet the stock everywhere, so the tool starts from the start
    // position instead.
    const bool enclosed = !useStartPosition && freshStock && ToolInStock();
    if (useStartPosition || enclosed) {
        double zero[4];
        GetZeroPoint(zero);
        const double at[4] = {zero[CMD_PARAMS::X] + startPositionX, 0.0, zero[CMD_PARAMS::Z] + startPositionZ, 0.0};
        MoveToolTo(at, false);
        if (enclosed)
            TellOutput(0, kFileIndexUnknown, kMsgToolMovedOutOfStock);
    }
    m_checkFirstMove = true;
    m_noseUnfitTold = false;
    if (P && count > 0) {
        std::lock_guard lock(m_stateLock);
        AddToolPathLocked(TURNMOVE_TOOL_PLACEMENT, m_position[CMD_PARAMS::X] + m_zero[CMD_PARAMS::X],
                          m_position[CMD_PARAMS::Z] + m_zero[CMD_PARAMS::Z], kToolPlacementFeed);
        // The machine state, at the run parameters every driver writes it to. A new run has no feed
        // of its own yet: the last move's would become the program's modal feed, and a feed move
        // the program never gave one would run on the run before (m_feed keeps it for GetPos).
        const struct {
            int index;
            double value;
        } state[] = {
            {117, m_position[CMD_PARAMS::X]},
            {118, m_position[CMD_PARAMS::Y]},
            {119, m_position[CMD_PARAMS::Z]},
            {123, m_position[CMD_PARAMS::C]},
            {124, 0.0},
            {115, 18.0},
            {112, m_spindle},
        };
        for (const auto& p : state) {
            if (p.index < count)
                P[p.index] = p.value;
        }
    }
    fastMode = mode == kInitFastMode;
    Refresh();
    m_abort.Reset();
    return 0;
}

int CLatheSimulator::EndProgram()
{
    WaitIdle();
    // The measuring scripts weigh the program's paced pauses (and how far the sleeps overshoot)
    // against its run.
    if (const long pauses = m_pauses.exchange(0); pauses > 0 && std::getenv("ZELVO_SIM_FRAMES"))
        std::fprintf(stderr, "Simulator: %ld pauses, %ld ms paused\n", pauses, m_pausedUs.exchange(0) / 1000);
    PendingErrorTest();
    Refresh();
    StoreSettings();
    return 0;
}

int CLatheSimulator::MFunction(CMD_PARAMS* block, int)
{
    WaitIdle();
    PendingErrorTest();
    const int m = block->m_function >= kQueuedMFunction ? block->m_function - kQueuedMFunction : block->m_function;
    if (m == kToolChangeFunction)
        ToolChange(*block);
    // A programmed stop (M00, M01) shows the workpiece and the tool as they stand, which the fast
    // mode draws nowhere else before the end of the program: the operator looks at the part there.
    if (m == kProgramStopFunction || m == kOptionalStopFunction)
        Refresh();
    AbortTest();
    return 0;
}

void CLatheSimulator::PlaceTool(bool atNoseCentre)
{
    std::lock_guard model(modelMutex);
    m_shapes.LoadToolShape(toolNumber, m_toolTable);
    double radius;
    {
        std::lock_guard lock(m_stateLock);
        radius = m_noseRadius;
    }
    const std::optional<Point2> toolPoint = m_shapes.RoundToolNose(radius);
    m_noseUnfit = !toolPoint;
    Point2 at;
    {
        std::lock_guard lock(m_stateLock);
        m_noseToToolPoint = toolPoint.value_or(Point2());
        m_targetAtNoseCentre = atNoseCentre;
        m_toolPointShift = TargetToolPointShiftLocked();
        at = MachineToolPointLocked();
    }
    m_shapes.MoveToolContours(at.x, at.y);
}

std::string CLatheSimulator::NoseUnfitText(std::string_view pattern) const
{
    const ToolShapeRef* tool = ToolOfNumber(toolNumber, m_toolTable);
    double radius;
    {
        std::lock_guard lock(m_stateLock);
        radius = m_noseRadius;
    }
    std::string drawing;
    {
        std::lock_guard model(modelMutex);
        drawing = m_shapes.ToolDrawing().empty() ? std::string(kBuiltInTool) : m_shapes.ToolDrawing().string();
    }
    return FormatMessage(pattern, {std::to_string(toolNumber), tool ? tool->name : std::string(), drawing,
                                   numtext::FormatGeneral(radius)});
}

void CLatheSimulator::TellNoseUnfit(int line, int fileIndex)
{
    if (m_noseUnfit.load() && !m_noseUnfitTold.exchange(true))
        TellOutput(line, fileIndex, NoseUnfitText(kMsgNoseUnfit).c_str());
}

// The nose radius of a tool-change record: the double it carries beside its letter R, the radius
// the calculator offsets a contour by, where that double is the letter's; else the letter. A nose
// rounded by the letter's float would stand a few nanometres off the compensated path, and a
// contour's cut would leave slivers that thin.
double CLatheSimulator::ChangeRecordRadius(const CMD_PARAMS& block)
{
    const float letter = block.Letter('R');
    if (!IsGiven(letter) || !(letter > 0.0f))
        return 0.0;
    const double exact = block.m_aux[CMD_PARAMS::C];
    return IsGiven(exact) && exact > 0.0 && static_cast<float>(exact) == letter ? exact : letter;
}

void CLatheSimulator::ToolChange(const CMD_PARAMS& block)
{
    const float t = block.Letter('T');
    toolNumber = IsGiven(t) ? static_cast<int>(std::trunc(t)) : 0;
    const double radius = ChangeRecordRadius(block);
    bool atNoseCentre;
    {
        std::lock_guard lock(m_stateLock);
        m_noseRadius = radius;
        atNoseCentre = m_targetAtNoseCentre;
    }
    // A change inside a compensated contour leaves the tool where it stood: the position is still
    // a point of the contour's path, now of the new tool's nose centre.
    PlaceTool(atNoseCentre);
    m_noseUnfitTold = false;
    TellNoseUnfit(block.m_line, block.m_file);
    const Point2 at = MachineToolPoint();
    if (!fastMode.load())
        Refresh();
    {
        std::lock_guard lock(m_stateLock);
        AddToolPathLocked(TURNMOVE_TOOL_PLACEMENT, toolOnAxis ? 0.0 : at.y, at.x, kToolPlacementFeed);
    }
    AbortTest();
}

int CLatheSimulator::SetPosition(CMD_PARAMS* block)
{
    WaitIdle();
    PendingErrorTest();
    double x, z;
    {
        std::lock_guard lock(m_stateLock);
        for (int axis = 0; axis < 4; ++axis) {
            if (!IsGiven(block->m_end[axis]))
                continue;  // an axis the record does not name keeps its offset and position
            m_zero[axis] += m_position[axis] - block->m_end[axis];
            m_position[axis] = block->m_end[axis];
            m_target[axis] = m_position[axis];
        }
        x = m_zero[CMD_PARAMS::X];
        z = m_zero[CMD_PARAMS::Z];
    }
    if (ISimView* view = m_view.load())
        view->SetZeroCross(x, z, !fastMode.load());
    AbortTest();
    return 0;
}

void CLatheSimulator::SetSpindleSpeed(double rpm)
{
    WaitIdle();
    PendingErrorTest();
    {
        std::lock_guard lock(m_stateLock);
        m_spindle = rpm;
    }
    AbortTest();
}

int CLatheSimulator::Stop()
{
    m_abort.Set();
    std::lock_guard lock(m_stateLock);
    m_spindle = 0.0;
    return 0;
}

void CLatheSimulator::StopMotion()
{
    m_abort.Set();
}

int CLatheSimulator::SetMotionMode(int mode)
{
    PendingErrorTest();
    AbortTest();
    return mode;
}

void CLatheSimulator::FeedPerRevolution()
{
    PendingErrorTest();
    std::lock_guard lock(m_stateLock);
    m_feedPerMinute = false;
}

void CLatheSimulator::ConstantCuttingSpeed()
{
    PendingErrorTest();
}

void CLatheSimulator::NormalFeed()
{
    PendingErrorTest();
    std::lock_guard lock(m_stateLock);
    m_feedPerMinute = true;
}

void CLatheSimulator::SetFeedOverride(double factor)
{
    std::lock_guard lock(m_stateLock);
    m_feedOverride = factor;
}

double CLatheSimulator::GetFeedOverride()
{
    std::lock_guard lock(m_stateLock);
    return m_feedOverride;
}

int CLatheSimulator::SetReference(int, CMD_PARAMS* block)
{
    WaitIdle();
    PendingErrorTest();
    double x, z;
    {
        std::lock_guard lock(m_stateLock);
        m_position[CMD_PARAMS::X] = IsGiven(block->m_end[CMD_PARAMS::X]) ? block->m_end[CMD_PARAMS::X] : m_refX;
        m_position[CMD_PARAMS::Y] = 0.0;
        m_position[CMD_PARAMS::Z] = IsGiven(block->m_end[CMD_PARAMS::Z]) ? block->m_end[CMD_PARAMS::Z] : m_refZ;
        m_position[CMD_PARAMS::C] = 0.0;
        m_zero[CMD_PARAMS::X] = m_refX - m_position[CMD_PARAMS::X];
        m_zero[CMD_PARAMS::Z] = m_refZ - m_position[CMD_PARAMS::Z];
        m_zero[CMD_PARAMS::Y] = m_zero[CMD_PARAMS::C] = 0.0;
        std::memcpy(m_target, m_position, sizeof m_target);
        AddToolPathLocked(TURNMOVE_REFERENCE, m_refX, m_refZ, m_feed);
        x = m_zero[CMD_PARAMS::X];
        z = m_zero[CMD_PARAMS::Z];
    }
    PlaceTool(false);
    FollowTool();
    if (ISimView* view = m_view.load())
        view->SetZeroCross(x, z, !fastMode.load());
    AbortTest();
    return 0;
}

int CLatheSimulator::GetPos(CMD_PARAMS* block, int)
{
    std::lock_guard lock(m_stateLock);
    block->m_feedMode = m_feedPerMinute ? 1 : 0;
    block->Letter('F') = m_feed >= kMaxFeed ? INVALID_VALUE_F : static_cast<float>(m_feed);
    std::memcpy(block->m_start, m_position, sizeof block->m_start);
    std::memcpy(block->m_rawStart, m_position, sizeof block->m_rawStart);
    block->Letter('S') = static_cast<float>(m_spindle);
    block->m_tool = toolNumber;
    std::memcpy(block->m_rawAux, m_zero, sizeof block->m_rawAux);
    return 1;
}

double CLatheSimulator::GetTurnSpeed()
{
    std::lock_guard lock(m_stateLock);
    return m_spindle;
}

int* CLatheSimulator::GetBreaks(int* out, int, int, int)
{
    if (out)
        *out = 0;
    return out;
}

int* CLatheSimulator::ReservedJogPoll(int* out, int, int)
{
    if (out)
        *out = 0;
    return out;
}

int* CLatheSimulator::ReservedPairQuery(int* a, int* b)
{
    if (a)
        *a = 0;
    if (b)
        *b = 0;
    return a;
}

void CLatheSimulator::SetSimSpeed(int fast)
{
    fastMode = fast != 0 || SpeedFactor() >= kFastSpeedFactor;
}

double CLatheSimulator::SpeedFactor() const
{
    std::lock_guard lock(m_stateLock);
    return m_speedFactor < kMinSpeedFactor ? kMinSpeedFactor : m_speedFactor;
}

void CLatheSimulator::SetSpeedFactor(double factor)
{
    std::lock_guard lock(m_stateLock);
    m_speedFactor = factor;
}

ToolPath CLatheSimulator::ToolPathCopy() const
{
    std::lock_guard lock(m_stateLock);
    return m_toolPath;
}

void CLatheSimulator::ToolPathCopy(ToolPath& into, uint64_t* added) const
{
    std::lock_guard lock(m_stateLock);
    // The path gains an entry a move: a block just its size would be replaced at every copy.
    const int need = m_toolPath.GetItemsInContainer();
    const int have = into.GetItemsInContainer();
    const bool grown = added && *added != kPathAddedUnknown && *added <= m_pathAdded && have <= need &&
                       m_pathAdded - *added == static_cast<uint64_t>(need - have);
    if (into.GetCapacity() < need) {
        if (!grown)
            into.Flush(ToolPath::FlushKeepBlock);  // nothing of it to keep: nothing to move over
        into.SetCapacity(need + need / 4 + 64);
    }
    if (grown) {
        for (int i = have; i < need; ++i)
            into.Add(m_toolPath[i]);
    } else {
        into = m_toolPath;
    }
    if (added)
        *added = m_pathAdded;
}

double CLatheSimulator::FeedInForce() const
{
    std::lock_guard lock(m_stateLock);
    return m_feed;
}

namespace {

// The workpiece file last chosen, offered as the next one: one for the whole library.
std::mutex g_lastWorkpieceLock;
std::filesystem::path g_lastWorkpiece;

std::filesystem::path LastWorkpiece()
{
    std::lock_guard lock(g_lastWorkpieceLock);
    return g_lastWorkpiece;
}

void SetLastWorkpiece(const std::filesystem::path& path)
{
    std::lock_guard lock(g_lastWorkpieceLock);
    g_lastWorkpiece = path;
}

}  // namespace

// The file dialogs belong to the view; without one there is nobody to ask. The user is asked and
// told of failures while the model is not locked: a view paints from it meanwhile.
std::filesystem::path CLatheSimulator::AskWorkpieceFile(bool save) const
{
    ISimView* view = m_view.load();
    return view ? view->AskWorkpieceFile(save, LastWorkpiece()) : std::filesystem::path();
}

void CLatheSimulator::LoadSolid()
{
    const std::filesystem::path path = AskWorkpieceFile(false);
    if (path.empty())
        return;
    SetLastWorkpiece(path);
    WaitIdle();
    Contour read(32, 32);
    if (!m_shapes.ReadStock(path, read))
        return;
    {
        std::lock_guard model(modelMutex);
        std::lock_guard lock(m_stateLock);  // a DXF stock empties the tool path
        m_shapes.AdoptStock(read, IsDxfPath(path));
        m_shapes.FitStock();
    }
    Refresh();
}

void CLatheSimulator::SaveSolid()
{
    const std::filesystem::path path = AskWorkpieceFile(true);
    if (path.empty())
        return;
    WaitIdle();
    Contour saved(32, 32);
    {
        std::lock_guard model(modelMutex);
        saved = stock;
    }
    if (SaveStockFile(path, saved))
        SetLastWorkpiece(path);
}

// ---- positions ----

void CLatheSimulator::GetToolPosition(double quad[4]) const
{
    std::lock_guard lock(m_stateLock);
    std::memcpy(quad, m_position, sizeof m_position);
}

void CLatheSimulator::GetZeroPoint(double quad[4]) const
{
    std::lock_guard lock(m_stateLock);
    std::memcpy(quad, m_zero, sizeof m_zero);
}

void CLatheSimulator::SetZeroPoint(const double quad[4], bool redraw)
{
    {
        std::lock_guard lock(m_stateLock);
        for (int axis = 0; axis < 4; ++axis) {
            m_position[axis] += m_zero[axis] - quad[axis];
            m_zero[axis] = quad[axis];
        }
    }
    if (ISimView* view = m_view.load()) {
        view->SetZeroCross(quad[CMD_PARAMS::X], quad[CMD_PARAMS::Z], redraw);
        if (redraw)
            view->BlitBackBuffer();
    }
}

void CLatheSimulator::MoveToolTo(const double quad[4], bool redraw)
{
    {
        std::lock_guard lock(m_stateLock);
        m_position[CMD_PARAMS::X] = quad[CMD_PARAMS::X] - m_zero[CMD_PARAMS::X];
        m_position[CMD_PARAMS::Z] = quad[CMD_PARAMS::Z] - m_zero[CMD_PARAMS::Z];
        m_target[CMD_PARAMS::X] = m_position[CMD_PARAMS::X];
        m_target[CMD_PARAMS::Z] = m_position[CMD_PARAMS::Z];
    }
    PlaceTool(false);
    if (ISimView* view = m_view.load()) {
        if (!view->FitFlag())
            view->EnsureVisible(quad[CMD_PARAMS::X], quad[CMD_PARAMS::Z]);
        if (redraw)
            view->Refresh();
    }
}

std::string CLatheSimulator::NoSettingsFileText(const std::string& stockFile) const
{
    std::string cut;
    if (!stockFile.empty()) {
        cut = FormatMessage(kMsgStockOfFile, stockFile);
    } else {
        const StockParams& bar = m_shapes.params;
        cut = FormatMessage(kMsgStockBar, {numtext::FormatGeneral(bar.D), numtext::FormatGeneral(bar.L)});
        if (bar.D1 > 0.0)
            cut += FormatMessage(kMsgStockBore, numtext::FormatGeneral(bar.D1));
    }
    if (missingSettingsSource.empty())
        return FormatMessage(kMsgNoSettingsFile, {missingSettingsFile, cut});
    return FormatMessage(kMsgNoSettingsFileInherited, {missingSettingsFile, missingSettingsSource, cut});
}

void CLatheSimulator::NewStock(double d, double d1, double l, double w)
{
    std::lock_guard model(modelMutex);
    std::lock_guard lock(m_stateLock);  // the tool path is emptied with the new stock
    m_shapes.NewStock(d, d1, l, w);
}

// ---- settings ----

void CLatheSimulator::SelectSettings(const char* name)
{
    if (!name)
        return;
    if (!m_settingsName.empty())
        StoreSettings();
    m_settingsName = name;
    LoadSettings();
}

void CLatheSimulator::LoadSettings()
{
    if (!m_selectConfig)
        return;
    CSimConfig* config = m_selectConfig(m_settingsName.empty() ? nullptr : m_settingsName.c_str());
    if (!config)
        return;
    m_loadedConfig = config;
    LoadViewSettings(*config);
    {
        std::lock_guard model(modelMutex);
        BuildTailstock(tailstock, tailstockShown, stock, m_shapes.frame);
    }
    Refresh();
}

int CLatheSimulator::StoreSettings()
{
    if (!m_selectConfig)
        return 0;
    CSimConfig* config = m_selectConfig(m_settingsName.empty() ? nullptr : m_settingsName.c_str());
    if (!config || config != m_loadedConfig)
        return 0;
    StoreViewSettings(*config);
    return 1;
}

void CLatheSimulator::StoreViewSettings(CSimConfig& config)
{
    if (ISimView* view = m_view.load())
        view->StoreViewSettings(config);
    LatheMachineSettings& machine = MachineSettings();
    machine.AutoChangeTool = m_autoChangeTool ? 1 : 0;
    config.InitSolid = initSolid ? 1 : 0;
    config.SolidName = solidFile;
    config.FollowTool = followTool ? 1 : 0;
    config.Visible = tailstockShown ? 1 : 0;
    std::lock_guard model(modelMutex);
    std::lock_guard lock(m_stateLock);
    config.SimStep = m_speedFactor;
    config.Solid = {m_shapes.params.D, m_shapes.params.D1, m_shapes.params.L, m_shapes.params.W};
    config.CheckColision = collisionCheckDefault ? 1 : 0;
    config.X = m_position[CMD_PARAMS::X] + m_toolPointShift.y;  // where the tool's point stands
    config.Z = m_position[CMD_PARAMS::Z] + m_toolPointShift.x;
    config.ZeroX = m_zero[CMD_PARAMS::X];
    config.ZeroZ = m_zero[CMD_PARAMS::Z];
    config.ActiveTool = toolNumber;
    config.Spindle.Type = chuck.Type;
    config.Spindle.L1 = chuck.L1;
    config.Spindle.L2 = chuck.L2;
    config.Spindle.S1 = chuck.S1;
    config.Spindle.S2 = chuck.S2;
    config.Spindle.D = chuck.D;
    config.Spindle.Outline = chuck.outline;
    config.Spindle.Jaws = chuck.jaws;
    config.Spindle.JawFlag = chuck.jawFlag;
    config.StartPosX = startPositionX;
    config.StartPosZ = startPositionZ;
    config.UseStartPos = useStartPosition ? 1 : 0;
    if (config.NewStock == 0)
        config.StockContour = stock;
    config.BlankContour = blank;
    config.TurnMoves = m_toolPath;
    config.Valid = 1;
    config.HasSimState = 1;
    machine.ShowFuncInfo = m_showFunctionInfo ? 1 : 0;
}

void CLatheSimulator::LoadViewSettings(const CSimConfig& config)
{
    if (ISimView* view = m_view.load())
        view->LoadViewSettings(config);
    const LatheMachineSettings& machine = MachineSettings();
    m_autoChangeTool = machine.AutoChangeTool != 0;
    m_refX = machine.RefX;
    m_refZ = machine.RefZ;
    m_shapes.frame = {machine.WorkDiameter, machine.MAXZ, machine.HorseL, machine.HorseAlfa, machine.HorseD};
    initSolid = config.InitSolid != 0;
    solidFile = config.SolidName;
    missingSettingsFile = config.MissingSettingsFile;
    missingSettingsSource = config.MissingSettingsSource;
    followTool = config.FollowTool != 0;
    tailstockShown = config.Visible != 0;
    m_shapes.params = {config.Solid.D, config.Solid.D1, config.Solid.L, config.Solid.W};
    collisionCheckDefault = config.CheckColision != 0;
    collisionCheck = collisionCheckDefault;
    toolNumber = config.ActiveTool;
    m_toolTable.clear();
    for (const SIMPLE_TOOL_TYPE& tool : config.Tools)
        m_toolTable.push_back({ToolName(tool), tool.Kind, tool.Diameter, tool.R});
    {
        std::lock_guard model(modelMutex);
        std::lock_guard lock(m_stateLock);
        m_speedFactor = config.SimStep;
        // The tool in the spindle is the table's, with its nose, until a tool change says more.
        const ToolShapeRef* tool = ToolOfNumber(toolNumber, m_toolTable);
        m_noseRadius = tool && tool->radius > 0.0 ? tool->radius : 0.0;
        m_position[CMD_PARAMS::X] = config.X;
        m_position[CMD_PARAMS::Z] = config.Z;
        m_zero[CMD_PARAMS::X] = config.ZeroX;
        m_zero[CMD_PARAMS::Z] = config.ZeroZ;
        std::memcpy(m_target, m_position, sizeof m_target);
        chuck.Type = config.Spindle.Type;
        chuck.L1 = config.Spindle.L1;
        chuck.L2 = config.Spindle.L2;
        chuck.S1 = config.Spindle.S1;
        chuck.S2 = config.Spindle.S2;
        chuck.D = config.Spindle.D;
        chuck.outline = config.Spindle.Outline;
        chuck.jaws = config.Spindle.Jaws;
        chuck.jawFlag = config.Spindle.JawFlag;
        if (config.NewStock == 0 && !config.StockContour.IsEmpty()) {
            ReplaceStock(config.StockContour);
            m_shapes.FitStock();
            m_toolPath = config.TurnMoves;
            m_pathAdded += static_cast<uint64_t>(m_toolPath.GetItemsInContainer());
            blank = config.BlankContour;
            m_roughness = config.Roughness;
        } else {
            m_shapes.NewStock(config.Solid.D, config.Solid.D1, config.Solid.L, config.Solid.W);
            const_cast<CSimConfig&>(config).NewStock = 0;  // the stock has been made from the dimensions
            m_roughness.Flush(RoughnessList::FlushKeepBlock);
            blank = stock;
        }
    }
    startPositionX = config.StartPosX;
    startPositionZ = config.StartPosZ;
    useStartPosition = config.UseStartPos != 0;
    m_showFunctionInfo = machine.ShowFuncInfo != 0;
    PlaceTool(false);
    if (ISimView* view = m_view.load()) {
        view->Notify(SimNotice::SpeedFactor);
        view->Notify(SimNotice::Zoom);
        view->BlitBackBuffer();
    }
}

// ---- part-off ----

namespace {

double LowestZ(const Contour& contour)
{
    double lowest = 1000000.0;
    for (const E2& e : contour)
        lowest = std::min({lowest, e.start.x, e.end.x});
    return lowest;
}

}  // namespace

void CLatheSimulator::PartedOff()
{
    {
        // The piece that falls is the one away from the chuck, which holds the low Z end, whichever
        // of the two the clipping happened to walk around: a move cut in one step or in many parts
        // off the same piece.
        std::lock_guard model(modelMutex);
        if (LowestZ(partedOff) < LowestZ(stock)) {
            Contour clamped = partedOff;
            partedOff = stock;
            ReplaceStock(std::move(clamped));
        }
    }
    ISimView* view = m_view.load();
    if (view) {
        view->BlitBackBuffer();
        view->SetOverlayContour(&partedOff);
    }
    // The question carries where the tool goes next, out of the way above the stock's diameter at
    // its Z (X as a diameter, as the operator reads it), and whether the part is turned over; the
    // user may change both.
    double position[4];
    GetToolPosition(position);
    double tool[kPartOffToolValues] = {2.0 * (m_shapes.params.D + 10.0), position[CMD_PARAMS::Z]};
    bool turnOver = false;
    platform::PromptRequest request;
    request.text = kPartOffQuestion;
    request.caption = kPartOffCaption;
    request.type = platform::box::YesNoCancel | platform::box::IconQuestion;
    request.defaultAnswer = platform::answer::Yes;
    request.checkText = kPartOffTurnOver;
    request.checkState = &turnOver;
    request.numbers = tool;
    const int answer = platform::Prompt(request);
    if (answer == platform::answer::Yes || answer == platform::answer::No) {
        double zero[4];
        GetZeroPoint(zero);
        const double at[4] = {zero[CMD_PARAMS::X] + tool[0] / 2.0, 0.0, zero[CMD_PARAMS::Z] + tool[1], 0.0};
        MoveToolTo(at, true);
        m_partOffPlacedTool = true;
        std::lock_guard model(modelMutex);
        const double minZ = LowestZ(partedOff);
        TrimBlankAtPartOff(blank, minZ, answer == platform::answer::Yes);
        if (answer == platform::answer::Yes) {
            if (view)
                view->SetOverlayContour(nullptr);
            for (E2& e : partedOff) {
                e.start.x -= minZ;
                e.end.x -= minZ;
                if (!(e.IsLine() && e.origin == ORIGIN_PLAIN))
                    e.data[0] -= minZ;
                if (e.IsLine() && e.origin == ORIGIN_THREAD)
                    e.data[2] -= minZ;
            }
            const int n = partedOff.GetItemsInContainer();
            if (n > 0 && partedOff[0].start != partedOff[n - 1].end) {
                const Point2 from = partedOff[n - 1].end, to = partedOff[0].start;
                partedOff.InsertAt(0, E2(from.x, from.y, to.x, to.y));
            }
            ReplaceStock(partedOff);
        }
        if (turnOver) {
            Contour turned = stock;
            TurnEndForEnd(turned);
            ReplaceStock(std::move(turned));
        }
        // The chuck now holds another piece, or the other end: it closes on that, and the collision
        // test meets its jaws where they are.
        if (answer == platform::answer::Yes || turnOver)
            m_shapes.FitStock();
        partedOff.Flush(Contour::FlushKeepBlock);
    }
    if (view)
        view->SetOverlayContour(nullptr);
}

}  // namespace sim
