// The CNC panel's hand input: editing a display (typed positions and spindle speed), presetting and
// moving an axis to the typed value, zeroing, the keyboard, the view's own machine-panel keys, the
// screen jog arrows held with the mouse, rapid traverse, the feed display, tool calibration and the
// reference command.
#include <QKeyEvent>
#include <QMouseEvent>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "include/CVirtualDriver.h"
#include "include/CVirtualPanel.h"
#include "include/CVirtualScriptApp.h"
#include "include/CVirtualWorker.h"
#include "include/simple_tool.h"
#include "include/xexec.h"
#include "panel/views/controls/button_st.h"
#include "panel/views/controls/marked_static.h"
#include "panel/views/display_format.h"
#include "panel/views/merkan_view.h"
#include "panel/views/panel_worker_link.h"
#include "platform/keystate.h"
#include "platform/prompt.h"
#include "widgets/bitmap_button.h"
#include "widgets/calculator_edit.h"

namespace {

// Machine-panel key codes this view handles itself.
namespace key {
constexpr int kZero = 8;
constexpr int kSpindleFromField = 999;
constexpr int kJogMinus = 993, kJogPlus = 994, kRapidJogMinus = 2993, kRapidJogPlus = 2994;
constexpr int kStart = 1004;
constexpr int kReference = 1051;
// The jog codes run in pairs, minus then plus, in the axis order X, Y, Z, C. The plus key of an
// axis is therefore kFirstJog + 1 + 2 * axis: 1032 for X and 1036 for Z.
constexpr int kFirstJog = 1031;
// Added to a jog code it gives the rapid variant: 993 becomes 2993 and 1031 becomes 3031.
constexpr int kRapidOffset = 2000;
}  // namespace key

// Bits of the driver's key-state word.
namespace bit {
// Indexed by axis number, in the order of kAxisLetters.
constexpr int kAxisHeld[4] = {0x100, 0x200, 0x400, 0x800};
constexpr int kSpindleHeld = 0x1000, kToolHeld = 0x2000;
constexpr int kSpindleClockwise = 0x100000, kSpindleCounterClockwise = 0x200000;
}  // namespace bit

// Virtual-key numbers of the keyboard keys the panel reacts to.
namespace vk {
constexpr int kReturn = 0x0D, kControl = 0x11, kEscape = 0x1B, kSpace = 0x20, kAdd = 0x6B, kSubtract = 0x6D;
constexpr int kF2 = 0x71, kF3 = 0x72, kF4 = 0x73, kRightControl = 0xA3;
// The bounds are kReturn and kRightControl; a key handled in OnKey must lie between them.
constexpr int kFirst = 13, kLast = 163;  // the range the panel looks at
}  // namespace vk

// Used by kSpindleFromField when the entry field holds 0, with the sign of the direction.
constexpr double kSpindleStepRpm = 20.0;
const QColor kRapidLamp(255, 0, 0);

// The jog arrows: their machine-panel key and the key codes that show them pressed.
struct ArrowKey {
    int id;
    int code;
};
constexpr ArrowKey kArrowKeys[] = {{CMerkanView::kIdJogXMinus, 1031},
                                   {CMerkanView::kIdJogXPlus, 1032},
                                   {CMerkanView::kIdJogZMinus, 1035},
                                   {CMerkanView::kIdJogZPlus, 1036}};

// The key-state word's names of the axes and the reference question's axis texts.
constexpr char kAxisLetters[4] = {'X', 'Y', 'Z', 'C'};
// Used as a printf format in ConfirmReference, so it must keep exactly one %s.
constexpr const char* kReferenceQuestion = "Provést referenci (%s) ?";
constexpr const char* kReferenceAxes[4] = {"osa X", "osa Y", "osa Z", "osa C"};
constexpr const char* kReferenceAllAxes = "všechny osy";

// The virtual-key number of a Qt key, 0 for keys the panel ignores.
int VirtualKey(const QKeyEvent& event)
{
    const int qtKey = event.key();
    const bool keypad = (event.modifiers() & Qt::KeypadModifier) != 0;
    // Qt numbers the letter keys by their upper-case ASCII codes, which is why OnKey can compare
    // with 'K' or 'X' directly.
    if (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z)
        return qtKey;
    if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F12)
        return 0x70 + (qtKey - Qt::Key_F1);
    switch (qtKey) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return vk::kReturn;
    case Qt::Key_Control:
        return vk::kControl;
    case Qt::Key_Escape:
        return vk::kEscape;
    case Qt::Key_Space:
        return vk::kSpace;
    case Qt::Key_Plus:
        // Plus and minus count only from the keypad, where they step the hand feed. Those of the
        // main block give 0 and stay free for typing signs and sums into an entry field.
        return keypad ? vk::kAdd : 0;
    case Qt::Key_Minus:
        return keypad ? vk::kSubtract : 0;
    default:
        return 0;
    }
}

// The mouse button the key-state service reports as the primary one.
platform::Key PrimaryButton()
{
    // Press and release both go through here, so the same button is marked down and up again even
    // when the user has swapped the buttons.
    return platform::MouseButtonsSwapped() ? platform::Key::RButton : platform::Key::LButton;
}

}  // namespace

bool CMerkanView::IsJogArrow(int id)
{
    return std::any_of(std::begin(kArrowKeys), std::end(kArrowKeys),
                       [id](const ArrowKey& arrow) { return arrow.id == id; });
}

int CMerkanView::EditedAxis(int edited)
{
    // Displays 1 to 4 stand for axes 0 to 3. The -1 for anything else is also what PresetAxis and
    // RequestReference receive when no single axis is meant.
    return edited >= 1 && edited <= 4 ? edited - 1 : -1;
}

COXCalculatorEdit* CMerkanView::EditedField() const
{
    switch (m_editedDisplay) {
    case kEditX:
        return m_editX;
    case kEditZ:
        return m_editZ;
    case kEditS:
        return SpindleEdit();
    default:
        return nullptr;
    }
}

// ---- editing a display -------------------------------------------------------------------------

void CMerkanView::BeginEditDisplay(bool endFirst, int which)
{
    if (endFirst)
        EndEditDisplay(true);
    // Ending the edit normally leaves kEditNone, so with endFirst a repeated key reopens the same
    // display with a fresh position. Without endFirst, or while refreshing is suspended, an entry
    // already open is left as typed.
    if (which == m_editedDisplay)
        return;
    CPanelWorkerLink* link = Link();
    CVirtualDriver* driver = link ? link->Driver() : nullptr;
    // Nothing has been changed on the screen up to here, so a refusal leaves no trace except that
    // a previous edit may have ended. Callers find out whether the edit began by comparing
    // m_editedDisplay with what they asked for.
    if (!driver || driver->GetAxisFault(EditedAxis(which), 0) != 0 || link->IsRequestPending() || !ManualHost(link) ||
        m_handWheelMode)
        return;

    // Set before the controls are arranged, because ShowCorrectionLabels below reads it to put the
    // axis letter on the two correction buttons.
    m_editedDisplay = which;
    CMD_PARAMS position;
    position.Init();
    link->Worker()->GetPos(&position);

    if (which == kEditS) {
        ShowSpindleChangeLamp(false);
        Control(kIdSpindleStop)->hide();
        COXCalculatorEdit* edit = SpindleEdit();
        // Only the magnitude is offered for editing, since the direction comes from the key that
        // starts the spindle; 1200 with either sign reads "1200".
        edit->setText(QString::fromStdString(panel_text::Trimmed(std::fabs(m_typedSpindleSpeed), "%.1f")));
        edit->show();
        edit->setFocus();
        // The cursor goes behind the number, whereas an axis field selects its whole text so that
        // typing replaces it.
        edit->end(false);
        return;
    }
    // Any other display stays marked as edited but has no entry field here.
    if (which != kEditX && which != kEditZ)
        return;
    const bool x = which == kEditX;
    CButtonST* preset = Button(x ? kIdPresetX : kIdPresetZ);
    CButtonST* move = Button(x ? kIdMoveX : kIdMoveZ);
    preset->show();
    if (m_g01InHand)
        move->show();
    const bool touch = link->HasTouchScreen() != 0;
    // Without a touch screen the buttons are shown but cannot be pressed; Enter then presets the
    // axis and the start key moves it.
    preset->setEnabled(touch);
    move->setEnabled(touch);
    COXCalculatorEdit* edit = x ? m_editX : m_editZ;
    // The worker's X is a radius. With the diameter display on, 12.5 is offered as "25", and
    // TypedTarget halves the typed number again.
    const double shown =
        x ? position.m_start[CMD_PARAMS::X] * (m_diameterDisplay ? 2.0 : 1.0) : position.m_start[CMD_PARAMS::Z];
    edit->setText(QString::fromStdString(panel_text::Trimmed(shown, "%.3f")));
    edit->show();
    edit->setFocus();
    edit->selectAll();
    if (link->HasHandWheel() == 1)
        SetHandWheelAxis(x ? 'X' : 'Z');
    HighlightDisplay(x ? 0 : 2);

    // The arrows cannot be used during an edit, as OnJogArrow refuses then. The correction labels
    // make way for the buttons that store a correction.
    HideJogArrows();
    ShowCorrectionLabels(false);
    if (m_faultReset->isHidden())
        Control(kIdCalibrate)->show();
}

void CMerkanView::CloseCalculators()
{
    // A popup is closed on its own, ahead of the entry field it belongs to; the spindle field or a
    // popup may not exist.
    for (COXCalculatorEdit* edit : {m_editX, m_editZ, SpindleEdit()})
        if (edit && edit->Popup() && edit->Popup()->isVisible())
            edit->Popup()->hide();
}

void CMerkanView::EndEditDisplay(bool recheckKeys)
{
    // Everything stays as it is while refreshing is suspended, m_editedDisplay included, so a
    // caller cannot rely on kEditNone afterwards.
    if (IsRefreshSuspended())
        return;
    // Taken before the entry fields hide: a hidden field hands the focus to the next control,
    // which may lie outside the view.
    const bool focusInside = HasFocusInside();
    // Without the entry fields this part is skipped, while the highlights, the arrows and the
    // focus below are still put in order.
    if (m_editX) {
        CloseCalculators();
        for (QWidget* control :
             {static_cast<QWidget*>(m_editX), static_cast<QWidget*>(m_editZ), static_cast<QWidget*>(SpindleEdit())})
            control->hide();
        // A value typed for an axis lasts only as long as its edit: Enter or Start after a
        // hand-wheel axis choice must not set or move the axis to a number no longer shown.
        m_editX->clear();
        m_editZ->clear();
        for (int id : {kIdPresetX, kIdMoveX, kIdPresetZ, kIdMoveZ})
            Control(id)->hide();
        // BeginEditDisplay hid the stop button for a spindle edit; it returns only if the plus
        // button beside it is in use.
        if (!Control(kIdSpindlePlus)->isHidden())
            Control(kIdSpindleStop)->show();
        // Cleared before the labels and arrows are rebuilt, because both functions test it. Left
        // set, it would make ShowJogArrows keep the arrows hidden.
        m_editedDisplay = kEditNone;
        // Switching the lamp off comes first, as ApplyRapid chooses the feed to send from the
        // button's state.
        Button(kIdRapid)->SetLamp(false, QColor());
        ApplyRapid();
        ShowCorrectionLabels(true);
        Control(kIdCalibrate)->hide();
    }
    SetHandWheelAxis(0);
    ClearHighlights();
    ShowJogArrows(true);
    if (recheckKeys)
        ApplyKeyStateBits();
    // The view takes the focus back so that its keys work again. The exception is an end caused by
    // a refresh while the focus was elsewhere: there the user would lose the control being used.
    if (focusInside || !IsRefreshDriven())
        setFocus();
    // The display may have shown the hand wheel's step during the edit, so the next refresh must
    // write the feed again even if the numbers agree.
    m_shownFeed = kNotShown;
}

void CMerkanView::ShowCorrectionLabels(bool show)
{
    // The labels and the two store buttons are alternatives: show true gives the labels, show
    // false the buttons.
    for (int id : {kIdCorrectionXLabel, kIdPrimaryX, kIdSecondaryX, kIdCorrectionZLabel, kIdPrimaryZ, kIdSecondaryZ})
        Control(id)->setVisible(show);
    // The captions gain the letter of the edited axis, such as " X"; with no edit they are left
    // alone, and the stored captions themselves stay without a suffix.
    if (m_editedDisplay != kEditNone) {
        const int axis = EditedAxis(m_editedDisplay);
        const QString suffix = axis >= 0 ? QStringLiteral(" ") + QChar(kAxisLetters[axis]) : QString();
        Button(kIdPrimary)->setText(m_primaryCaption + suffix);
        Button(kIdSecondary)->setText(m_secondaryCaption + suffix);
    }
    Control(kIdPrimary)->setVisible(!show);
    Control(kIdSecondary)->setVisible(!show);
}

void CMerkanView::ShowJogArrows(bool hostTest)
{
    CPanelWorkerLink* link = Link();
    // With hostTest false the manual-mode condition is skipped, and all the others still hold. One
    // failed condition hides the whole group, including the rapid button, which in turn disables
    // the Control key's rapid in OnKey.
    const bool allowed = link && link->HasMoveControls() && m_editedDisplay == kEditNone &&
                         (!hostTest || ManualHost(link)) && m_faultReset->isHidden() && !m_handWheelMode;
    if (!allowed) {
        HideJogArrows();
        return;
    }
    for (int id : {kIdJogZMinus, kIdJogXMinus, kIdJogZPlus, kIdJogXPlus, kIdRapid, kIdArrowFrame})
        Control(id)->show();
}

void CMerkanView::HideJogArrows()
{
    for (int id : {kIdJogZMinus, kIdJogXMinus, kIdJogZPlus, kIdJogXPlus, kIdRapid, kIdArrowFrame})
        Control(id)->hide();
}

void CMerkanView::ApplyKeyStateBits()
{
    CPanelWorkerLink* link = Link();
    if (!link || link->Worker()->IsBusy() || !IsShown() || Mode() != kModeManual)
        return;
    const int bits = link->GetPanelKeyState(0);
    if (m_handWheelMode) {
        // The choice is cleared first, so with no axis key held no axis stays selected. Otherwise
        // the first held axis in the order X, Y, Z, C wins and is passed on as the code of its
        // plus key.
        SelectHandWheelAxis(link, 0);
        for (int axis = 0; axis < 4; ++axis) {
            if (bits & bit::kAxisHeld[axis]) {
                SelectHandWheelAxis(link, key::kFirstJog + 1 + 2 * axis);
                break;
            }
        }
        return;
    }
    // The old highlight goes before the held key is shown. An axis takes precedence over the
    // spindle, and the spindle over the tool, so one key is shown even if several bits are set.
    ClearHighlights();
    for (int axis = 0; axis < 4; ++axis) {
        if (bits & bit::kAxisHeld[axis]) {
            HighlightDisplay(axis);
            return;
        }
    }
    if (bits & bit::kSpindleHeld)
        ShowSpindleChangeLamp(false);
    else if (bits & bit::kToolHeld)
        ShowToolChangeLamp();
}

void CMerkanView::OnDisplayClick(int id)
{
    CPanelWorkerLink* link = Link();
    if (!link)
        return;
    // A click during an edit only closes it, even when it lands on another display; a second click
    // is needed to open that one.
    if (m_editedDisplay != kEditNone) {
        EndEditDisplay(true);
        return;
    }
    const int which = id == kIdX ? kEditX : (id == kIdZ ? kEditZ : kEditS);
    if (which != kEditS && m_handWheelMode) {
        // In hand-wheel mode a click chooses the wheel's axis through the codes of the X and Z
        // plus keys. The display is marked as edited without an entry field, since
        // BeginEditDisplay refuses in this mode.
        if (link->HasTouchScreen()) {
            SelectHandWheelAxis(link, 0);
            SelectHandWheelAxis(link, which == kEditX ? 1032 : 1036);
            m_editedDisplay = which;
        }
        return;
    }
    EndEditDisplay(false);
    BeginEditDisplay(false, which);
    // The display matches only if BeginEditDisplay accepted, so a refused edit does not open a
    // calculator.
    if (m_editedDisplay == which && link->AutoShowCalculator())
        if (COXCalculatorEdit* edit = EditedField())
            edit->OnDropDown();
}

// ---- typed values ------------------------------------------------------------------------------

std::optional<double> CMerkanView::ReadEditedValue()
{
    // Both ways of failing end the edit before the message appears and return no value, so callers
    // can simply return.
    COXCalculatorEdit* field = EditedField();
    const std::string text = field ? field->text().trimmed().toStdString() : std::string();
    // An empty field is no value: setting or moving an axis to 0 is never what the operator meant.
    if (text.empty()) {
        EndEditDisplay(true);
        ShowEntryError(kEmptyEntryMessage);
        return std::nullopt;
    }
    try {
        // The entry may be an expression; one that cannot be evaluated arrives here as an xexec
        // whose text is shown to the operator.
        return EvaluateEntry(text);
    } catch (const xexec& error) {
        EndEditDisplay(true);
        ShowEntryError(error.m_text);
        return std::nullopt;
    }
}

// The target starts as the current position on all axes, so an axis that was not typed stays where
// it is. For X with the diameter display a typed 25 becomes an end of 12.5. With neither X nor Z
// edited the record is returned with its end equal to its start.
CMD_PARAMS CMerkanView::TypedTarget(CPanelWorkerLink* link, double value)
{
    CMD_PARAMS record;
    record.Init();
    link->Worker()->GetPos(&record);
    std::memcpy(record.m_rawEnd, record.m_start, sizeof record.m_rawEnd);
    std::memcpy(record.m_end, record.m_start, sizeof record.m_end);
    if (m_editedDisplay == kEditX)
        record.m_end[CMD_PARAMS::X] = m_diameterDisplay ? value / 2.0 : value;
    else if (m_editedDisplay == kEditZ)
        record.m_end[CMD_PARAMS::Z] = value;
    return record;
}

void CMerkanView::PresetFromEdit()
{
    // With no axis edited the call is still valid: it passes the unchanged position and axis -1.
    // Plain Enter in OnKey can take this way.
    const bool axisEdited = m_editedDisplay == kEditX || m_editedDisplay == kEditZ;
    double value = 0.0;
    if (axisEdited) {
        const std::optional<double> typed = ReadEditedValue();
        // ReadEditedValue has already ended the edit and reported the error, so nothing remains to
        // be done.
        if (!typed)
            return;
        value = *typed;
    }
    if (CPanelWorkerLink* link = Link()) {
        // This must precede EndEditDisplay, which resets the m_editedDisplay that both the target
        // and the axis number are taken from.
        link->PresetAxis(TypedTarget(link, value), axisEdited ? EditedAxis(m_editedDisplay) : -1);
        UpdatePosition(0, 0);
    }
    EndEditDisplay(true);
}

void CMerkanView::MoveToTypedValue()
{
    if (m_editedDisplay == kEditX || m_editedDisplay == kEditZ) {
        const std::optional<double> typed = ReadEditedValue();
        if (!typed)
            return;
        if (CPanelWorkerLink* link = Link()) {
            CMD_PARAMS target = TypedTarget(link, *typed);
            target.Letter('F') = static_cast<float>(m_handFeed);
            // The hand feed is in mm/min, so the record is marked as feed per minute; otherwise
            // its F would be taken in the mode left by the worker's position record.
            target.m_feedMode = 1;
            link->RequestHandMove(target);
        }
    }
    // For a spindle edit this is all that happens: the entry closes without a move.
    EndEditDisplay(true);
    InvalidateShownValues();
}

void CMerkanView::ZeroAxes()
{
    // Zeroing reuses the typed-value path: it marks the axis as edited, writes "0" into its field
    // and presets from there. BeginEditDisplay is bypassed, so its conditions do not apply here.
    // PresetFromEdit ends the edit, which leaves the state ready for the second axis.
    const auto zero = [this](int edited) {
        m_editedDisplay = edited;
        (edited == kEditX ? m_editX : m_editZ)->setText(QStringLiteral("0"));
        PresetFromEdit();
    };
    // An open axis edit limits zeroing to that axis. With no edit, m_zeroX and m_zeroZ select the
    // axes, possibly both, X first. During a spindle edit nothing is zeroed.
    if (m_editedDisplay == kEditX || m_editedDisplay == kEditZ) {
        zero(m_editedDisplay);
    } else if (m_editedDisplay == kEditNone) {
        if (m_zeroX)
            zero(kEditX);
        if (m_zeroZ)
            zero(kEditZ);
    }
}

// ---- keyboard ----------------------------------------------------------------------------------

bool CMerkanView::OnKey(int virtualKey, bool down, bool controlHeld)
{
    CPanelWorkerLink* link = Link();
    const bool control = virtualKey == vk::kControl || virtualKey == vk::kRightControl;
    // Releasing Control ends the rapid it switched on, provided the button is showing. No release
    // is swallowed, so other receivers see it too.
    if (!down) {
        if (control && IsShown() && ManualHost(link) && !Control(kIdRapid)->isHidden()) {
            Button(kIdRapid)->SetLamp(false, QColor());
            ApplyRapid();
        }
        return false;
    }
    if (!IsShown() || !ManualHost(link) || virtualKey < vk::kFirst || virtualKey > vk::kLast)
        return false;

    switch (virtualKey) {
    case vk::kReturn:
        // While a request is waiting, Enter is swallowed without effect, so a second press cannot
        // preset on top of it.
        if (link->IsRequestPending())
            return true;
        // Control with Enter opens the calculator of the edited field; with no field the key is
        // passed on.
        if (controlHeld) {
            COXCalculatorEdit* field = EditedField();
            if (!field)
                return false;
            field->OnDropDown();
            return true;
        }
        // Enter in the spindle field is not a preset, so it is left to the other receivers.
        if (m_editedDisplay == kEditS)
            return false;
        PresetFromEdit();
        return true;
    case vk::kControl:
    case vk::kRightControl:
        // Holding Control works like the rapid button, but not during an edit, where Control also
        // takes part in key combinations.
        if (!Control(kIdRapid)->isHidden() && m_editedDisplay == kEditNone) {
            Button(kIdRapid)->SetLamp(true, kRapidLamp);
            ApplyRapid();
        }
        return false;
    case vk::kEscape:
        EndEditDisplay(true);
        return false;
    // Swallowed, because Qt would otherwise let the space bar press a focused button.
    case vk::kSpace:
        return true;
    case 'K':
        // The letters K, N and P act only while their button is visible, so outside an edit they
        // do nothing here. With Control held they are left to the window's shortcuts.
        if (!Control(kIdCalibrate)->isHidden() && !controlHeld)
            StartCalibration();
        return false;
    case 'N':
        if (!Control(kIdSecondary)->isHidden() && !controlHeld)
            StoreCorrection(false);
        return false;
    case 'P':
        if (!Control(kIdPrimary)->isHidden() && !controlHeld)
            StoreCorrection(true);
        return false;
    case 'S':
        // These letters are swallowed even if the edit is refused, so they do not end up as text
        // in an entry field.
        BeginEditDisplay(true, kEditS);
        return true;
    case 'X':
        BeginEditDisplay(true, kEditX);
        return true;
    case 'Z':
        BeginEditDisplay(true, kEditZ);
        return true;
    case 'T':
        ChangeTool();
        return false;
    case vk::kAdd:
        HandFeedUp();
        return true;
    case vk::kSubtract:
        HandFeedDown();
        return true;
    case vk::kF2:
    case vk::kF3:
    case vk::kF4:
        if (link->HasMoveControls())
            StartSpindle(virtualKey == vk::kF2 ? -1.0 : (virtualKey == vk::kF3 ? +1.0 : 0.0));
        return false;
    default:
        return false;
    }
}

// All key paths of the view meet here: its own events and, through the event filter, those of its
// controls. The result says whether the key is swallowed, and then the event is accepted and must
// go no further. A press can come twice, as override and as press, and must act once.
bool CMerkanView::HandleKeyEvent(QKeyEvent* event)
{
    const QEvent::Type type = event->type();
    if (event->isAutoRepeat() && type == QEvent::KeyRelease)
        return false;  // a held key repeats as presses; only its last release counts
    // A press comes first as a shortcut override, before the window's shortcuts may take it: the
    // panel acts on its keys there, ahead of the window's commands as the panel's key table is.
    // The press event that follows when no shortcut took the key is the same press.
    if (type == QEvent::KeyPress && m_pressSeen && m_pressSeen->key == event->key() &&
        m_pressSeen->timestamp == event->timestamp()) {
        const bool swallowed = m_pressSeen->swallowed;
        // The record serves for one press event. Cleared here, it cannot match a later one, and
        // the answer given to the override is repeated without calling OnKey again.
        m_pressSeen.reset();
        if (swallowed)
            event->accept();
        return swallowed;
    }
    if (type == QEvent::KeyRelease)
        m_pressSeen.reset();
    const bool down = type != QEvent::KeyRelease;
    // The key-state service is updated before keys without a virtual number are dropped. Shift
    // gives 0 in VirtualKey, yet StepHandFeed asks the service about it.
    if (event->key() == Qt::Key_Control)
        platform::SetKeyDown(platform::Key::Control, down);
    else if (event->key() == Qt::Key_Shift)
        platform::SetKeyDown(platform::Key::Shift, down);
    const int virtualKey = VirtualKey(*event);
    if (virtualKey == 0)
        return false;
    const bool controlHeld =
        (event->modifiers() & Qt::ControlModifier) != 0 || platform::IsKeyDown(platform::Key::Control);
    const bool swallowed = OnKey(virtualKey, down, controlHeld);
    // Remembered even when not swallowed, since the press event that follows must not run OnKey a
    // second time either. The key and the timestamp together identify the press.
    if (type == QEvent::ShortcutOverride)
        m_pressSeen = PressSeen{event->key(), event->timestamp(), swallowed};
    if (!swallowed)
        return false;
    // An accepted override keeps the window's shortcuts off the key (swallowed, as the panel says).
    event->accept();
    return true;
}

// A key whose receiver is one of the view's controls was seen by the event filter already; the
// view looks only at keys sent to itself.
bool CMerkanView::OwnsKeyEvent() const
{
    const QWidget* focus = focusWidget();
    return !focus || focus == this;
}

void CMerkanView::keyPressEvent(QKeyEvent* event)
{
    // A key meant for a child control was already handled by the event filter; handling it again
    // when it reaches the parent would act twice.
    if (OwnsKeyEvent() && HandleKeyEvent(event))
        return;
    CZelvoView::keyPressEvent(event);
}

void CMerkanView::keyReleaseEvent(QKeyEvent* event)
{
    if (OwnsKeyEvent() && HandleKeyEvent(event))
        return;
    CZelvoView::keyReleaseEvent(event);
}

bool CMerkanView::event(QEvent* event)
{
    if (event->type() == QEvent::ShortcutOverride && OwnsKeyEvent() && HandleKeyEvent(static_cast<QKeyEvent*>(event)))
        return true;
    return CZelvoView::event(event);
}

bool CMerkanView::eventFilter(QObject* watched, QEvent* event)
{
    auto* widget = qobject_cast<QWidget*>(watched);
    // Controls carry their number as the object name. A name that is not a number gives 0, the
    // value that also means no pressed arrow, hence the tests of m_pressedArrow against 0 below.
    const int id = widget ? widget->objectName().toInt() : 0;
    switch (event->type()) {
    case QEvent::ShortcutOverride:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
        if (HandleKeyEvent(static_cast<QKeyEvent*>(event)))
            return true;
        break;
    case QEvent::MouseButtonDblClick:
        // A double click arrives as a second press and then this: the press did the work.
        if (id == kIdX || id == kIdZ || id == kIdSpindle || id == kIdFeed || IsJogArrow(id))
            return true;
        break;
    case QEvent::MouseButtonPress: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::LeftButton)
            break;
        if (id == kIdX || id == kIdZ || id == kIdSpindle) {
            OnDisplayClick(id);
            return true;
        }
        if (id == kIdFeed) {
            // The position is relative to the feed display, as OnFeedClick expects.
            OnFeedClick(mouse->position().toPoint().x());
            return true;
        }
        for (const ArrowKey& arrow : kArrowKeys) {
            if (arrow.id != id)
                continue;
            // The held button and the cursor live in the key-state service: the worker's jog runs
            // while they report the button down inside the arrow.
            const QPoint global = mouse->globalPosition().toPoint();
            platform::SetCursorPosition(global.x(), global.y());
            platform::SetKeyDown(PrimaryButton(), true);
            // Set before the command runs: if the arrow is hidden or released while the command is
            // being handled, ReleaseJogArrow still knows that a button has to be reported up.
            m_pressedArrow = id;
            OnCommand(id);
            return true;
        }
        break;
    }
    case QEvent::MouseMove:
        // Qt keeps sending moves to the pressed widget after the cursor has left it. Passing them
        // on is what lets the jog notice that the cursor is no longer inside the arrow.
        if (m_pressedArrow != 0 && id == m_pressedArrow) {
            const QPoint global = static_cast<QMouseEvent*>(event)->globalPosition().toPoint();
            platform::SetCursorPosition(global.x(), global.y());
            return true;
        }
        break;
    case QEvent::MouseButtonRelease:
        if (m_pressedArrow != 0 && id == m_pressedArrow &&
            static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
            ReleaseJogArrow();
            return true;
        }
        break;
    // An arrow hidden while held may get no release event, and the button would stay reported as
    // down with the jog running on. The event itself still goes to the base class.
    case QEvent::Hide:
        if (m_pressedArrow != 0 && id == m_pressedArrow)
            ReleaseJogArrow();
        break;
    default:
        break;
    }
    return CZelvoView::eventFilter(watched, event);
}

void CMerkanView::hideEvent(QHideEvent* event)
{
    // Covers the whole view disappearing with an arrow held; without a pressed arrow the call does
    // nothing.
    ReleaseJogArrow();
    CZelvoView::hideEvent(event);
}

void CMerkanView::ReleaseJogArrow()
{
    // Without this guard a call with no arrow held would report the button up although the user
    // may be holding it elsewhere.
    if (m_pressedArrow == 0)
        return;
    m_pressedArrow = 0;
    platform::SetKeyDown(PrimaryButton(), false);
}

// ---- the view's machine-panel keys -------------------------------------------------------------

void CMerkanView::HandleUserKey(int code)
{
    // Placed ahead of the early return, so codes handed straight to the base class are noted too.
    NotePolledKey(code);
    CPanelWorkerLink* link = Link();
    if (!link || !CanUseHand(link) || !IsShown()) {
        CZelvoView::HandleUserKey(code);
        return;
    }
    switch (code) {
    case key::kZero:
        ZeroAxes();
        return;
    case key::kSpindleFromField: {
        const double typed = SpindleEdit()->GetValue();
        const int bits = link->GetPanelKeyState(0);
        // Clockwise wins if both bits are set, and neither gives 0. The signs agree with F2 and F3
        // in OnKey.
        const double direction = (bits & bit::kSpindleClockwise)          ? 1.0
                                 : (bits & bit::kSpindleCounterClockwise) ? -1.0
                                                                          : 0.0;
        // An empty or zero speed becomes the small default: 20 for clockwise, -20 for
        // counter-clockwise, and 0 when no direction is held.
        if (typed == 0.0)
            SpindleEdit()->setText(QString::fromStdString(panel_text::Trimmed(direction * kSpindleStepRpm, "%g")));
        // Set directly, without opening the entry field, so that StartSpindle runs with the
        // spindle as the edited display.
        m_editedDisplay = kEditS;
        StartSpindle(direction);
        return;
    }
    case key::kStart:
        if (m_editedDisplay != kEditNone)
            MoveToTypedValue();
        return;
    case key::kJogMinus:
    case key::kRapidJogMinus:
    case key::kJogPlus:
    case key::kRapidJogPlus: {
        const bool plus = code == key::kJogPlus || code == key::kRapidJogPlus;
        // In hand-wheel mode the jog keys do not move the axis but step the wheel's increment
        // through StepHandFeed. ActOncePerPress keeps a held key, whose code comes again and
        // again, from running through the table.
        if (m_handWheelMode) {
            if (ActOncePerPress(code))
                plus ? HandFeedUp() : HandFeedDown();
            return;
        }
        // Rapid applies if either the screen button is on or the code itself is a rapid one, 2993
        // or 2994.
        JogFromKeyState(link, plus,
                        Button(kIdRapid)->GetCheck() || code == key::kRapidJogMinus || code == key::kRapidJogPlus);
        return;
    }
    case key::kReference:
        ConfirmReference();
        return;
    default:
        break;
    }
    for (const ArrowKey& arrow : kArrowKeys) {
        // A machine key such as 1031, or 3031 for its rapid form, makes the matching screen arrow
        // look pressed. That is all that happens here; the code then goes on to the base class.
        if (code == arrow.code || code == arrow.code + key::kRapidOffset) {
            if (!link->Worker()->IsBusy() && m_editedDisplay == kEditNone)
                SetArrowLook(arrow.id, true);
            break;
        }
    }
    CZelvoView::HandleUserKey(code);
}

// ---- jog arrows, rapid traverse, feed ----------------------------------------------------------

void CMerkanView::OnJogArrow(int id)
{
    CPanelWorkerLink* link = Link();
    if (!link || !m_controlsEnabled)
        return;
    int code = 0;
    for (const ArrowKey& arrow : kArrowKeys)
        if (arrow.id == id)
            code = arrow.code;
    // With the rapid button on, X plus changes from 1032 to 3032.
    if (Button(kIdRapid)->GetCheck())
        code += key::kRapidOffset;
    // The arrows are usually hidden in these states, but the state may have changed since they
    // were drawn, so all conditions are tested again before a move is requested.
    if (!ManualHost(link) || link->IsRequestPending() || !link->HasMoveControls() || link->Worker()->IsBusy() ||
        m_editedDisplay != kEditNone)
        return;
    SetArrowLook(id, true);
    QWidget* arrow = Control(id);
    // The rectangle is in global coordinates because the event filter reports the cursor in those
    // as well; right and bottom lie one past the last pixel.
    const QPoint topLeft = arrow->mapToGlobal(QPoint(0, 0));
    ScreenRect rect;
    rect.left = topLeft.x();
    rect.top = topLeft.y();
    rect.right = topLeft.x() + arrow->width();
    rect.bottom = topLeft.y() + arrow->height();
    // The rectangle goes to the link before the request, so the jog's bounds are known when it
    // starts.
    link->SetUserKeyRect(code, rect);
    link->RequestHandLine(code, m_handFeed);
}

void CMerkanView::ApplyRapid()
{
    CPanelWorkerLink* link = Link();
    if (!link || !m_controlsEnabled || !ManualHost(link) || !link->HasMoveControls())
        return;
    CButtonST* rapid = Button(kIdRapid);
    // During a motion the feed is not touched; the button is switched off instead, so it does not
    // promise a rapid that was not sent.
    if (link->Worker()->IsBusy()) {
        rapid->SetLamp(false, QColor());
    } else {
        // INVALID_VALUE as a feed stands for rapid traverse, as in FeedText. m_handFeed itself is
        // kept, so switching rapid off restores the operator's choice.
        link->SetHandFeed(rapid->GetCheck() ? INVALID_VALUE : m_handFeed);
        UpdatePosition(0, 0);
    }
    if (rapid->GetCheck())
        rapid->SetLamp(true, kRapidLamp);
    else
        rapid->ResetColors();
}

void CMerkanView::OnFeedClick(int x)
{
    CPanelWorkerLink* link = Link();
    QWidget* feed = Control(kIdFeed);
    if (!link || !m_controlsEnabled || !ManualHost(link) || x < 0 || x >= feed->width())
        return;
    // The right half raises the feed and the left half lowers it; with a width of 100, x = 51
    // raises and x = 50 still lowers.
    if (x > feed->width() / 2)
        HandFeedUp();
    else
        HandFeedDown();
    // The click selects an ordinary feed, so the rapid lamp must not stay lit.
    Button(kIdRapid)->SetLamp(false, QColor());
}

// ---- tool calibration --------------------------------------------------------------------------

void CMerkanView::StartCalibration()
{
    CPanelWorkerLink* link = Link();
    // Calibration starts from an axis edit: it clears the tool's corrections in the worker and
    // notes the present X and Z as marks. StoreCorrection later takes the distance from these
    // marks. Both marks are noted whichever axis is edited, so X and Z can be measured in turn.
    if ((m_editedDisplay == kEditX || m_editedDisplay == kEditZ) && link && m_controlsEnabled) {
        SIMPLE_TOOL_TYPE tool = SIMPLE_TOOL_TYPE::Zero();
        link->Worker()->GetMachineState(&tool);
        tool.PrimX = tool.PrimY = tool.PrimZ = tool.PrimC = 0.0;
        tool.SecX = tool.SecY = tool.SecZ = tool.SecC = 0.0;
        link->Worker()->SetMachineState(&tool);
        // The marks are the position the operator sees; right after the shown values were
        // forgotten they are read from the worker.
        CMD_PARAMS position;
        position.Init();
        link->Worker()->GetPos(&position);
        for (int mark = 0; mark < 2; ++mark) {
            const int axis = mark == 0 ? CMD_PARAMS::X : CMD_PARAMS::Z;
            // m_shownAxis holds NaN until a value has been written. Index 0 of the marks is X and
            // index 1 is Z, unlike the axis numbers, where Z is 2.
            m_calibrationMark[mark] = std::isnan(m_shownAxis[axis]) ? position.m_start[axis] : m_shownAxis[axis];
        }
    }
    EndEditDisplay(true);
}

void CMerkanView::StoreCorrection(bool primary)
{
    CPanelWorkerLink* link = Link();
    if (!link || !m_controlsEnabled || link->IsRequestPending())
        return;
    SIMPLE_TOOL_TYPE tool = SIMPLE_TOOL_TYPE::Zero();
    // The present corrections are read first, so that writing the tool back changes one of them
    // and keeps the rest.
    link->Worker()->GetMachineState(&tool);
    CMD_PARAMS position;
    position.Init();
    link->Worker()->GetPos(&position);
    const auto shown = [&](int axis) {
        return std::isnan(m_shownAxis[axis]) ? position.m_start[axis] : m_shownAxis[axis];
    };
    // The correction is the travel since StartCalibration: with a mark of 40 and 42.5 now shown,
    // 2.5 is stored. It goes to the primary or the secondary value of the edited axis.
    if (m_editedDisplay == kEditX)
        (primary ? tool.PrimX : tool.SecX) = shown(CMD_PARAMS::X) - m_calibrationMark[0];
    else if (m_editedDisplay == kEditZ)
        (primary ? tool.PrimZ : tool.SecZ) = shown(CMD_PARAMS::Z) - m_calibrationMark[1];
    // Forgetting the shown corrections makes the next refresh write them again.
    m_shownPrimaryX = m_shownPrimaryZ = kNotShown;
    link->Worker()->SetMachineState(&tool);
    EndEditDisplay(true);
}

// ---- reference ---------------------------------------------------------------------------------

void CMerkanView::ConfirmReference()
{
    // The click toggled the button: the next refresh gives it the machine's state again.
    m_lastReferenceState = 2;
    CPanelWorkerLink* link = Link();
    CVirtualDriver* driver = link ? link->Driver() : nullptr;
    if (!ManualHost(link) || link->IsRequestPending() || !driver)
        return;
    const int mode = driver->NeedsReference();
    // The axis is read before the prompt and before EndEditDisplay, which clears m_editedDisplay.
    // Mode 2 refers all axes together and gives -1; in other modes the operator must be editing
    // the axis to be referenced.
    const int axis = mode == 2 ? -1 : EditedAxis(m_editedDisplay);
    if (mode != 2 && axis < 0)
        return;
    char question[128];
    std::snprintf(question, sizeof question, kReferenceQuestion, axis < 0 ? kReferenceAllAxes : kReferenceAxes[axis]);
    // No is the preset answer, so a careless confirmation does not set the machine moving.
    const int answer = platform::Prompt(question, std::string_view(),
                                        platform::box::YesNo | platform::box::IconQuestion | platform::box::TopMost,
                                        platform::answer::No);
    // The edit ends whatever the answer, and before the request is made, so no typed value is left
    // open during the reference run.
    EndEditDisplay(true);
    if (answer == platform::answer::Yes)
        link->RequestReference(axis);
}
