// The main frame's keys that are no accelerators: Ctrl+Tab and Ctrl+Shift+Tab cycle the editor tabs,
// and the keypad's plus and minus go to the active panel unless a text field takes them. They are
// caught for the whole application before any widget sees them, as long as the key is meant for the
// frame or one of its windows.
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QDockWidget>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <Qsci/qsciscintillabase.h>

#include "app/editor_pane.h"
#include "app/main_frame.h"
#include "app/toolchain_module.h"

namespace {

// The keypad keys the active panel takes, as the panels know them (key-down message, virtual key).
struct PanelKey {
    int qtKey;
    uintptr_t virtualKey;
};
constexpr unsigned kKeyDownMessage = 0x0100;
constexpr PanelKey kPanelKeys[] = {{Qt::Key_Plus, 0x6B}, {Qt::Key_Minus, 0x6D}};
constexpr int kWorkModeSimulation = 1;

// Whether typing into the widget puts text somewhere: a writable editor or field. There the
// keypad's signs are text (a negative value in a program), never the panel's feed override.
bool TakesText(QObject* object)
{
    auto* widget = qobject_cast<QWidget*>(object);
    if (!widget)
        return false;
    if (auto* editor = qobject_cast<QsciScintillaBase*>(widget))
        return editor->SendScintilla(QsciScintillaBase::SCI_GETREADONLY) == 0;
    if (auto* line = qobject_cast<QLineEdit*>(widget))
        return !line->isReadOnly();
    if (auto* text = qobject_cast<QTextEdit*>(widget))
        return !text->isReadOnly();
    if (auto* plain = qobject_cast<QPlainTextEdit*>(widget))
        return !plain->isReadOnly();
    if (auto* spin = qobject_cast<QAbstractSpinBox*>(widget))
        return !spin->isReadOnly();
    if (auto* combo = qobject_cast<QComboBox*>(widget))
        return combo->isEditable();
    return false;
}

}  // namespace

void CMainFrame::InstallFrameKeys()
{
    qApp->installEventFilter(this);
}

bool CMainFrame::IsFrameWidget(QObject* object) const
{
    // The frame's own window and its floating panes; a dialog keeps its keys (its tabs cycle).
    const auto* widget = qobject_cast<const QWidget*>(object);
    const QWidget* top = widget ? widget->window() : nullptr;
    return top && (top == this || (qobject_cast<const QDockWidget*>(top) && top->parentWidget() == this));
}

bool CMainFrame::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress || !m_editorPane || !IsFrameWidget(watched))
        return QMainWindow::eventFilter(watched, event);
    const auto* key = static_cast<const QKeyEvent*>(event);
    const Qt::KeyboardModifiers modifiers = key->modifiers();
    const int workMode = m_editorPane->WorkMode();
    if ((key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) && (modifiers & Qt::ControlModifier)) {
        // In manual mode the tabs stay (the tab widget would otherwise cycle them on its own).
        if (workMode == CEditorPane::kWorkModeManual)
            return true;
        const bool back = key->key() == Qt::Key_Backtab || (modifiers & Qt::ShiftModifier);
        m_editorPane->CycleTab(back ? -1 : 1);
        return true;
    }
    if (!(modifiers & Qt::KeypadModifier) || workMode == kWorkModeSimulation || TakesText(watched) ||
        TakesText(QApplication::focusWidget()))
        return QMainWindow::eventFilter(watched, event);
    const auto send = ToolChain().m_MessageToActivePanel;
    for (const PanelKey& panelKey : kPanelKeys) {
        if (key->key() == panelKey.qtKey && send)
            return send(0, kKeyDownMessage, panelKey.virtualKey, 0) != 0;
    }
    return QMainWindow::eventFilter(watched, event);
}
