// The settings pages' shared conventions: numbered controls, calculator edits and the page's own
// wrapping Tab order.
#include "panel/views/settings/settings_page.h"

#include <QAbstractButton>
#include <QApplication>

CSettingsPage::CSettingsPage(QWidget* parent) : QWidget(parent) {}

void CSettingsPage::InitPage()
{
    FitDropButtons();
}

QWidget* CSettingsPage::Control(int id) const
{
    const auto it = m_controls.find(id);
    return it == m_controls.end() ? nullptr : it->second;
}

COXCalculatorEdit* CSettingsPage::Edit(int id) const
{
    // Null for an unknown number and also for a control of another kind, such as a check box.
    return dynamic_cast<COXCalculatorEdit*>(Control(id));
}

QAbstractButton* CSettingsPage::Button(int id) const
{
    return qobject_cast<QAbstractButton*>(Control(id));
}

bool CSettingsPage::IsChecked(int id) const
{
    const QAbstractButton* button = Button(id);
    return button && button->isChecked();
}

void CSettingsPage::SetChecked(int id, bool checked)
{
    if (QAbstractButton* button = Button(id))
        button->setChecked(checked);
}

COXCalculatorEdit* CSettingsPage::AddEdit(int id)
{
    // Add registers the number first; the list entry is what lets FitDropButtons reach the edit
    // later.
    auto* edit = Add(id, new COXCalculatorEdit(this));
    m_edits.push_back(edit);
    return edit;
}

void CSettingsPage::FitDropButtons()
{
    if (m_edits.empty())
        return;
    // The height is taken as it is at the time of the call, so a later change of the edits' size
    // needs another call.
    const int height = m_edits.front()->contentsRect().height();
    for (COXCalculatorEdit* edit : m_edits) {
        if (edit->ButtonWidth() != height)
            edit->SetButtonWidth(height);
    }
}

// Searches from the focused control to the end in the given direction, then once more from the
// opposite end. With {true, false, true} and focus on 0, a forward step skips 1 and gives 2; a
// backward step has nothing before 0, wraps and also gives 2. If the focused control is the only
// enabled one, the result is -1.
int NextTabStop(const std::vector<bool>& enabled, int focused, bool backwards)
{
    const int count = int(enabled.size());
    if (focused < 0 || focused >= count)
        return count > 0 ? 0 : -1;
    const int step = backwards ? -1 : 1;
    for (int i = focused + step; i >= 0 && i < count; i += step) {
        if (enabled[size_t(i)])
            return i;
    }
    // Wrapped: from the other end, never the focused control itself.
    for (int i = backwards ? count - 1 : 0; i >= 0 && i < count; i += step) {
        if (i != focused && enabled[size_t(i)])
            return i;
    }
    return -1;
}

bool CSettingsPage::MoveTabFocus(bool backwards)
{
    if (m_tabOrder.empty() || !isVisible())
        return false;
    std::vector<bool> enabled;
    int focused = -1;
    QWidget* focus = QApplication::focusWidget();
    for (size_t i = 0; i < m_tabOrder.size(); ++i) {
        QWidget* control = Control(m_tabOrder[i]);
        // One entry is added for each number of m_tabOrder, even when it has no control, so that
        // the index NextTabStop returns fits both lists.
        enabled.push_back(control && control->isEnabled() && control->isVisibleTo(this));
        if (control && control == focus)
            focused = int(i);
    }
    const int next = NextTabStop(enabled, focused, backwards);
    if (next < 0)
        return false;
    // A focus outside the list (a radio button, a picture) lands on the list's start.
    Control(m_tabOrder[size_t(next)])->setFocus(Qt::TabFocusReason);
    return true;
}

bool CSettingsPage::focusNextPrevChild(bool next)
{
    // Qt calls this for Tab and Shift+Tab. The flag is inverted because MoveTabFocus asks for
    // backwards; when it moves nothing, Qt's own step follows.
    if (MoveTabFocus(!next))
        return true;
    return QWidget::focusNextPrevChild(next);
}
