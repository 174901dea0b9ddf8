// The preview pane joins the file dialog's own splitter, and its button the dialog's tool buttons; the
// dialog is Qt's non-native one, whose parts can be reached.
#include "widgets/preview_dialog.h"

#include <QBoxLayout>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QPainter>
#include <QPlainTextEdit>
#include <QSettings>
#include <QSplitter>
#include <QTimer>
#include <QToolButton>

namespace {

// Routes the dialog's selection to a list of viewers and the pane's painting back through them.
// Selecting a file, entering a folder or toggling the button ends in UpdatePreview, which offers
// the file to the viewers in order; the pane's paint event then asks them in the same order and
// falls back to a message when none draws. The pane exists only while the preview is switched on,
// so viewers make and drop their own widgets with it. Its width outlives it in m_offset, which
// goes to the settings when the dialog closes.
const char* const kPreviewKey = "Preview";
const char* const kOffsetKey = "Preview Window Offset";

// Searches the layout tree depth first for the box layout that directly holds the widget, and
// gives the widget's position in index. If the holder is some other kind of layout, index is
// written although the result is null, so the pointer is what callers must test.
QBoxLayout* LayoutHolding(QLayout* layout, QWidget* widget, int& index)
{
    if (!layout)
        return nullptr;
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem* item = layout->itemAt(i);
        if (item->widget() == widget) {
            index = i;
            return qobject_cast<QBoxLayout*>(layout);
        }
        if (QBoxLayout* inner = LayoutHolding(item->layout(), widget, index))
            return inner;
    }
    return nullptr;
}

}  // namespace

QRect FitPictureRect(const QSize& picture, const QRect& pane)
{
    if (picture.isEmpty() || pane.isEmpty())
        return QRect();
    QSize size = picture;
    // Only a picture too large for the pane is scaled, so small ones are not enlarged. In a 100 by
    // 100 pane at the origin, 400 by 200 shrinks to 100 by 50 at (0, 25), and 40 by 20 keeps its
    // size at (30, 40).
    if (size.width() > pane.width() || size.height() > pane.height())
        size = picture.scaled(pane.size(), Qt::KeepAspectRatio);
    return QRect(pane.left() + (pane.width() - size.width()) / 2, pane.top() + (pane.height() - size.height()) / 2,
                 size.width(), size.height());
}

bool COXGraphicsFileViewer::OnNewFileSelect(const QString& file, bool alreadyHandled)
{
    // The last picture is dropped before any check, so an empty path, a file taken by an earlier
    // viewer or a failed read leaves nothing of it to paint.
    m_canView = false;
    m_dib.Empty();
    if (alreadyHandled || file.isEmpty() || !QFileInfo(file).isFile())
        return false;
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    m_canView = m_dib.ReadFromFile(file);
    QGuiApplication::restoreOverrideCursor();
    return m_canView;
}

bool COXGraphicsFileViewer::OnPaintPreview(QPainter& painter, const QRect& rect)
{
    if (!m_canView || m_dib.IsEmpty())
        return false;
    painter.fillRect(rect, QGuiApplication::palette().color(QPalette::Button));
    const QSize size = m_dib.GetSize();
    return m_dib.Paint(painter, FitPictureRect(size, rect), QRect(QPoint(0, 0), size));
}

void COXTextFileViewer::OnCreatePreviewWnd(QWidget* pane)
{
    m_edit = new QPlainTextEdit(pane);
    m_edit->setReadOnly(true);
    m_edit->setFont(QFontDatabase::systemFont(QFontDatabase::GeneralFont));
    m_edit->setGeometry(pane->rect());
    m_edit->hide();
}

void COXTextFileViewer::OnDestroyPreviewWnd(QWidget*)
{
    delete m_edit.data();
}

void COXTextFileViewer::OnChangeSize()
{
    if (m_edit && m_edit->parentWidget())
        m_edit->setGeometry(m_edit->parentWidget()->rect());
}

COXPreviewWnd::COXPreviewWnd(COXPreviewDialog* dialog, QWidget* parent) : QWidget(parent), m_dialog(dialog)
{
    setMinimumWidth(COXPreviewDialog::kMinimumWidth);
}

void COXPreviewWnd::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    m_dialog->PaintPreview(painter, rect());
}

void COXPreviewWnd::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_dialog->NotifyResized();
}

COXPreviewDialog::COXPreviewDialog(QWidget* parent, const QString& caption, const QString& directory,
                                   const QString& filter)
    : QFileDialog(parent, caption, directory, filter)
{
    // This comes before the lookups by name below, because the splitter and the tool button exist
    // only in Qt's own dialog. Without the splitter ShowPreview makes no pane; without the tool
    // button the new button is put in no layout.
    setOption(QFileDialog::DontUseNativeDialog, true);
    setFileMode(QFileDialog::ExistingFile);
    m_viewers.push_back(std::make_unique<COXGraphicsFileViewer>());
    m_viewers.push_back(std::make_unique<COXTextFileViewer>());

    m_splitter = findChild<QSplitter*>(QStringLiteral("splitter"));
    m_button = new QToolButton(this);
    m_button->setText(QString::fromUtf8("Náhled"));
    m_button->setToolTip(QString::fromUtf8("Ukáže náhled vybraného souboru (text nebo bitmapa)"));
    m_button->setCheckable(true);
    m_button->setAutoRaise(true);
    if (QToolButton* last = findChild<QToolButton*>(QStringLiteral("detailModeButton"))) {
        int index = -1;
        if (QBoxLayout* row = LayoutHolding(layout(), last, index))
            row->insertWidget(index + 1, m_button);
    }
    connect(m_button, &QToolButton::toggled, this, [this](bool on) { ShowPreview(on); });
    connect(this, &QFileDialog::currentChanged, this, &COXPreviewDialog::SelectFile);
    connect(this, &QFileDialog::directoryEntered, this, [this] { SelectFile(QString()); });

    QSettings settings;
    settings.beginGroup(SettingsGroup());
    const bool show = settings.value(QLatin1String(kPreviewKey), int(m_shown)).toInt() != 0;
    const int offset = settings.value(QLatin1String(kOffsetKey), 0).toInt();
    settings.endGroup();
    ShowPreview(show);
    if (offset > 0)
        SetPreviewOffset(offset);
}

COXPreviewDialog::~COXPreviewDialog()
{
    // Covers a dialog destroyed without passing through done; after done, m_saved turns this call
    // into a no-op.
    SaveSettings();
    if (m_pane) {
        for (auto& viewer : m_viewers)
            viewer->OnDestroyPreviewWnd(m_pane);
    }
}

void COXPreviewDialog::SaveSettings()
{
    if (m_saved)
        return;
    m_saved = true;
    QSettings settings;
    settings.beginGroup(SettingsGroup());
    settings.setValue(QLatin1String(kPreviewKey), int(m_shown));
    settings.setValue(QLatin1String(kOffsetKey), m_offset);
    settings.endGroup();
}

void COXPreviewDialog::showEvent(QShowEvent* event)
{
    QFileDialog::showEvent(event);
    // The remembered width applies once the splitter has its size.
    QTimer::singleShot(0, this, [this] {
        if (m_pane && m_offset > 0)
            SetPreviewOffset(m_offset);
    });
}

void COXPreviewDialog::done(int result)
{
    SaveSettings();
    QFileDialog::done(result);
}

void COXPreviewDialog::ShowPreview(bool show)
{
    if (show && !m_pane && m_splitter) {
        m_pane = new COXPreviewWnd(this, m_splitter);
        m_pane->setObjectName(QStringLiteral("previewPane"));
        m_splitter->addWidget(m_pane);
        m_splitter->setCollapsible(m_splitter->indexOf(m_pane), false);
        // The file list keeps at least the same minimum as the pane.
        for (int i = 0; i < m_splitter->count() - 1; ++i)
            m_splitter->widget(i)->setMinimumWidth(std::max(m_splitter->widget(i)->minimumWidth(), kMinimumWidth));
        for (auto& viewer : m_viewers)
            viewer->OnCreatePreviewWnd(m_pane);
        if (m_offset > 0)
            SetPreviewOffset(m_offset);
    } else if (!show && m_pane) {
        for (auto& viewer : m_viewers)
            viewer->OnDestroyPreviewWnd(m_pane);
        delete m_pane;
        m_pane = nullptr;
    }
    {
        // The button's toggled signal leads back into this method, so it is silenced while the
        // button is brought in line with the state.
        const QSignalBlocker block(m_button);
        m_button->setChecked(show);
    }
    const bool changed = show != m_shown;
    m_shown = show;
    UpdatePreview();
    if (changed) {
        for (auto& viewer : m_viewers)
            viewer->OnShowPreview(show);
    }
}

void COXPreviewDialog::SelectFile(const QString& path)
{
    m_selectedFile = !path.isEmpty() && QFileInfo(path).isFile() ? path : QString();
    UpdatePreview();
}

void COXPreviewDialog::UpdatePreview()
{
    // Both the file and the shown state must be unchanged to skip the work: hiding passes an empty
    // path so that viewers drop their file, and showing again must load the same file anew.
    if (m_selectedFile.compare(m_lastFile, Qt::CaseInsensitive) == 0 && m_shown == m_shownAtUpdate)
        return;
    const QString file = m_shown ? m_selectedFile : QString();
    bool handled = false;
    // Each viewer is called even after one took the file, so that the later ones can clear what
    // they held.
    for (auto& viewer : m_viewers) {
        if (viewer->OnNewFileSelect(file, handled))
            handled = true;
    }
    if (m_pane)
        m_pane->update();
    m_lastFile = m_selectedFile;
    m_shownAtUpdate = m_shown;
}

int COXPreviewDialog::PreviewOffset() const
{
    return m_pane && m_pane->isVisible() ? m_pane->width() : m_offset;
}

void COXPreviewDialog::SetPreviewOffset(int offset)
{
    // Without a visible pane there are no sizes to divide, so the wish is stored unclamped and the
    // limits apply in a later call.
    if (!m_pane || !m_splitter || !m_pane->isVisible() || m_splitter->width() <= 0) {
        m_offset = offset;
        return;
    }
    QList<int> sizes = m_splitter->sizes();
    const int paneIndex = m_splitter->indexOf(m_pane);
    int total = 0;
    for (int s : sizes)
        total += s;
    const int others = total - sizes[paneIndex];
    const int listIndex = paneIndex - 1;
    // Neither the file list nor the pane gets narrower than the minimum.
    const int room = sizes[listIndex] + sizes[paneIndex];
    // Only the pane and the section before it trade space. For sizes 130, 400, 200 and an offset
    // of 300, room is 600 and the result 130, 300, 300; an offset of 900 is cut to 550. The inner
    // max keeps the upper bound at 50 when room is under 100, since std::clamp needs a lower bound
    // no greater than the upper.
    const int pane = std::clamp(offset, kMinimumWidth, std::max(kMinimumWidth, room - kMinimumWidth));
    sizes[listIndex] = room - pane;
    sizes[paneIndex] = pane;
    (void)others;
    m_splitter->setSizes(sizes);
    m_offset = m_splitter->sizes().value(paneIndex, pane);
    NotifyResized();
}

void COXPreviewDialog::NotifyResized()
{
    // A drag of the splitter is remembered here, through the pane's resize event. The width of a
    // hidden pane is ignored, so it cannot replace the remembered one.
    if (m_pane && m_pane->isVisible())
        m_offset = m_pane->width();
    for (auto& viewer : m_viewers)
        viewer->OnChangeSize();
}

void COXPreviewDialog::PaintPreview(QPainter& painter, const QRect& rect)
{
    for (auto& viewer : m_viewers) {
        if (viewer->OnPaintPreview(painter, rect))
            return;
    }
    DrawNoPreview(painter, rect);
}

void COXPreviewDialog::DrawNoPreview(QPainter& painter, const QRect& rect)
{
    // Filling the whole area first covers whatever a viewer drew before it reported failure.
    painter.fillRect(rect, QGuiApplication::palette().color(QPalette::Button));
    painter.setFont(QFontDatabase::systemFont(QFontDatabase::GeneralFont));
    painter.setPen(QGuiApplication::palette().color(QPalette::ButtonText));
    painter.drawText(rect, Qt::AlignCenter | Qt::TextSingleLine, QString::fromUtf8("Náhled není k dispozici"));
}
