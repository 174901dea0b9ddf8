// COXCalculatorCtrl: the pocket calculator's face (display, base selector, scientific switch and 38
// keys) over a CalculatorEngine. COXCalculatorPopup: a borderless popup holding one calculator with OK
// and Cancel, whose Pick runs until the user settles on a number. The calculator edit opens the popup
// from its drop button; the program's help pane opens one on a value of a help page.
#pragma once

#include <QFont>
#include <QFrame>
#include <QPointer>
#include <QRect>
#include <QVector>
#include <QWidget>

#include "widgets/calculator_engine.h"

class COXBitmapButton;
class COXStatic;
class QCheckBox;
class QComboBox;
class QEventLoop;
class QKeyEvent;

// Which template's tooltips the keys carry: the program's Czech ones or the panel's English ones.
enum class CalcTips { Czech, English };

class COXCalculatorCtrl : public QFrame {
    Q_OBJECT

public:
    // Size of the calculator in dialog units; see DialogUnitsToPixels.
    static constexpr int kWidthDu = 168;
    static constexpr int kHeightDu = 131;
    static constexpr int kButtonCount = 38;

    COXCalculatorCtrl(QWidget* parent = nullptr, double value = 0, CalcTips tips = CalcTips::Czech,
                      const QFont* buttonFont = nullptr);

    widgets::CalculatorEngine& Engine() { return m_engine; }
    const widgets::CalculatorEngine& Engine() const { return m_engine; }

    void SetDecimalSeparator(QChar separator);
    void SetGroupSeparator(QChar separator);
    void SetOperand(double value, bool typed);
    void SetDisplayBase(widgets::CalcBase base);
    void SetScientific(bool on);
    void UpdateDisplay();
    QString DisplayText() const;

    // The key-board shortcuts of the keys (digits, operators, letters of the functions, Backspace,
    // Delete, F9). True when the key was one of them.
    bool HandleKey(QKeyEvent* event);
    // Runs the command of the key with the given control id (as a click does).
    void ExecuteCommand(int id);

    COXBitmapButton* Button(int id) const;
    QComboBox* BaseSelector() const { return m_baseSelector; }
    QCheckBox* ScientificSwitch() const { return m_scientificSwitch; }
    COXStatic* Display() const { return m_display; }

    static QRect DialogUnitsToPixels(const QRect& du, int baseX, int baseY);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void SetupButton(COXBitmapButton* button, const QColor& colour);

    widgets::CalculatorEngine m_engine;
    QFont m_buttonFont;
    QComboBox* m_baseSelector = nullptr;
    QCheckBox* m_scientificSwitch = nullptr;
    COXStatic* m_display = nullptr;
    QVector<COXBitmapButton*> m_buttons;  // in table order
};

// Placement of the popup relative to its anchor; see ComputePopupPosition.
struct PopupPlacement {
    bool fits = false;
    QPoint topLeft;
};

// Rectangles of the popup's parts for a calculator of w by h pixels and a dialog frame of the given
// width; all in the popup's client coordinates except popupSize.
struct PopupLayout {
    QRect calculator;
    QRect ok;
    QRect cancel;
    QSize popupSize;
};
PopupLayout ComputePopupLayout(int w, int h, int frameX, int frameY);

// Where a popup of the given size goes for the alignment (0 to 7) beside the anchor, inside a work
// area of workSize whose origin is (0, 0). When it cannot be placed as the alignment asks (or is larger
// than the work area), fits is false and topLeft is the last place tried, clamped onto the work area.
PopupPlacement ComputePopupPosition(int alignment, const QRect& anchor, int dx, int dy, const QSize& size,
                                    const QSize& workSize);

class COXCalculatorPopup : public QFrame {
    Q_OBJECT

public:
    enum Result { kRunning = 0, kOk = 1, kCancel = 2 };
    static constexpr int kFrameWidth = 3;

    explicit COXCalculatorPopup(CalcTips tips = CalcTips::Czech);
    ~COXCalculatorPopup() override;

    bool Create(QWidget* owner);
    // Runs until OK (Ctrl+Enter), Cancel (Esc), closing or, with closeOnFocusLoss, the focus leaving
    // the popup. True on OK; the chosen number is then Value().
    bool Pick(double value, int alignment, const QRect& anchor = QRect(), int dx = 0, int dy = 0,
              bool closeOnFocusLoss = true);
    double Value() const { return m_calculator->Engine().Accumulator(); }
    COXCalculatorCtrl* Calculator() const { return m_calculator; }
    COXBitmapButton* OkButton() const { return m_ok; }
    COXBitmapButton* CancelButton() const { return m_cancel; }
    bool IsPicking() const { return m_loop != nullptr; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    bool IsInside(const QWidget* widget) const;
    void End(int result);

    QFont m_font;
    COXCalculatorCtrl* m_calculator = nullptr;
    COXBitmapButton* m_ok = nullptr;
    COXBitmapButton* m_cancel = nullptr;
    QPointer<QWidget> m_owner;
    int m_result = kRunning;
    bool m_closeOnFocusLoss = false;
    QEventLoop* m_loop = nullptr;
};
