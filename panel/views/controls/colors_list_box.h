// COXColorsListBox: a list whose rows are a colour swatch and a name (the item's colour kept with
// it), with an in-place renaming mode and a colour pick that a caller may switch on. The display
// page's colour list is the derived CColorsListBox, which ignores double clicks.
#pragma once

#include <QLineEdit>
#include <QListWidget>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QTimer>
#include <cstdint>
#include <functional>

class COXColorsListBox : public QListWidget {
    Q_OBJECT

public:
    // The answer of PickColor when nothing was picked (not a colour: bit 24 set).
    static constexpr uint32_t kNoColor = 0x1000000;

    explicit COXColorsListBox(QWidget* parent = nullptr);
    ~COXColorsListBox() override;

    // Colours are 0x00BBGGRR values. AddColor answers the new index.
    int AddColor(const QString& name, uint32_t color);
    // 1 and the colour for an index in the list, else 0.
    int GetColor(int index, uint32_t* color) const;
    // Only while some item is selected: sets the colour and keeps the selection; 1 when done.
    int SetColor(int index, uint32_t color, bool repaint = true);

    // The parent's say on a change; answering false refuses it. Unset: approved.
    std::function<bool(int index, uint32_t color)> m_approveColorChange;
    std::function<bool(int index, const QString& name)> m_approveRename;

    virtual uint32_t PickColor(bool apply);
    virtual void EnableRenaming(bool enable) { m_renaming = enable; }
    virtual void EnableTypeToRename(bool enable) { m_typeToRename = enable; }
    virtual bool ApproveColor(int index, uint32_t color);
    virtual bool BeginRename(int index, const QString& startText = QString());
    // Swatch and text parts of an item rectangle.
    virtual void GetItemParts(const QRect& item, QRect* swatch, QRect* text) const;
    virtual void EndRename();
    virtual bool MovedFromClick(const QPoint& point) const;

    QLineEdit* RenameEdit() const { return m_edit; }
    int EditedIndex() const { return m_editIndex; }

    // Swatch width for an item height: (height - 1) x the golden ratio, truncated.
    static int SwatchWidth(int itemHeight);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    class Delegate;
    void ApproveRename();

    QPointer<QLineEdit> m_edit;
    QPoint m_clickPoint{-1, -1};
    int m_editIndex = -1;
    bool m_renaming = false;
    bool m_typeToRename = false;
    QTimer m_renameTimer;
};

// The display page's list: the right button acts as a plain list's, a double click does nothing.
class CColorsListBox : public COXColorsListBox {
    Q_OBJECT

public:
    using COXColorsListBox::COXColorsListBox;

protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override;
};
