// COXStatic: a label with its own copy of a font, a text colour, a background colour painted when the
// control is erased (or none, so the parent shows through) and a tooltip that can follow its text.
// The calculator's display and the program's help-pane labels use it.
#pragma once

#include <QColor>
#include <QFont>
#include <QLabel>

class COXStatic : public QLabel {
    Q_OBJECT

public:
    explicit COXStatic(QWidget* parent = nullptr, const QString& text = QString());

    // An invalid colour leaves the background unpainted.
    void SetBkColor(const QColor& color, bool redraw = true);
    QColor GetBkColor() const { return m_bkColor; }
    void SetTextColor(const QColor& color, bool redraw = true);
    QColor GetTextColor() const { return m_textColor; }
    bool SetTextFont(const QFont& font, bool redraw = true);

    // The tooltip shows the label's text while it is active and wanted (both off by default in the
    // program; a subclass may want none at all).
    void SetToolTipActive(bool active);
    void SetToolTipWanted(bool wanted);
    void SetToolTipText(const QString& text);  // an own text; an empty one follows the label again

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

private:
    QString TipText() const;

    QColor m_bkColor;
    QColor m_textColor;
    bool m_tipActive = false;
    bool m_tipWanted = true;
    QString m_ownTipText;
};
