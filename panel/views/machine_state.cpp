// The panel view's status displays written from the worker's position record, and the two
// operator tables it steps: feed override and hand feed.
#include "include/CVirtualDriver.h"
#include "include/CVirtualScriptApp.h"
#include "include/CVirtualWorker.h"
#include "panel/views/controls/marked_static.h"
#include "panel/views/display_format.h"
#include "panel/views/panel_worker_link.h"
#include "panel/views/zelvo_view.h"
#include "platform/keystate.h"

namespace {

// Text colours of a display whose unit is faulty or has no driver.
const QColor kFaultText(255, 0, 0), kFaultHighlight(255, 182, 193), kFaultShadow(139, 0, 0);
// An axis that still awaits its reference run.
const QColor kUnreferencedText(128, 128, 128), kUnreferencedHighlight(211, 211, 211),
    kUnreferencedShadow(169, 169, 169);
// Passed to GetAxisFault in place of an axis number; it lies outside the axis range 0 to 3 that
// ShowAxisValue accepts.
constexpr int kSpindleUnit = 100;

QString Text(const std::string& text)
{
    return QString::fromStdString(text);
}

}  // namespace

// Each display is compared with the value last written to it and is touched again when the two
// differ. Code that needs a rewrite despite an equal value sets the remembered one to kNotShown,
// as StepOverride and StepHandFeed do.
void CZelvoView::ShowMachineState(const CMD_PARAMS& record, CPanelWorkerLink* link)
{
    if (!link)
        return;
    CVirtualWorker* worker = link->Worker();
    CVirtualDriver* driver = link->Driver();

    const double speed = record.Letter('S');
    if (speed != m_shownSpindleSpeed) {
        CMyStatic* display = Display(kIdSpindle);
        if (!driver || driver->GetAxisFault(kSpindleUnit, 0) != 0) {
            display->SetTextColor(kFaultText, kFaultHighlight, kFaultShadow, false);
        } else {
            const DISPLAY_COLORS& colors = m_colors[kColorsS];
            display->SetTextColor(colors.text, colors.highlight, colors.shadow, false);
        }
        m_shownSpindleSpeed = speed;
        display->SetText(Text(panel_text::SpindleText(speed)));
    }

    int absolute = 0;
    worker->GetModalState(&absolute, nullptr, nullptr, nullptr);
    if (absolute != m_lastInc) {
        m_lastInc = absolute;
        // The lamp is lit when the worker's first modal value is 0 and dark for any other value.
        ApplyColors(Display(kIdIncLamp), m_colors[absolute ? kLampOff : kLampOn], CxStatic::kGradientMirror);
    }

    if (record.m_feedMode != m_lastFeedPerMinute)
        ApplyColors(Display(kIdMinLamp), m_colors[record.m_feedMode ? kLampOn : kLampOff], CxStatic::kGradientMirror);

    const double feed = record.Letter('F');
    CMyStatic* feedDisplay = Display(kIdFeed);
    CVirtualScriptApp* host = link->Host();
    // In manual mode the display has three sources in this order: the hand wheel's step, the
    // record's feed while the worker is busy, and otherwise the chosen hand feed. All three share
    // m_shownFeed although their units differ, so code that changes the source or the step resets
    // it to kNotShown.
    if (host && host->IsManualMode()) {
        const bool stepping = (m_editedDisplay >= 1 && m_editedDisplay <= 4) || m_handWheelMode;
        if (stepping && link->HasHandWheel()) {
            const double step = link->GetHandWheelStep();
            if (step != m_shownFeed) {
                feedDisplay->SetText(Text(panel_text::HandWheelStepText(step)));
                m_shownFeed = step;
            }
        } else if (worker->IsBusy()) {
            if (feed != m_shownFeed) {
                feedDisplay->SetText(Text(panel_text::FeedPerMinuteText(feed)));
                m_shownFeed = feed;
            }
        } else if (m_shownFeed != m_handFeed) {
            feedDisplay->SetText(Text(panel_text::FeedPerMinuteText(m_handFeed)));
            m_shownFeed = m_handFeed;
        }
    } else if (feed != m_shownFeed || record.m_feedMode != m_lastFeedPerMinute) {
        m_shownFeed = feed;
        feedDisplay->SetText(Text(panel_text::FeedText(feed, record.m_feedMode)));
    }
    // Stored last because both the lamp and the feed text compare against the old mode. Stored
    // earlier, a change between mm/min and mm per revolution with an equal feed number would leave
    // the old unit on the display.
    m_lastFeedPerMinute = record.m_feedMode;

    const double factor = worker->GetFactor1();
    if (factor != m_shownOverride) {
        m_shownOverride = factor;
        CMyStatic* display = Display(kIdOverride);
        display->SetText(Text(panel_text::OverrideText(factor)));
        // The exact comparison fits the table of steps, which holds 1.0 itself; any other factor
        // gets a yellow background as a reminder that the feed is altered.
        if (factor == 1.0)
            display->SetBkColor(ButtonFaceColor(), ButtonFaceGradient(), CxStatic::kGradientVertical, false);
        else
            display->SetBkColor(QColor(255, 255, 0), QColor(255, 255, 0), CxStatic::kGradientVertical, false);
        display->repaint();
    }

    if (m_running && driver) {
        const int load = driver->GetBufferLoad();
        // A load of 0 or less is neither passed on nor remembered, so the progress keeps its last
        // positive value.
        if (load > 0 && load != m_lastBufferLoad) {
            if (m_libraryHost)
                m_libraryHost->SetProgress(load);
            m_lastBufferLoad = load;
        }
    }
}

void CZelvoView::ShowAxisValue(double value, int axis, CMyStatic* display, const DISPLAY_COLORS& colors,
                               CPanelWorkerLink* link, int minusMarker, int plusMarker, int referenceMarker)
{
    if (axis < 0 || axis > 3 || !display)
        return;
    // The raw value is kept as well as its text; the calibration in CMerkanView measures with it.
    m_shownAxis[axis] = value;
    display->m_showMinus = minusMarker;
    display->m_showPlus = plusMarker;
    display->m_showReference = referenceMarker;
    CVirtualDriver* driver = link ? link->Driver() : nullptr;
    // A missing link or driver gives the fault colours, just like a reported fault. The grey of a
    // missing reference is considered for an axis without a fault, and then only if the driver
    // asks for referencing at all.
    if (driver && driver->GetAxisFault(axis, 0) == 0) {
        if (driver->NeedsReference() != 0 && driver->IsAxisReferenced(axis) == 0)
            display->SetTextColor(kUnreferencedText, kUnreferencedHighlight, kUnreferencedShadow, false);
        else
            display->SetTextColor(colors.text, colors.highlight, colors.shadow, false);
    } else {
        display->SetTextColor(kFaultText, kFaultHighlight, kFaultShadow, false);
    }
    display->SetText(Text(panel_text::AxisText(value)));
    // A new axis value makes the remembered difference void until ShowAxisValue2 writes it again.
    m_shownAxisDifference[axis] = kNotShown;
}

void CZelvoView::ShowAxisValue2(double value, int axis, CxStatic* display)
{
    if (axis < 0 || axis > 3 || !display)
        return;
    m_shownAxisDifference[axis] = value;
    display->SetText(Text(panel_text::AxisText(value)));
}

double CZelvoView::NextOverride(double current, int step)
{
    return panel_text::NextOverride(current, step);
}

int CZelvoView::OverrideUp()
{
    return StepOverride(+1);
}

int CZelvoView::OverrideDown()
{
    return StepOverride(-1);
}

int CZelvoView::StepOverride(int step)
{
    const double old = m_override;
    m_override = NextOverride(m_override, step);
    CPanelWorkerLink* link = Link();
    // At either end of the table the step leaves the factor as it was, and the worker is not
    // troubled.
    if (m_override != old && link) {
        link->Worker()->SetFactors(m_override, 1.0);
        // Forgetting the shown factor before the refresh makes ShowMachineState write the
        // percentage and its background again.
        m_shownOverride = kNotShown;
        UpdatePosition(0, 0);
    }
    return 1;
}

void CZelvoView::HandFeedUp()
{
    StepHandFeed(true);
}

void CZelvoView::HandFeedDown()
{
    StepHandFeed(false);
}

void CZelvoView::StepHandFeed(bool up)
{
    CPanelWorkerLink* link = Link();
    // With Shift or Control held, or while the worker is busy, the key changes nothing.
    if (platform::IsKeyDown(platform::Key::Shift) || platform::IsKeyDown(platform::Key::Control) || !link ||
        link->Worker()->IsBusy())
        return;
    // The same keys serve two tables: with no display edited and no hand-wheel mode they step the
    // hand feed, otherwise they step the hand wheel's increment. This matches the choice of text
    // in ShowMachineState.
    if (m_editedDisplay == 0 && !m_handWheelMode) {
        m_handFeed = panel_text::NextHandFeed(m_handFeed, up);
        link->SetHandFeed(m_handFeed);
    } else if (up) {
        link->HandWheelStepUp();
    } else {
        link->HandWheelStepDown();
    }
    // The number may equal the one on display while its meaning has changed, so the feed text is
    // forced to be rewritten.
    m_shownFeed = kNotShown;
    UpdatePosition(0, 0);
}
