// The machine-panel keys of the panel view: hand commands for the worker (jogs, spindle, tool
// change, coolant), keys for the host (start, interrupt, tools, parameters, work modes) and the
// external mode selector with its hand-wheel mode.
#include <cmath>

#include "core/script/number_text.h"
#include "core/script/print_interpreter.h"
#include "include/CVirtualDriver.h"
#include "include/CVirtualScriptApp.h"
#include "include/CVirtualWorker.h"
#include "include/xexec.h"
#include "panel/views/controls/button_st.h"
#include "panel/views/panel_worker_link.h"
#include "panel/views/zelvo_view.h"
#include "widgets/calculator_edit.h"

namespace {

// Key codes of the machine panel.
namespace key {
constexpr int kNone = 0;
constexpr int kEmergencyStop = -1;
constexpr int kJogMinus = 993, kJogPlus = 994, kRapidJogMinus = 2993, kRapidJogPlus = 2994;
constexpr int kTools = 996;
constexpr int kSpindleStop = 1001, kSpindleClockwise = 1002, kSpindleCounterClockwise = 1003;
constexpr int kStart = 1004, kInterrupt = 1005;
constexpr int kModeManual = 1011, kModeContinuous = 1013, kModeBlock = 1014;
// Jog codes come in minus/plus pairs in the order X, Y, Z, C: 1031 is X minus, 1032 X plus, 1038 C
// plus. The rapid codes repeat this order 2000 higher, and both JogFromKeyState and
// SelectHandWheelAxis compute with it.
constexpr int kFirstJog = 1031, kLastJog = 1038, kFirstRapidJog = 3031, kLastRapidJog = 3038;
constexpr int kParameters = 1052, kToolChange = 1053, kMistCoolant = 1054, kFloodCoolant = 1056;
constexpr int kRapidOffset = 2000;  // 2993/2994 against 993/994, 3031.. against 1031..
}  // namespace key

// Bits of the driver's key-state word.
namespace bit {
constexpr int kSelectorContinuous = 0x1, kSelectorBlock = 0x2, kSelectorManual = 0x4, kSelectorContinuous2 = 0x8,
              kSelectorHandWheel = 0x10;
// The index is the axis number, so the order must match kAxisLetters and the jog code pairs.
constexpr int kAxisHeld[4] = {0x100, 0x200, 0x400, 0x800};  // X, Y, Z, C jog button held
constexpr int kSpindleHeld = 0x1000, kToolHeld = 0x2000;
}  // namespace bit

constexpr char kAxisLetters[4] = {'X', 'Y', 'Z', 'C'};
// Below this the spindle counts as standing; the spindle keys step the speed by it.
constexpr double kSpindleStepRpm = 20.0;

// One process-wide memory that a held host key (start, interrupt, parameters) was handed over.
int g_keyHeld = 0;

// Codes 993/994 and 2993/2994 are left out because they name no axis; JogFromKeyState finds their
// axis from the held buttons.
bool IsJog(int code)
{
    return (code >= key::kFirstJog && code <= key::kLastJog) ||
           (code >= key::kFirstRapidJog && code <= key::kLastRapidJog);
}

}  // namespace

// Handles a code in two passes: hand commands for the worker, only in manual mode on a shown and
// enabled panel with no request pending, then the host's keys. A break in the first switch still
// leads into the second, so kInterrupt stops the spindle and also reaches the host. Only a jog
// during an edit leaves early.
void CZelvoView::HandleUserKey(int code)
{
    CPanelWorkerLink* link = Link();
    if (!link)
        return;
    // Runs ahead of all the conditions below, so a release re-arms the once-per-press memory even
    // while the panel is hidden or disabled.
    NotePolledKey(code);
    CVirtualScriptApp* host = link->Host();
    const bool visible = IsShown();

    if (m_controlsEnabled && host && host->IsManualMode() && visible && !link->IsRequestPending()) {
        switch (code) {
        case key::kSpindleStop:
        case key::kInterrupt:
            StartSpindle(0.0);
            break;
        case key::kSpindleClockwise:
            StartSpindle(+1.0);
            break;
        case key::kSpindleCounterClockwise:
            StartSpindle(-1.0);
            break;
        case key::kJogMinus:
        case key::kRapidJogMinus:
        case key::kJogPlus:
        case key::kRapidJogPlus: {
            if (m_handWheelMode)
                break;
            const bool plus = code == key::kJogPlus || code == key::kRapidJogPlus;
            const bool rapid = code == key::kRapidJogMinus || code == key::kRapidJogPlus;
            JogFromKeyState(link, plus, rapid);
            break;
        }
        case key::kToolChange:
            ChangeTool();
            break;
        default:
            if (IsJog(code)) {
                if (m_editedDisplay != 0)
                    return;  // dropped: the edit owns the arrows, nothing reaches the host
                if (link->Worker()->IsBusy())
                    break;
                if (m_handWheelMode) {
                    // Selecting the axis that is already selected switches it off, so a held key
                    // that arrives repeatedly would flip the selection back and forth without this
                    // check.
                    if (ActOncePerPress(code))
                        SelectHandWheelAxis(link, code);
                } else
                    link->RequestHandLine(code, m_handFeed);
            }
            break;
        }
    }

    switch (code) {
    case key::kNone:
        // The host gets a single 0 as the release, and only if a key was handed over before;
        // further empty polls send nothing.
        if (g_keyHeld) {
            g_keyHeld = 0;
            link->PanelKey(0);
        }
        break;
    case key::kEmergencyStop:
        link->PanelKey(key::kEmergencyStop);
        break;
    case key::kTools:
        if (visible && !link->IsRequestPending() && !m_running && m_controlsEnabled)
            link->PanelKey(key::kTools);
        break;
    case key::kStart:
    case key::kParameters:
        if (visible && m_controlsEnabled) {
            link->PanelKey(code);
            g_keyHeld = 1;
        } else if (g_keyHeld) {
            // The panel was hidden or disabled while a key was held: the host gets the release
            // now, without waiting for kNone.
            g_keyHeld = 0;
            link->PanelKey(0);
        }
        break;
    case key::kInterrupt:
        // Unlike the start key, the interrupt is passed on even when the panel is hidden or its
        // controls are disabled.
        link->PanelKey(key::kInterrupt);
        g_keyHeld = 1;
        break;
    case key::kMistCoolant:
        if (visible && m_controlsEnabled)
            link->RequestMistCoolant(Button(kIdMistButton)->GetCheck());
        break;
    case key::kFloodCoolant:
        if (visible && m_controlsEnabled)
            link->RequestFloodCoolant(Button(kIdFloodButton)->GetCheck());
        break;
    default:
        // A nonzero answer sets the pending flag, which keeps PollModeKeys from asking the host
        // again for continuous or block mode.
        if (visible && m_controlsEnabled && link->PanelKey(code) != 0)
            m_modeRequestPending = 1;
        break;
    }
}

// The plus and minus keys give only a direction; what moves depends on the button held with them.
// Axes are tried first in the order X, Y, Z, C and the first one held wins, then the spindle, then
// the tool.
void CZelvoView::JogFromKeyState(CPanelWorkerLink* link, bool plus, bool rapid)
{
    const int bits = link->GetPanelKeyState(0);
    for (int axis = 0; axis < 4; ++axis) {
        if (bits & bit::kAxisHeld[axis]) {
            // For example Z (axis 2), plus, rapid: 1031 + 4 + 1 + 2000 = 3036.
            link->RequestHandLine(key::kFirstJog + 2 * axis + (plus ? 1 : 0) + (rapid ? key::kRapidOffset : 0),
                                  m_handFeed);
            return;
        }
    }
    if (bits & bit::kSpindleHeld) {
        StartSpindle(plus ? +1.0 : -1.0);
    } else if (bits & bit::kToolHeld) {
        EndEditDisplay(true);
        plus ? link->RequestNextTool() : link->RequestPreviousTool();
    }
}

void CZelvoView::PollModeKeys()
{
    CPanelWorkerLink* link = Link();
    if (!link || link->IsRequestPending())
        return;
    const int bits = link->GetPanelKeyState(0);
    // The selector is acted on only when the key-state word changes. The whole word is compared,
    // so a jog button going down or up also runs the checks below again.
    if (bits == m_lastKeyState)
        return;
    // Stored only after the pending-request check above, so a change made during a request is
    // still noticed by a later poll.
    m_lastKeyState = bits;

    if (bits & bit::kSelectorContinuous) {
        if (Mode() != kModeContinuous && !m_modeRequestPending) {
            m_modeRequestPending = 0;
            m_handWheelMode = 0;
            link->PanelKey(key::kModeContinuous);
        }
    } else if (bits & bit::kSelectorBlock) {
        if (Mode() != kModeBlock && !m_modeRequestPending) {
            m_modeRequestPending = 0;
            m_handWheelMode = 0;
            link->PanelKey(key::kModeBlock);
        }
    } else if (bits & (bit::kSelectorManual | bit::kSelectorHandWheel)) {
        // If both bits are set, the manual position wins over the hand wheel.
        const int wheel = (bits & bit::kSelectorManual) ? 0 : 1;
        if (wheel != m_handWheelMode) {
            m_handWheelMode = wheel;
            // Manual and hand-wheel running share kModeManual, so switching between them is done
            // here without asking the host; coming from another mode, the host is asked below.
            if (Mode() == kModeManual && !m_modeRequestPending) {
                // Through the panel interface again, so the animation and overrides follow.
                m_mode.store(-kModeManual);
                SetMode(kModeManual);
                EndEditDisplay(true);
            }
        }
        if (Mode() != kModeManual) {
            m_modeRequestPending = 0;
            link->PanelKey(key::kModeManual);
        }
        EndEditDisplay(true);
    } else if (bits & bit::kSelectorContinuous2) {
        if (Mode() != kModeContinuous && !m_modeRequestPending) {
            m_modeRequestPending = 0;
            m_handWheelMode = 0;
            link->PanelKey(key::kModeContinuous);
        }
    }
}

// Works as a toggle: the old selection is always cleared first, and the same axis chosen again
// stays cleared, with the wheel set to 0 and the axis to -1.
void CZelvoView::SelectHandWheelAxis(CPanelWorkerLink*, int code)
{
    const int old = m_handWheelAxis;
    ClearHighlights();
    SetHandWheelAxis(0);
    m_handWheelAxis = -1;

    const int jog = code >= key::kFirstRapidJog ? code - key::kRapidOffset : code;
    if (jog >= key::kFirstJog && jog <= key::kLastJog) {
        // Both directions and both speeds of an axis give the same number: 3035 becomes 1035, and
        // (1035 - 1031) / 2 = 2, which is Z.
        const int axis = (jog - key::kFirstJog) / 2;
        if (axis != old) {
            HighlightDisplay(axis);
            m_handWheelAxis = axis;
            SetHandWheelAxis(kAxisLetters[axis]);
        }
    }
}

// Any other code, kNone included, ends the press, so the same key can act again afterwards.
void CZelvoView::NotePolledKey(int code)
{
    if (code != m_keyActedOn)
        m_keyActedOn = 0;
}

bool CZelvoView::ActOncePerPress(int code)
{
    if (code == m_keyActedOn)
        return false;
    m_keyActedOn = code;
    return true;
}

void CZelvoView::SetHandWheelAxis(int axisLetter)
{
    if (CPanelWorkerLink* link = Link())
        link->SetHandWheel(axisLetter);
}

// The interpreter works out the typed expression as text, and the leading number of that text is
// the result. StartSpindle catches xexec around this call, so a new caller needs to handle it too.
double CZelvoView::EvaluateEntry(const std::string& text)
{
    CPrintInterpreter interpreter;
    return numtext::ParseLeadingDouble(interpreter.Format(0, 0, text.c_str(), nullptr, 0, nullptr));
}

// The direction is +1 or -1 to start or step the speed and 0 to stop. It acts only in manual mode,
// and a typed speed takes the place of the step while display 5 is edited.
void CZelvoView::StartSpindle(double direction)
{
    CPanelWorkerLink* link = Link();
    if (!link)
        return;
    CVirtualScriptApp* host = link->Host();
    if (!host || !host->IsManualMode())
        return;

    // A commanded 15 counts as standing, so the plus key gives 20, not 35.
    const double current = std::fabs(m_commandedSpindleSpeed) < kSpindleStepRpm ? 0.0 : m_commandedSpindleSpeed;
    const double sign = current > 0.0 ? 1.0 : (current < 0.0 ? -1.0 : 0.0);
    double next = current;
    if (m_editedDisplay == 5) {
        try {
            const double magnitude = std::fabs(EvaluateEntry(SpindleEdit()->text().toStdString()));
            double v = magnitude;
            // A turning spindle keeps its direction whichever key confirms the entry: at -300, a
            // typed 500 with the plus key gives -500. The key's direction counts only from
            // standstill.
            if (sign != 0.0)
                v = magnitude * sign;
            else if (direction != 0.0)
                v = magnitude * direction;
            m_typedSpindleSpeed = v;
            next = v;
            EndEditDisplay(true);
        } catch (const xexec& error) {
            // A bad entry closes the edit before the message appears and leaves the current speed
            // as the wanted one.
            EndEditDisplay(true);
            ShowEntryError(error.m_text);
            next = current;
        }
    } else {
        next = current + kSpindleStepRpm * direction;
    }
    // Stop overrides a typed value, though that value stays remembered in m_typedSpindleSpeed.
    if (direction == 0.0)
        next = 0.0;

    bool send = true;
    CVirtualDriver* driver = link->Driver();
    // With the flag at 1 only starts and stops go out: 0 to 20 or 300 to 0 is sent, 300 to 320 is
    // dropped.
    if (driver && driver->SpindleRunUpFlag() == 1)
        send = current == 0.0 || next == 0.0;
    else if (current != 0.0 && next != 0.0 && (current > 0.0) != (next > 0.0))
        send = false;  // a reversal passes through a stop
    if (send) {
        // Updated only together with a request, so after a dropped change the next step still
        // counts from the last speed asked for.
        m_commandedSpindleSpeed = next;
        link->RequestSpindle(next);
    }
    UpdatePosition(0, 0);
}
