// The numeric field of the dialogs: COXParserEdit (the edit base under another name, where parsing
// edits sit), COXDropEdit (a drop button drawn at the field's right edge, opened by a click or by
// Alt+Enter) and COXCalculatorEdit, which reads its text as a number or an expression of the script
// language and drops a calculator popup down to pick a value.
#pragma once

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QStyle>

#include "widgets/calculator_ctrl.h"
#include "widgets/edit_base.h"

class COXParserEdit : public COXEdit {
public:
    using COXEdit::COXEdit;
};

// Prints the value with "%.6g" in the C locale; zeros at the end of the fraction (before any exponent)
// are removed, and the point with them when no digit is left after it.
QString FormatDouble(double value);

// The drop edit over an edit class. The button strip takes m_buttonWidth pixels at the right of the
// field; a press and release on it, or the drop key, calls OnDropDown.
template <class Base>
class COXDropEdit : public Base {
public:
    explicit COXDropEdit(QWidget* parent = nullptr) : Base(parent)
    {
        m_buttonWidth = this->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
        ApplyButtonWidth();
    }

    void SetButtonWidth(int width)
    {
        m_buttonWidth = width;
        ApplyButtonWidth();
    }
    int ButtonWidth() const { return m_buttonWidth; }
    QRect ButtonRect() const
    {
        const int frame = this->style()->pixelMetric(QStyle::PM_DefaultFrameWidth);
        const int right = this->width() - frame;
        const int width = std::min(m_buttonWidth, std::max(0, right - frame));
        return QRect(right - width, frame, width, std::max(0, this->height() - 2 * frame));
    }
    bool IsButtonPressed() const { return m_pressed; }
    bool IsButtonHot() const { return m_hot; }

    virtual bool OnDropDown() { return false; }

protected:
    // The drop key: Enter with Alt held.
    static constexpr int kDropKey = Qt::Key_Return;
    static constexpr Qt::KeyboardModifiers kDropModifiers = Qt::AltModifier;

    bool CanDrop() const { return this->isEnabled() && !this->isReadOnly(); }

    virtual QRect DrawButtonFrame(QPainter& painter, const QRect& rect, bool pressed)
    {
        const QPalette& colours = this->palette();
        const QColor light = colours.color(QPalette::Light);
        const QColor dark = colours.color(QPalette::Dark);
        const QColor topLeft = pressed ? dark : light;
        const QColor bottomRight = pressed ? light : dark;
        painter.setPen(topLeft);
        painter.drawLine(rect.topLeft(), rect.topRight());
        painter.drawLine(rect.topLeft(), rect.bottomLeft());
        painter.setPen(bottomRight);
        painter.drawLine(rect.bottomLeft(), rect.bottomRight());
        painter.drawLine(rect.topRight(), rect.bottomRight());
        const QRect inner = rect.adjusted(1, 1, -1, -1);
        painter.fillRect(inner, colours.color(QPalette::Button));
        return inner;
    }

    virtual void DrawButtonFace(QPainter& painter, const QRect& rect, bool pressed)
    {
        const bool grey = !this->isEnabled() || this->isReadOnly();
        painter.setPen(this->palette().color(grey ? QPalette::Disabled : QPalette::Active, QPalette::WindowText));
        const QRect face = pressed ? rect.translated(1, 1) : rect;
        painter.drawText(face, Qt::AlignBottom | Qt::AlignHCenter | Qt::TextSingleLine, QStringLiteral("..."));
    }

    void paintEvent(QPaintEvent* event) override
    {
        Base::paintEvent(event);
        QPainter painter(this);
        const bool pressed = m_pressed && m_hot;
        const QRect inner = DrawButtonFrame(painter, ButtonRect(), pressed);
        DrawButtonFace(painter, inner, pressed);
    }

    void mousePressEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton && ButtonRect().contains(event->position().toPoint())) {
            if (CanDrop()) {
                m_pressed = m_hot = true;
                this->update();
            }
            event->accept();
            return;
        }
        Base::mousePressEvent(event);
    }

    void mouseMoveEvent(QMouseEvent* event) override
    {
        if (m_pressed) {
            const bool hot = ButtonRect().contains(event->position().toPoint());
            if (hot != m_hot) {
                m_hot = hot;
                this->update();
            }
            event->accept();
            return;
        }
        Base::mouseMoveEvent(event);
    }

    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (m_pressed && event->button() == Qt::LeftButton) {
            // Released outside the button: the button comes up and nothing opens.
            const bool onButton = ButtonRect().contains(event->position().toPoint());
            m_pressed = m_hot = false;
            this->update();
            event->accept();
            if (onButton)
                OnDropDown();
            return;
        }
        Base::mouseReleaseEvent(event);
    }

    void keyPressEvent(QKeyEvent* event) override
    {
        const bool dropKey = (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
                             (event->modifiers() & kDropModifiers) == kDropModifiers;
        if (dropKey && CanDrop()) {
            if (m_pressed) {
                m_pressed = m_hot = false;
                this->update();
            }
            event->accept();
            OnDropDown();
            return;
        }
        Base::keyPressEvent(event);
    }

    void resizeEvent(QResizeEvent* event) override
    {
        Base::resizeEvent(event);
        ApplyButtonWidth();
    }

private:
    void ApplyButtonWidth()
    {
        // The text never runs under the button; a field no wider than the button shows no text.
        const QMargins margins = this->textMargins();
        this->setTextMargins(margins.left(), margins.top(), m_buttonWidth, margins.bottom());
    }

    int m_buttonWidth = 16;
    bool m_pressed = false;
    bool m_hot = false;
};

class COXCalculatorEdit : public COXDropEdit<COXParserEdit> {
public:
    explicit COXCalculatorEdit(QWidget* parent = nullptr, CalcTips tips = CalcTips::Czech);
    ~COXCalculatorEdit() override;

    // The field's number: its text when it is wholly a number, else the value of the expression it
    // holds (as far as the result reads as a number), 0 for a text that does not start like a number.
    // A value set is shown rounded ("%.6g"); while that text stands unchanged the field keeps the
    // value itself, so that a number only looked at comes back as it went in.
    double GetValue();
    void SetValue(double value);
    // True while the field shows the text of the last SetValue.
    bool ShowsSetValue() const;

    bool OnDropDown() override;
    COXCalculatorPopup* Popup() const { return m_popup; }

private:
    QPointer<COXCalculatorPopup> m_popup;  // a child of the edit, made on the first drop-down
    CalcTips m_tips;
    bool m_hasSetValue = false;
    double m_setValue = 0;
    QString m_setText;  // the text SetValue showed for m_setValue
};

// The value of a calculator edit's text (see COXCalculatorEdit::GetValue); exposed for tests.
double CalculatorEditValue(const QString& text);
