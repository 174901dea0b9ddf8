// COXPreviewDialog: the open-file dialog with a preview pane beside the file list. A checkable
// "Náhled" button shows and hides the pane, a splitter sizes it (neither side narrower than 50
// pixels), and the state and the pane's width are remembered in the user's settings. Viewers draw the
// selected file into the pane: bitmaps through COXDIB; anything else shows "Náhled není k dispozici".
#pragma once

#include <QFileDialog>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QWidget>
#include <memory>
#include <vector>

#include "widgets/dib.h"

class COXPreviewDialog;
class QPainter;
class QPlainTextEdit;
class QSplitter;
class QToolButton;

class COXFileViewer {
public:
    virtual ~COXFileViewer() = default;
    // Takes a new file (empty: none); true when this viewer shows it.
    virtual bool OnNewFileSelect(const QString& file, bool alreadyHandled) = 0;
    virtual bool OnPaintPreview(QPainter& painter, const QRect& rect) = 0;
    virtual void OnChangeSize() {}
    virtual void OnShowPreview(bool) {}
    virtual void OnCreatePreviewWnd(QWidget*) {}
    virtual void OnDestroyPreviewWnd(QWidget*) {}
    bool CanView() const { return m_canView; }

protected:
    bool m_canView = false;
};

// Where a picture goes in a pane: its own size when it fits, else shrunk keeping its proportions;
// centred either way.
QRect FitPictureRect(const QSize& picture, const QRect& pane);

class COXGraphicsFileViewer : public COXFileViewer {
public:
    bool OnNewFileSelect(const QString& file, bool alreadyHandled) override;
    bool OnPaintPreview(QPainter& painter, const QRect& rect) override;
    const COXDIB& Bitmap() const { return m_dib; }

private:
    COXDIB m_dib;
};

// A read-only text pane that is made with the preview pane but never takes a file.
class COXTextFileViewer : public COXFileViewer {
public:
    bool OnNewFileSelect(const QString&, bool) override { return m_canView = false; }
    bool OnPaintPreview(QPainter&, const QRect&) override { return false; }
    void OnCreatePreviewWnd(QWidget* pane) override;
    void OnDestroyPreviewWnd(QWidget* pane) override;
    void OnChangeSize() override;

private:
    QPointer<QPlainTextEdit> m_edit;
};

class COXPreviewWnd : public QWidget {
    Q_OBJECT

public:
    COXPreviewWnd(COXPreviewDialog* dialog, QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    COXPreviewDialog* m_dialog;
};

class COXPreviewDialog : public QFileDialog {
    Q_OBJECT

public:
    static constexpr int kMinimumWidth = 50;

    COXPreviewDialog(QWidget* parent = nullptr, const QString& caption = QString(),
                     const QString& directory = QString(), const QString& filter = QString());
    ~COXPreviewDialog() override;

    void ShowPreview(bool show);
    bool IsPreviewShown() const { return m_shown; }
    void UpdatePreview();
    // Takes the path as the selected file when it names an existing file, else none.
    void SelectFile(const QString& path);
    // The pane's width in pixels, kept within the limits of the splitter.
    void SetPreviewOffset(int offset);
    int PreviewOffset() const;
    QString SelectedFile() const { return m_selectedFile; }
    QWidget* PreviewPane() const { return m_pane; }
    QToolButton* PreviewButton() const { return m_button; }
    const std::vector<std::unique_ptr<COXFileViewer>>& Viewers() const { return m_viewers; }

    void PaintPreview(QPainter& painter, const QRect& rect);
    void NotifyResized();
    static void DrawNoPreview(QPainter& painter, const QRect& rect);

    static QString SettingsGroup() { return QStringLiteral("COXPreviewDialog Settings"); }

protected:
    void done(int result) override;
    void showEvent(QShowEvent* event) override;

private:
    void SaveSettings();

    bool m_shown = false;
    bool m_shownAtUpdate = false;
    QString m_selectedFile;
    QString m_lastFile;
    std::vector<std::unique_ptr<COXFileViewer>> m_viewers;
    QPointer<QSplitter> m_splitter;
    COXPreviewWnd* m_pane = nullptr;
    QToolButton* m_button = nullptr;
    int m_offset = 0;
    bool m_saved = false;
};
