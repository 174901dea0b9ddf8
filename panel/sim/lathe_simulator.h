// CLatheSimulator: the simulated lathe. One object is the turning model and a machine driver: the
// panel worker drives it through CVirtualDriver as it drives a real machine, the simulator keeps the
// machine state (position, zero offsets, feed, spindle, tool), checks each move, records it in the
// tool path and hands it through a one-command mailbox to its own simulation thread, which cuts the
// workpiece step by step. A drawing window attaches itself as the view; without one (tests, the
// headless runner) nothing is drawn. Questions to the user go through the platform's prompt seam.
#pragma once

#include <atomic>
#include <optional>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "include/CVirtualDriver.h"
#include "panel/worker/driver_idle.h"
#include "include/cmd_params.h"
#include "include/xexec.h"
#include "panel/sim/toolpath.h"
#include "panel/sim/turn_calculator.h"
#include "panel/sim/workpiece.h"
#include "platform/sync.h"

class CSimConfig;
class CVirtualScriptApp;

namespace sim {

// Notices of the simulator to its view (the codes the view's window message carries).
enum class SimNotice : int { CursorPoint = 3, Zoom = 4, SpeedFactor = 5, ToolPoint = 6 };

// What the simulator asks of the window that shows it. The drawing hooks are called on the
// simulation thread (and on the worker's thread for tool changes and reference runs): a view must
// hand the drawing to its own thread and never block in them.
class ISimView {
public:
    virtual ~ISimView() = default;
    virtual void BlitBackBuffer() = 0;
    virtual void DrawTools() = 0;
    virtual void EraseTools() = 0;
    virtual void RedrawScene() = 0;
    virtual void Refresh() = 0;  // render the model anew and present it
    // The zero point marker moved to physical (x, z).
    virtual void SetZeroCross(double x, double z, bool animate) = 0;
    // Scrolls so that physical (x, z) is visible (and updates the scroll bars); true when it moved.
    virtual bool EnsureVisible(double x, double z) = 0;
    // The view was zoomed to fit and keeps the whole machine in sight.
    virtual bool FitFlag() const = 0;
    virtual bool ShowPath() const = 0;
    // A parted-off piece shown over the picture while the user decides (null: none).
    virtual void SetOverlayContour(const Contour* contour) = 0;
    // Asks the user for a workpiece file: one to read, or (save) the name to write the stock to,
    // offering `initial`; empty when the user cancels. Called on the thread of a driver operation;
    // a view without dialogs asks nobody.
    virtual std::filesystem::path AskWorkpieceFile(bool /*save*/, const std::filesystem::path& /*initial*/)
    {
        return {};
    }
    virtual void Notify(SimNotice notice) = 0;
    // The view's own part of the settings exchange.
    virtual void StoreViewSettings(CSimConfig& config) = 0;
    virtual void LoadViewSettings(const CSimConfig& config) = 0;
};

// Time of the pacing: the millisecond clock and the pause between steps, in which a stop request
// is noticed. Tests inject a clock that advances by the pause.
class SimClock {
public:
    virtual ~SimClock() = default;
    virtual uint32_t NowMs() = 0;
    // Waits up to ms for the abort event; true when it was set (and consumed).
    virtual bool WaitAbort(platform::Event& abort, int ms) = 0;
};

// Message ids and texts of the simulator's errors.
struct SimMessage {
    int id;
    const char* text;
};
inline constexpr SimMessage kMsgNoFeed{4519, "Nebyla definována rychlost posuvu F"};
inline constexpr SimMessage kMsgToolHitsStock{5501, "Náraz nožem do obrobku"};
inline constexpr SimMessage kMsgToolHitsChuck{5502, "Náraz nožem do upínače obrobků"};
inline constexpr SimMessage kMsgToolHitsCentre{5503, "Náraz nožem do hrotu"};
inline constexpr SimMessage kMsgInconsistent{5504, "Interní chyba při výpočtu obrobku\n(nekonzistentní data)"};
inline constexpr SimMessage kMsgSpindleStands{5507, "Nelze obrábět - vřeteno se neotáčí"};
inline constexpr SimMessage kMsgBadThreader{
    5520, "Simulace závitování je dovolena jen nožem se dvěma řeznými hranami, ktere musí na sebe navazovat"};
inline constexpr SimMessage kMsgArcOnAxis{5525, "Při vrtání nelze použít kruhovou interpolaci."};
inline constexpr SimMessage kMsgNotRunning{5530, "Simulace neběží, pohyb nelze provést."};
inline constexpr const char* kSimErrorCaption = "Chyba při simulaci CNC programu";
inline constexpr const char* kSimErrorCheck = "Při pokračování &dočasně vypnout test kolizí";
inline constexpr const char* kPartOffCaption = "Došlo k upíchnutí obrobku";
inline constexpr const char* kPartOffQuestion =
    "Došlo k upíchnutí obrobku.\n\nAno: pokračovat s upíchnutou částí\nNe: ponechat původní část";
inline constexpr const char* kPartOffTurnOver = "Pře&d upnutím otočit";
// Told on the output pane: a run's new stock would have held the tool, and a run begins with the
// tool in the material.
inline constexpr const char* kMsgToolMovedOutOfStock =
    "Nástroj by stál uvnitř nového obrobku, začíná proto ve startovní poloze.";
inline constexpr const char* kMsgToolStartsInStock = "Nástroj stojí na začátku programu uvnitř obrobku.";
// A nose radius the tip of the tool's drawing cannot hold (its edges end before the nose would meet
// them): tool number, shape name, drawing, and the radius in mm as %g writes it (a D of 7.6 comes
// as the float 3.7999999523 and reads 3.8, as given). Told once per tool change, the tool then
// cutting with its sharp tip; a compensated contour cannot be simulated with it.
inline constexpr std::string_view kMsgNoseUnfit =
    "Nástroj T%s (%s): špička výkresu %s nepojme poloměr %s mm, nástroj se simuluje ostrý.";
inline constexpr std::string_view kMsgNoseUnfitContour =
    "Nástroj T%s (%s): špička výkresu %s nepojme poloměr %s mm, dráhu s korekcí G41/G42 s ním nelze simulovat.";
inline constexpr int kMsgNoseUnfitContourId = 5531;
inline constexpr const char* kBuiltInTool = "vestavěného nástroje";
// Told on the output pane at the start of a run whose program has no settings file: it runs on the
// built-in defaults, or on the settings of the program named, and on which stock.
inline constexpr std::string_view kMsgNoSettingsFile =
    "Soubor nastavení %s nebyl nalezen, simulace běží s výchozím nastavením, %s.";
inline constexpr std::string_view kMsgNoSettingsFileInherited =
    "Soubor nastavení %s nebyl nalezen, simulace běží s nastavením převzatým z programu %s, %s.";
inline constexpr std::string_view kMsgStockBar = "polotovar Ø%s × %s mm";
inline constexpr std::string_view kMsgStockBore = " s vnitřním Ø%s mm";
inline constexpr std::string_view kMsgStockOfFile = "obrobek ze souboru %s";
// The part-off question's numbers: the tool's X (a diameter) and Z, in program coordinates.
inline constexpr int kPartOffToolValues = 2;

class CLatheSimulator : public CTurnCalculator, public CVirtualDriver, public CDriverIdleSignal {
public:
    static constexpr double kMaxFeed = 5000.0;          // feeds at or above it are rapid moves
    static constexpr double kFastSpeedFactor = 1000.0;  // a speed factor from here on means fast mode
    static constexpr int kInitFastMode = 20;            // Init mode of a run without pacing
    static constexpr int kPaceMs = 5;                   // pause between paced steps
    // A paced line that follows the one before within this time (its last pause and the move's
    // hand-over) takes the time since that one's last step, as a machine goes from block to block
    // without stopping: its first step moves, instead of a step of no time and a pause.
    static constexpr uint32_t kPacedCarryMs = 2 * kPaceMs;
    // The slowest speed factor: a paced step of kPaceMs then still advances a whole simulated
    // millisecond (rounded), where a slower factor rounds every step to none and a move never ends.
    static constexpr double kMinSpeedFactor = 0.1;
    // A cutting step shorter than this waits for the next one: steps of a few nanometres give the
    // clipping nothing but rounding to work with.
    static constexpr double kMinCutStepMm = 0.001;
    // An arc in fast mode takes at most this many steps, however slow its feed.
    static constexpr int kMaxFastArcSteps = 100;

    // Command kinds of the mailbox.
    enum Command : int {
        kLinear = 1,
        kRapid = 2,
        kLinearFast = 3,
        kThread = 4,
        kCircular = 5,
        kCircularFast = 6,
    };

    CLatheSimulator();
    ~CLatheSimulator() override;  // stops and joins the thread first

    // The simulation thread: started by the owner after construction (the window's creation),
    // stopped before the object goes. Stop is idempotent.
    bool StartThread();
    void StopThread();
    bool ThreadRunning() const { return m_running.load(); }

    // Set-up by the owner (before the thread runs, or while it is idle).
    void AttachView(ISimView* view) { m_view.store(view); }
    ISimView* View() const { return m_view.load(); }
    void SetClock(SimClock* clock);  // null: the platform's clock
    void SetHost(CVirtualScriptApp* host) { m_host.store(host); }
    // How the settings of a name are found (the panel document's table); null name: the current
    // ones. Finding them changes no selection. Without it LoadSettings and StoreSettings do nothing.
    void SetSettingsSource(std::function<CSimConfig*(const char* name)> select) { m_selectConfig = std::move(select); }
    CWorkpieceShapes& Shapes() { return m_shapes; }
    const CWorkpieceShapes& Shapes() const { return m_shapes; }
    // The reference point, where a reference run puts the tool (physical coordinates).
    double RefX() const { return m_refX; }
    double RefZ() const { return m_refZ; }

    // ---- CVirtualDriver ----
    int Init(double* P, int count, int mode, const char* program) override;
    int EndProgram() override;
    int MFunction(CMD_PARAMS* block, int flag) override;
    int LinearMove(CMD_PARAMS* block) override;
    void HandMove(CMD_PARAMS* block) override;
    int ThreadMove(CMD_PARAMS* block) override;
    int CircularMove(CMD_PARAMS* block) override;
    int SetPosition(CMD_PARAMS* block) override;
    void SetSpindleSpeed(double rpm) override;
    void SetTimeout(int) override {}
    int ClearError() override { return 0; }
    int Stop() override;
    void StopMotion() override;
    int CentralStop() override { return Stop(); }
    int SetMotionMode(int mode) override;
    void FeedPerRevolution() override;
    void ConstantCuttingSpeed() override;
    void NormalFeed() override;
    void SetFeedOverride(double factor) override;
    void SetSpeedOverride(double) override {}
    void SetHandWheel(int, double) override {}
    void ReservedDoubleA(double) override {}
    void ReservedDoubleB(double) override {}
    int SetReference(int axis, CMD_PARAMS* block) override;
    int SearchReference(const char*, const char*, int) override { return 0; }
    void ReservedWordA(int) override {}
    void ReservedWordB(int) override {}
    void ReservedWordC(int) override {}
    int GetPos(CMD_PARAMS* block, int wait) override;
    double GetTurnSpeed() override;
    int* GetBreaks(int* out, int word, int wait, int word2) override;
    int* ReservedJogPoll(int* out, int word, int word2) override;
    int* ReservedPairQuery(int* a, int* b) override;
    int GetTimeout() override { return 0; }
    int GetUserKey() override { return 0; }
    int WaitUserKey() override { return 0; }
    int GetKeyState() override { return 0; }
    int WaitKeyState() override { return 0; }
    double GetFeedOverride() override;
    double GetSpeedOverride() override { return 1.0; }
    int IsBusy() override;
    platform::Event& IdleEvent() override { return m_idleEvent; }
    int GetCurrentCommand() override { return 1; }
    int RemapArrowKeys() override { return 1; }
    int SpindleRunUpFlag() override { return 0; }
    int GetTool() override { return toolNumber; }
    int GetToolCount() override { return 99; }
    int HasToolChanger() override { return 1; }
    int CanRunCNC() override { return 1; }
    void SetSimSpeed(int fast) override;
    int GetLookAhead() override { return 0; }
    int AllowsAllPanels() override { return 0; }
    int NeedsReference() override { return 2; }
    int G98TargetsFromReference() override { return 0; }
    int IsAxisReferenced(int) override { return 1; }
    int GetAxisFault(int, int) override { return 0; }
    void ResetFault(int) override {}
    int SetGetPosInterval(int) override { return 0; }
    int Start(int) override { return 1; }
    int WaitStarted(int) override { return 1; }
    int SetWorkMode(int) override { return 1; }
    void ResetSimulation() override { LoadSettings(); }
    void RefreshSimulation() override { StoreSettings(); }
    // Ask the view for a workpiece file and read it into the stock (fitting the chuck), or write
    // the stock into one.
    void LoadSolid() override;
    void SaveSolid() override;
    int NeedsToolOffset() override { return 0; }
    int QueuesMFunctions() override { return 0; }
    int ShowFunctionInfo() override { return m_showFunctionInfo ? 1 : 0; }
    void SetCornerParams(double, double, double) override {}
    int GetBufferLoad() override { return -1; }

    // ---- settings ----
    // Applies the named settings (null: the current ones) to the simulator and its view.
    void LoadSettings();
    // Stores the simulator's and the view's state into them; 1, or 0 when there are none or they
    // are not the settings the simulator last loaded (its state, a default bar perhaps, belongs to
    // no other settings).
    int StoreSettings();
    // Switches to the settings of another name: stores into the old ones first.
    void SelectSettings(const char* name);
    void StoreViewSettings(CSimConfig& config);
    void LoadViewSettings(const CSimConfig& config);
    const std::string& SettingsName() const { return m_settingsName; }

    // ---- positions (program coordinates; physical = position + zero offset) ----
    void GetToolPosition(double quad[4]) const;
    void GetZeroPoint(double quad[4]) const;
    // The point becomes the workpiece zero; the tool keeps its physical place.
    void SetZeroPoint(const double quad[4], bool redraw);
    // Puts the tool at physical point quad (X, 0, Z, 0).
    void MoveToolTo(const double quad[4], bool redraw);
    void NewStock(double d, double d1, double l, double w);

    // Speed factor: simulated milliseconds per real millisecond (read never below 0.1).
    double SpeedFactor() const;
    void SetSpeedFactor(double factor);
    bool FastMode() const { return fastMode.load(); }

    // A copy of the tool path (for views and tests).
    ToolPath ToolPathCopy() const;
    // The same copy into a block the caller keeps between copies (given room to grow when short).
    // With `added` (the count of entries ever added to the path when the block's content was
    // copied, or kPathAddedUnknown), a block whose entries are still the path's first ones gets only
    // the entries added since; on return `added` holds the count of this copy. The path's changes
    // other than an entry added only empty it (an assignment counts its entries as added), so a
    // path of n entries that gained exactly n - m since a copy of m entries still begins with those
    // m. Counts of two simulators lie 2^40 apart, so they never match by chance.
    void ToolPathCopy(ToolPath& into, uint64_t* added = nullptr) const;
    double FeedInForce() const;

    // Initial collision check, restored at every Init.
    bool collisionCheckDefault = true;
    bool followTool = true;
    bool initSolid = true;
    std::string solidFile;
    std::string missingSettingsFile;  // told at the start of every run (see CSimConfig)
    std::string missingSettingsSource;
    bool useStartPosition = false;
    double startPositionX = 0.0;
    double startPositionZ = 0.0;

    // ---- errors (also used by the intake and the cutting steps) ----
    // Throws the error of a message at a source place.
    // flag: the error's flag (xexec::kShownFlag once the user has seen it in the error dialog).
    [[noreturn]] void RaiseSimError(int line, int fileIndex, const SimMessage& message, uint8_t flag = 0);
    // Asks the user whether to go on after a collision; throws when the user ends the run.
    void ReportSimError(int line, int fileIndex, const SimMessage& message);
    void ReportCutError(int code, const CMD_PARAMS& record);
    // A feed move needs a feed above 0: none given, 0 or less is 4519.
    void CheckFeed(const CMD_PARAMS& record);
    void CheckSpindle(const CMD_PARAMS& record);

    // ---- the turning model's drawing hooks, forwarded to the view ----
    void PartedOff() override;
    // The part-off question put the tool aside since the last call: the running move ends there.
    bool TakePartOffPlacement() { return m_partOffPlacedTool.exchange(false); }
    void BlitBackBuffer() override;
    void DrawTools() override;
    void EraseTools() override;
    void RedrawScene() override;
    void Refresh() override;

    // Waits until the command in the mailbox has finished or the thread stopped; wakes as the
    // thread clears the busy flag.
    void WaitIdle();

    // Collision test of a move (line or arc in program coordinates) against tailstock and chuck.
    int SweepCollision(const E2& move, const Contour& tool) const;

private:
    // What a run of a program without its settings file runs on: the settings file looked for, the
    // defaults or the program whose settings were taken over, and the stock (read from stockFile,
    // else the bar of the settings).
    std::string NoSettingsFileText(const std::string& stockFile) const;
    // The working copy of a move: completed from the position, the pending error thrown first.
    CMD_PARAMS TakeMove(const CMD_PARAMS& block);
    void FillMissing(CMD_PARAMS& record) const;
    // Feed, feed mode and target of a move (state lock held by the caller).
    void SetFeedLocked(const CMD_PARAMS& record);
    void AddToolPathLocked(int kind, double x, double z, double feed, double centreX = INVALID_VALUE,
                           double centreZ = INVALID_VALUE);
    void IntakeLinear(const CMD_PARAMS& block);
    void IntakeThread(const CMD_PARAMS& block);
    void IntakeCircular(const CMD_PARAMS& block);
    void ToolChange(const CMD_PARAMS& block);
    // Loads the tool's contours, the tip rounded to the nose radius, and stands them at the
    // position: with the tool's point there, or with its nose centre there when the position is
    // a point of a compensated contour's path.
    void PlaceTool(bool atNoseCentre);
    static double ChangeRecordRadius(const CMD_PARAMS& block);
    // The tool in the spindle, its nose radius and its drawing, filled into the pattern.
    std::string NoseUnfitText(std::string_view pattern) const;
    // Tells once since the tool's change that its tip cannot hold its nose.
    void TellNoseUnfit(int line, int fileIndex);
    // The tool's point on the machine (Z, X): the position plus the zero point and the shift of
    // the tool's point from the position, read under the state lock (or with it held).
    Point2 MachineToolPoint() const;
    Point2 MachineToolPointLocked() const;
    // Where the tool's point stands off the target of the move in hand (state lock held).
    Point2 TargetToolPointShiftLocked() const { return m_targetAtNoseCentre ? m_noseToToolPoint : Point2(); }
    // How far the tool's point travels over the move in hand (a line from the origin): the move,
    // and the change of where the tool's point stands from the position.
    E2 ToolTravel(const CMD_PARAMS& record) const;
    // Ends the move in hand at its target: the position is the target, and the tool's point stands
    // off it as the target's kind says (takes the state lock).
    void ArriveAtTarget();
    void FollowTool();
    // The tool stands in the stock's material (physical position and cutter).
    bool ToolInStock() const;
    // A line on the host's output pane (run messages), placed at a source line when one is given.
    void TellOutput(int line, int fileIndex, const char* text) const;

    void PendingErrorTest();
    // Throws xbreak when a stop was requested; in normal mode waits the pacing pause for it.
    void AbortTest();
    // The workpiece file the view's dialog names (empty: no view, or the user cancelled).
    std::filesystem::path AskWorkpieceFile(bool save) const;
    void PostCommand(int kind, const CMD_PARAMS& record);
    void ThreadBody();
    void RunCommand(int kind, const CMD_PARAMS& record);
    void RunLinearMove(const CMD_PARAMS& record);
    void RunRapidMove();
    void RunLinearMoveFast(const CMD_PARAMS& record);
    void RunCircularMove(const CMD_PARAMS& record);
    void RunThreadCommand(const CMD_PARAMS& record);
    // The paced straight move from the position to the target at f mm/s, cutting or not.
    void PacedLine(const CMD_PARAMS& record, double mmPerSecond, bool cutting);
    double EffectiveFeed() const;  // mm/min, the spindle taken in for feed per revolution

    std::atomic<ISimView*> m_view{nullptr};
    std::atomic<CVirtualScriptApp*> m_host{nullptr};
    SimClock* m_clock;
    std::function<CSimConfig*(const char* name)> m_selectConfig;
    CWorkpieceShapes m_shapes;
    std::vector<ToolShapeRef> m_toolTable;
    std::string m_settingsName;
    const CSimConfig* m_loadedConfig = nullptr;  // the settings last loaded; compared, never read
    bool m_showFunctionInfo = false;
    bool m_autoChangeTool = true;
    double m_refX = 80.0;
    double m_refZ = 0.0;

    platform::Event m_abort{platform::EventReset::Auto};
    // The clock's reading at the last step of the paced line that ended last (simulation thread
    // only): a line that follows within kPacedCarryMs goes on from it.
    std::optional<uint32_t> m_pacedLineEndMs;
    // The pacing pauses taken and the microseconds they lasted, for the measuring scripts
    // (ZELVO_SIM_FRAMES); abort tests run on the worker's thread and on the simulation thread.
    std::atomic<long> m_pauses{0};
    std::atomic<long> m_pausedUs{0};

    // State shared by the worker's thread, the simulation thread and the views.
    mutable std::mutex m_stateLock;
    double m_position[4] = {0, 0, 0, 0};
    double m_target[4] = {0, 0, 0, 0};
    double m_zero[4] = {0, 0, 0, 0};  // zero offsets X, Y, Z, C
    // The tool in the spindle is one tool: its tip rounded to the nose radius (the change block's
    // R, or the tools table's), measured by its point. A move of a compensated contour puts its
    // nose centre on the position, any other move its point; a move from the one kind of point to
    // the other takes the tool straight between the two. So the tool's point stands off the
    // position (Z, X) by the nose centre's vector to it, or by nothing.
    double m_noseRadius = 0.0;
    Point2 m_noseToToolPoint;           // of the tool in the spindle; (0, 0) for a tool without a nose
    Point2 m_toolPointShift;            // the tool's point from the position
    bool m_targetAtNoseCentre = false;  // the target is a point of a compensated contour's path
    bool m_feedPerMinute = true;
    double m_feed = 0.0;
    double m_spindle = 0.0;
    double m_feedOverride = 1.0;
    double m_speedFactor = 1.0;
    ToolPath m_toolPath{64, 64};
    uint64_t m_pathAdded = 0;  // see ToolPathCopy; under m_stateLock like the path
    RoughnessList m_roughness{1, 1};

    // The mailbox, shared by the worker's thread (posting) and the simulation thread (taking).
    std::mutex m_commandLock;
    std::condition_variable m_idle;
    CMD_PARAMS m_mailbox;
    int m_commandKind = 0;
    bool m_busy = false;
    // Set with every clearing of the busy flag (the driver's IdleEvent).
    platform::Event m_idleEvent{platform::EventReset::Auto};
    xexec m_storedError = xexec::Cleared();
    bool m_pendingError = false;

    platform::Event m_stopEvent{platform::EventReset::Auto};
    platform::Event m_commandEvent{platform::EventReset::Auto};
    std::atomic<bool> m_running{false};
    platform::Thread m_thread;
    Contour m_scratch{32, 32};  // the simulation thread's copy of the stock before a step
    std::atomic<bool> m_partOffPlacedTool{false};
    // Set by Init: the run's first move tells whether the tool starts in the material.
    std::atomic<bool> m_checkFirstMove{false};
    // The tool in the spindle has a tip too small for its nose radius and is simulated sharp; the
    // user has been told so since its change (or the run's start).
    std::atomic<bool> m_noseUnfit{false};
    std::atomic<bool> m_noseUnfitTold{false};
};

// The element (a mirror image about the axis: radial coordinates negated, arcs turned).
E2 MirrorElement(const E2& e);
// Two elements cross (a touch within 0.01 of an end point is no crossing).
bool ElementsCross(const E2& a, const E2& b);
// 0, or 6 when the cutter is not exactly two joined edges.
int ThreadToolCheck(const Contour& cutter);

}  // namespace sim
