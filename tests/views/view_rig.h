// A panel view with a scripted worker, driver and host: the link records every call the view
// makes, so tests compare what reached the worker and the host.
#pragma once

#include <QApplication>
#include <QPalette>
#include <QThread>
#include <atomic>
#include <cstdlib>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "include/CVirtualPanel.h"
#include "include/cmd_params.h"
#include "include/simple_tool.h"
#include "panel/views/panel_worker_link.h"
#include "panel/views/zelvo_view.h"
#include "tests/worker/test_driver.h"
#include "tests/worker/test_worker.h"
#include "toolchain/base_script_app.h"

// Calls recorded as short texts ("PanelKey 1004", "RequestHandLine 1031 100").
class CallLog {
public:
    void Add(std::string call)
    {
        // The lock covers the vector, since a call may be logged on one thread while a test takes
        // the list on another.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_calls.push_back(std::move(call));
    }
    // Hands over the list and leaves it empty, so each comparison covers just the calls since the
    // previous Take. A test also calls it to drop calls it does not want to compare.
    std::vector<std::string> Take()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return std::exchange(m_calls, {});
    }

private:
    std::mutex m_mutex;
    std::vector<std::string> m_calls;
};

// std::to_string writes six decimals; the trailing zeros go, then a bare point. 0.25 becomes
// "0.250000" and then "0.25"; 200 becomes "200.000000", "200." and "200". The point stops the
// erase, so zeros of the whole part stay.
inline std::string Num(double value)
{
    std::string text = std::to_string(value);
    text.erase(text.find_last_not_of('0') + 1);
    if (text.back() == '.')
        text.pop_back();
    return text;
}

// A light and a dark look as the program's looks make them: window and button faces, and the text
// on them.
inline QPalette LookOf(QRgb window, QRgb text)
{
    QPalette palette;
    // The setter without a colour group fills the active, inactive and disabled groups alike.
    // QColor ignores the alpha byte of a QRgb, so plain 0xF0F0F0 comes out opaque.
    for (QPalette::ColorRole role : {QPalette::Window, QPalette::Button})
        palette.setColor(role, QColor(window));
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::ButtonText, QPalette::Text})
        palette.setColor(role, QColor(text));
    return palette;
}
inline const QPalette kLightLook = LookOf(0xF0F0F0, 0x000000);
inline const QPalette kDarkLook = LookOf(0x3C3C3C, 0xFFFFFF);

// Text reads against a background when their lightness lies this far apart.
inline bool Readable(const QColor& text, const QColor& background)
{
    // Lightness runs from 0 to 255. The light look gives |0 - 240| = 240 and the dark look |255 -
    // 60| = 195; white text on the light window gives 15 and fails.
    return std::abs(text.lightness() - background.lightness()) >= 100;
}

class FakeHost : public CBaseScriptApp {
public:
    explicit FakeHost(CallLog& log) : CBaseScriptApp(std::string("/nonexistent/Zelvo.INI")), m_log(log) {}
    std::atomic<bool> manual{true};
    int fileIndex = 3;

    bool IsManualMode() override { return manual.load(); }
    void PanelModeKey(int key) override { m_log.Add("host mode " + std::to_string(key)); }
    void PanelActionKey(int key) override { m_log.Add("host action " + std::to_string(key)); }
    int SetProgress(int percent) override
    {
        m_log.Add("progress " + std::to_string(percent));
        return 0;
    }
    // One index answers for each path. Setting fileIndex to 0 makes the host treat a program as
    // unknown.
    int FileToIndex(std::string_view) override { return fileIndex; }
    // INI values by "Section/Key"; others answer their default.
    std::map<std::string, int> ini;
    int GetIniInt(std::string_view section, std::string_view key, int defaultValue) override
    {
        const auto found = ini.find(std::string(section) + "/" + std::string(key));
        return found == ini.end() ? defaultValue : found->second;
    }

private:
    CallLog& m_log;
};

class FakeDriver : public StubDriver {
public:
    int spindleFault = 0;
    int axisFault = 0;
    int referenceMode = 0;
    int referenced = 1;
    int bufferLoad = -1;
    int restrictsSpindle = 0;

    std::set<int> faultyUnits;  // units with a fault of their own, cleared by ResetFault
    std::vector<int> resets;

    // A faulty unit comes first: with faultyUnits = {2}, sources -1 and 2 both answer 1, while
    // source 3 falls through to axisFault. Source 100 answers spindleFault, and -1 with an empty
    // set answers axisFault.
    int GetAxisFault(int source, int) override
    {
        if (source == -1 && !faultyUnits.empty())
            return 1;
        if (faultyUnits.count(source))
            return 1;
        return source == 100 ? spindleFault : axisFault;
    }
    void ResetFault(int source) override
    {
        resets.push_back(source);
        faultyUnits.erase(source);
    }
    int NeedsReference() override { return referenceMode; }
    int IsAxisReferenced(int) override { return referenced; }
    int GetBufferLoad() override { return bufferLoad; }
    int SpindleRunUpFlag() override { return restrictsSpindle; }
};

class FakeWorker : public TestWorker {
public:
    explicit FakeWorker(CallLog& log) : m_log(log) { position.Init(); }
    CMD_PARAMS position;
    std::atomic<int> busy{0};
    int absolute = 1;
    double factor1 = 1.0;
    std::atomic<int> userKey{0};
    std::atomic<int> getPosCalls{0};
    std::atomic<int> getPosOffGui{0};

    // Counts each read, and separately those made off the thread that owns the application object,
    // so a test can prove that worker calls were passed on to the interface thread. The copy of
    // position takes no lock: set it before other threads start reading.
    CMD_PARAMS* GetPos(CMD_PARAMS* out) override
    {
        ++getPosCalls;
        if (QThread::currentThread() != qApp->thread())
            ++getPosOffGui;
        *out = position;
        return out;
    }
    int IsBusy() override { return busy.load(); }
    double GetFactor1() override { return factor1; }
    // The feed factor is kept, so a later GetFactor1 returns what the view last sent; the speed
    // factor shows up just in the log.
    void SetFactors(double feed, double speed) override
    {
        factor1 = feed;
        m_log.Add("SetFactors " + Num(feed) + " " + Num(speed));
    }
    int constantSpeed = 0;
    int breaks = 0;
    SIMPLE_TOOL_TYPE tool = SIMPLE_TOOL_TYPE::Zero();
    // Either of the first two outputs may be null. The last two are left unwritten, so a caller
    // that reads them has to give them a value first.
    void GetModalState(int* abs, int* g96, int*, int*) override
    {
        if (abs)
            *abs = absolute;
        if (g96)
            *g96 = constantSpeed;
    }
    int* GetBreaks(int* out, int) override
    {
        *out = breaks;
        return out;
    }
    void GetMachineState(SIMPLE_TOOL_TYPE* out) override { *out = tool; }
    void SetMachineState(const SIMPLE_TOOL_TYPE* in) override
    {
        tool = *in;
        m_log.Add("SetMachineState");
    }
    void MFunction(CMD_PARAMS* command, int immediate) override
    {
        m_log.Add("M" + std::to_string(command->m_function) + " " + std::to_string(immediate));
    }
    std::atomic<int> userKeyReads{0};
    int GetUserKey(int) override
    {
        ++userKeyReads;
        return userKey.load();
    }

private:
    CallLog& m_log;
};

class FakeLink : public CPanelWorkerLink {
public:
    FakeLink(CallLog& log, FakeWorker& worker, FakeHost* host, FakeDriver* driver)
        : m_log(log), m_worker(worker), m_host(host), m_driver(driver)
    {}
    std::atomic<int> pending{0};
    int keyState = 0;
    int acceptsOverride = 1;
    int handWheel = 1;
    int touchScreen = 1;
    double wheelStep = 0.01;
    int acceptModeKeys = 1;

    CVirtualWorker* Worker() override { return &m_worker; }
    CVirtualScriptApp* Host() override { return m_host; }
    CVirtualDriver* Driver() override { return m_driver; }
    int IsRequestPending() override { return pending.load(); }
    int RequestHandLine(int code, double feed) override
    {
        return Log("RequestHandLine " + std::to_string(code) + " " + Num(feed));
    }
    int RequestNextTool() override { return Log("RequestNextTool"); }
    int RequestPreviousTool() override { return Log("RequestPreviousTool"); }
    int RequestSpindle(double rpm) override { return Log("RequestSpindle " + Num(rpm)); }
    int RequestFloodCoolant(int lampOn) override { return Log("RequestFloodCoolant " + std::to_string(lampOn)); }
    int RequestMistCoolant(int lampOn) override { return Log("RequestMistCoolant " + std::to_string(lampOn)); }
    // A letter of 0 repeats the character zero times, so the text ends after the space; 'X' gives
    // "SetHandWheel X".
    void SetHandWheel(int letter) override { Log("SetHandWheel " + std::string(letter ? 1 : 0, char(letter))); }
    void HandWheelStepUp() override { Log("HandWheelStepUp"); }
    void HandWheelStepDown() override { Log("HandWheelStepDown"); }
    double GetHandWheelStep() override { return wheelStep; }
    int HasHandWheel() override { return handWheel; }
    int HasTouchScreen() override { return touchScreen; }
    int GetPanelKeyState(int) override { return keyState; }
    // Logged whether accepted or not. Codes 1011 to 1015 answer acceptModeKeys, so a test can
    // refuse them; other codes, such as 1004, answer 0.
    int PanelKey(int code) override
    {
        Log("PanelKey " + std::to_string(code));
        return code >= 1011 && code <= 1015 ? acceptModeKeys : 0;
    }
    int AcceptsPanelOverride() override { return acceptsOverride; }
    // INVALID_VALUE stands for rapid here and is logged as a word, so no test depends on the
    // digits of the constant.
    void SetHandFeed(double feed) override
    {
        Log(feed == INVALID_VALUE ? "SetHandFeed rapid" : "SetHandFeed " + Num(feed));
    }
    int moveControls = 1;
    int autoCalculator = 0;
    ScreenRect userKeyRect{};
    // Index 0 of the end point is logged as X and index 2 as Z; apart from the F word, nothing
    // else of the target reaches the log.
    int RequestHandMove(const CMD_PARAMS& target) override
    {
        return Log("RequestHandMove X" + Num(target.m_end[0]) + " Z" + Num(target.m_end[2]) + " F" +
                   Num(target.Letter('F')));
    }
    int RequestReference(int axis) override { return Log("RequestReference " + std::to_string(axis)); }
    void PresetAxis(const CMD_PARAMS& wanted, int axis) override
    {
        Log("PresetAxis " + std::to_string(axis) + " X" + Num(wanted.m_end[0]) + " Z" + Num(wanted.m_end[2]));
    }
    void SetConstantCuttingSpeed(int on) override { Log("SetConstantCuttingSpeed " + std::to_string(on)); }
    void SetUserKeyRect(int code, const ScreenRect& rect) override
    {
        userKeyRect = rect;
        Log("SetUserKeyRect " + std::to_string(code));
    }
    int HasMoveControls() override { return moveControls; }
    int AutoShowCalculator() override { return autoCalculator; }

private:
    // Answers 1, so the Request methods that return it report success.
    int Log(std::string call)
    {
        m_log.Add(std::move(call));
        return 1;
    }
    CallLog& m_log;
    FakeWorker& m_worker;
    FakeHost* m_host;
    FakeDriver* m_driver;
};

// The base view with the edit and highlight operations of a derived view recorded.
class TestView : public CZelvoView {
public:
    explicit TestView(CallLog& log) : m_log(log) {}
    void HighlightDisplay(int which) override { m_log.Add("Highlight " + std::to_string(which)); }
    void UnhighlightDisplay(int) override {}
    void BeginEditDisplay(bool, int which) override { m_editedDisplay = which; }
    // Puts the edit state back to none, with no axis on the hand wheel. The call is counted, not
    // logged, so it does not mix with the worker calls a test compares.
    void EndEditDisplay(bool) override
    {
        m_editedDisplay = 0;
        m_handWheelAxis = -1;
        ++endEdits;
    }
    // These setters write the view's state directly and log nothing, so a test can start from a
    // chosen state without the calls that the regular methods make.
    void SetEdited(int which) { m_editedDisplay = which; }
    void SetCommandedSpeed(double rpm) { m_commandedSpindleSpeed = rpm; }
    void SetHandFeedValue(double feed) { m_handFeed = feed; }
    void SetOverrideValue(double factor) { m_override = factor; }
    void SetRunning(bool running) { m_running = running; }
    void SetHandWheelModeValue(bool on) { m_handWheelMode = on; }
    int endEdits = 0;

private:
    CallLog& m_log;
};

// A shown view bound to the fakes; the host is in manual mode.
struct ViewRig {
    // The order of members matters: the fakes hold references to log, and link and view use what
    // stands above them. Destruction runs in reverse, so the view goes first and the log last.
    CallLog log;
    FakeHost host{log};
    FakeDriver driver;
    FakeWorker worker{log};
    FakeLink link{log, worker, &host, &driver};
    TestView view{log};

    ViewRig()
    {
        view.SetWorkerLink(&link);
        view.SetLibraryHost(&host);
        view.resize(600, 300);
        view.OnInitialUpdate();
        view.show();
        view.HandleUserKey(0);  // forget a held key that an earlier view handed over
        log.Take();
    }
    // Runs while all members are still alive, and stops the view's timers before the fakes go.
    ~ViewRig() { view.OnDestroy(); }
};
