// The run-time dialogs' controls, keys and results.
#include "panel/views/runtime/runtime_dialogs.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QTimerEvent>
#include <QVBoxLayout>
#include <algorithm>

#include "widgets/bitmap_button.h"
#include "widgets/calculator_edit.h"
#include "widgets/operator_keys.h"
#include "widgets/text_static.h"

namespace {

// The pictures of the end and continue buttons: a stop square and a forward arrow on the
// transparent grey.
const QColor kTransparentGrey(192, 192, 192);
// The shapes in ButtonPicture use fixed coordinates made for 24 pixels, so changing this size
// means changing them too. The button width below follows it by itself.
constexpr int kPictureSize = 24;
// What a title bar takes beside its title: the window's icon and its three buttons, with room.
constexpr int kTitleBarButtonsWidth = 160;

// Paints the whole image in the grey that the caller also hands to LoadBitmap as the transparent
// colour, then draws one solid shape over it.
QImage ButtonPicture(bool forward)
{
    QImage image(kPictureSize, kPictureSize, QImage::Format_ARGB32);
    image.fill(kTransparentGrey);
    QPainter painter(&image);
    // Smoothed edges would blend the shape with the grey into colours that no longer equal the
    // transparent one and would stay visible as a fringe.
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(Qt::NoPen);
    if (forward) {
        painter.setBrush(QColor(0, 128, 0));
        const QPoint arrow[] = {{5, 3}, {20, 12}, {5, 21}};
        painter.drawPolygon(arrow, 3);
    } else {
        painter.setBrush(QColor(200, 0, 0));
        // With no pen this fills pixels 4 to 19 both ways, leaving 4 of the 24 free on each side.
        painter.drawRect(4, 4, 16, 16);
    }
    return image;
}

}  // namespace

// ---- break in a block ----

CDlgBreakInBlock::CDlgBreakInBlock(QWidget* parent, PanelKeySource keys) : QDialog(parent), m_keys(std::move(keys))
{
    setObjectName(QStringLiteral("BreakInBlockDialog"));
    setWindowTitle(QStringLiteral("Přerušení v bloku"));
    setModal(true);
    m_end = new COXBitmapButton(this, QStringLiteral("Ukončit\nUkončí běh CNC programu (M30)"));
    m_continue = new COXBitmapButton(
        this, QStringLiteral("Pokračovat\nPokračuje ve vykonávání CNC programu od místa přerušení"));
    m_interrupt = new COXBitmapButton(this, QStringLiteral("Přerušit\nPřeruší běh CNC programu"));
    const struct {
        COXBitmapButton* button;
        const char* name;
        int result;
    } buttons[] = {{m_end, "end", kEnd}, {m_continue, "continue", kContinue}, {m_interrupt, "interrupt", kInterrupt}};
    auto* layout = new QHBoxLayout(this);
    m_end->LoadBitmap(ButtonPicture(false), false, kTransparentGrey);
    m_continue->LoadBitmap(ButtonPicture(true), false, kTransparentGrey);
    for (const auto& entry : buttons) {
        entry.button->setObjectName(QLatin1String(entry.name));
        // Push buttons in a QDialog are auto-default, so Enter would press one; with this off
        // Enter presses none of the three.
        entry.button->setAutoDefault(false);
        entry.button->SetTextFont(font());
        // Wide enough for the picture and the caption side by side, each within its margins.
        const ButtonLayoutValues& margins = entry.button->LayoutValues();
        const int captionWidth =
            entry.button->fontMetrics()
                .boundingRect(QRect(), Qt::TextSingleLine | Qt::TextShowMnemonic, entry.button->GetText())
                .width();
        // The margins are subtracted, so negative x values add width. For example, with both at -5
        // and a caption of 60 pixels the sum is 24 + 10 + 60 + 10 = 104, which beats the floor of
        // 96; a caption of 40 gives 84 and the button keeps 96.
        entry.button->setMinimumSize(
            std::max(96, kPictureSize - 2 * margins.imageMargin.x() + captionWidth - 2 * margins.textMargin.x()), 48);
        entry.button->EnableToolTip(true);
        // Keys reach the focused button first: the dialog's key handling sees them there.
        entry.button->installEventFilter(this);
        // Copied because the table and its entries are gone when the constructor returns, while
        // the click handler lives as long as the button.
        const int result = entry.result;
        connect(entry.button, &QPushButton::clicked, this, [this, result] { End(result); });
        layout->addWidget(entry.button);
    }
}

void CDlgBreakInBlock::OnInitDialog()
{
    m_initialised = true;
    operator_keys::FlushKeyInput(kFlushPauseMs);
    // Read after the flush, so a key that went down while the flush ran counts as held too.
    // Without a key source nothing is ever held.
    m_keyHeldSinceOpen = m_keys && m_keys() != 0;
    m_heldPolls = 0;
    m_functionKeys.Forget();
    // A second call must not start another timer: its id would replace the first, which End could
    // then no longer stop.
    if (m_timerId == 0)
        m_timerId = startTimer(kKeyPollMs);
}

// An opener may have called OnInitDialog itself; the flag keeps the flush and the held-key check
// from running again. The timer's ticks arrive only once the event loop below runs.
int CDlgBreakInBlock::exec()
{
    if (!m_initialised)
        OnInitDialog();
    return QDialog::exec();
}

// Buttons, function keys, panel keys and reject() all finish here. The timer stops before done(),
// so no later tick can give a second answer. A direct done(), as the watch in the prompt handler
// makes, skips this, and the timer then ends with the dialog object.
void CDlgBreakInBlock::End(int result)
{
    if (m_timerId != 0) {
        killTimer(m_timerId);
        m_timerId = 0;
    }
    done(result);
}

// QDialog also calls this for an Escape key that HandleKey has not used up.
void CDlgBreakInBlock::reject()
{
    // Closed from its title bar: the run ends, as for any answer but continue and interrupt.
    End(kEnd);
}

bool CDlgBreakInBlock::HandleKey(QEvent* event)
{
    using Answer = operator_keys::CFunctionKeyAnswer::Answer;
    Answer answer = Answer::kNone;
    if (!m_functionKeys.Handle(event, &answer))
        return false;
    // A used-up event may carry no answer yet; the dialog then stays open, but the event still
    // goes no further.
    if (answer != Answer::kNone)
        End(answer == Answer::kF11 ? kContinue : kEnd);
    return true;
}

bool CDlgBreakInBlock::event(QEvent* event)
{
    return HandleKey(event) || QDialog::event(event);
}

// Returning true keeps the event from the button. One that HandleKey declines goes on to the
// button, and if the button ignores it Qt offers it to the dialog, where event() asks HandleKey
// again.
bool CDlgBreakInBlock::eventFilter(QObject* watched, QEvent* event)
{
    return HandleKey(event) || QDialog::eventFilter(watched, event);
}

void CDlgBreakInBlock::timerEvent(QTimerEvent* event)
{
    if (event->timerId() != m_timerId) {
        QDialog::timerEvent(event);
        return;
    }
    PollPanelKeys();
}

void CDlgBreakInBlock::PollPanelKeys()
{
    const int key = m_keys ? m_keys() : 0;
    if (m_keyHeldSinceOpen) {
        // The key that stopped the run, or one held through the stop, answers nothing: the panel
        // keys count from the poll after its release, or after the bounded wait.
        if (key != 0 && ++m_heldPolls < kReleaseWaitPolls)
            return;
        m_keyHeldSinceOpen = false;
        return;
    }
    // Interrupting has no panel key here: other codes are ignored, and that answer comes from its
    // button alone.
    if (key == kPanelKeyEnd)
        End(kEnd);
    else if (key == kPanelKeyContinue)
        End(kContinue);
}

// ---- simulation error ----

CDlgSimExecError::CDlgSimExecError(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("SimExecErrorDialog"));
    setWindowTitle(QStringLiteral("Chyba při simulaci CNC programu"));
    setModal(true);
    auto* picture = new QLabel(this);
    picture->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxCritical).pixmap(48, 48));
    m_label = new COXStatic(this);
    m_label->setObjectName(QStringLiteral("message"));
    m_label->setWordWrap(true);
    m_label->setMinimumWidth(320);
    m_check = new QCheckBox(QStringLiteral("Při pokračování &dočasně vypnout test kolizí"), this);
    m_continue = new QPushButton(QStringLiteral("&Pokračovat"), this);
    m_end = new QPushButton(QStringLiteral("&Ukončit"), this);
    // Enter ends the run unless another button has the focus, so continuing takes a deliberate
    // choice.
    m_end->setDefault(true);
    connect(m_continue, &QPushButton::clicked, this, [this] { End(kContinue); });
    connect(m_end, &QPushButton::clicked, this, [this] { End(kEnd); });

    auto* top = new QHBoxLayout;
    top->addWidget(picture, 0, Qt::AlignTop);
    top->addWidget(m_label, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_continue);
    buttons->addWidget(m_end);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top, 1);
    layout->addWidget(m_check);
    layout->addLayout(buttons);
}

// Runs from exec(), so the opener has to fill m_message and m_collisionOff before that call; later
// changes do not reach the controls.
void CDlgSimExecError::OnInitDialog()
{
    m_label->SetTextColor(QColor(0, 0, 255));
    m_label->setText(m_message);
    m_check->setChecked(m_collisionOff != 0);
}

int CDlgSimExecError::exec()
{
    OnInitDialog();
    return QDialog::exec();
}

// The check box is read back for both buttons. Escape or the title bar goes through
// QDialog::reject() instead: m_collisionOff keeps the opener's value and the result is neither
// kContinue nor kEnd, which AskSimError treats as ending.
void CDlgSimExecError::End(int result)
{
    m_collisionOff = m_check->isChecked() ? 1 : 0;
    done(result);
}

// ---- parted-off workpiece ----

CDlgSolidCut::CDlgSolidCut(const void* mainPart, const void* partedOffPart, QWidget* parent)
    : QDialog(parent), m_mainPart(mainPart), m_partedOffPart(partedOffPart)
{
    setObjectName(QStringLiteral("SolidCutDialog"));
    setWindowTitle(QStringLiteral("Došlo k upíchnutí obrobku"));
    setModal(true);
    m_x = new COXCalculatorEdit(this);
    m_z = new COXCalculatorEdit(this);
    m_turnBox = new QCheckBox(QStringLiteral("Pře&d upnutím otočit"), this);
    m_original = new QRadioButton(QStringLiteral("&Původní část"), this);
    m_partedOff = new QRadioButton(QStringLiteral("Upích&nutou část"), this);
    m_savePartedOff = new QPushButton(QStringLiteral("&Uložit..."), this);
    m_saveOriginal = new QPushButton(QStringLiteral("U&ložit..."), this);
    // Saving a part is left out: the buttons stay without effect.
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    auto* cancel = new QPushButton(QStringLiteral("Storno"), this);
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &CDlgSolidCut::accept);
    connect(cancel, &QPushButton::clicked, this, &CDlgSolidCut::reject);

    auto* tool = new QGridLayout;
    // Each label leads to its edit: its mnemonic works and no "&" shows.
    auto* xLabel = new QLabel(QStringLiteral("Nástroj &X:"), this);
    xLabel->setBuddy(m_x);
    auto* zLabel = new QLabel(QStringLiteral("&Z:"), this);
    zLabel->setBuddy(m_z);
    tool->addWidget(xLabel, 0, 0);
    tool->addWidget(m_x, 0, 1);
    tool->addWidget(zLabel, 1, 0);
    tool->addWidget(m_z, 1, 1);
    auto* clamp = new QGroupBox(QStringLiteral("Do sklíčidla upnout"), this);
    auto* clampLayout = new QVBoxLayout(clamp);
    clampLayout->addWidget(m_original);
    clampLayout->addWidget(m_partedOff);
    auto* partedGroup = new QGroupBox(QStringLiteral("Upíchnutá část"), this);
    (new QVBoxLayout(partedGroup))->addWidget(m_savePartedOff);
    auto* originalGroup = new QGroupBox(QStringLiteral("Původní část"), this);
    (new QVBoxLayout(originalGroup))->addWidget(m_saveOriginal);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(tool);
    layout->addWidget(m_turnBox);
    layout->addWidget(clamp);
    auto* saves = new QHBoxLayout;
    saves->addWidget(partedGroup);
    saves->addWidget(originalGroup);
    layout->addLayout(saves);
    layout->addLayout(buttons);
    // The title bar shows the whole title beside the window's icon and buttons.
    QFont titleFont = font();
    // The window system draws the title in a font of its own, so the dialog's font in bold serves
    // as a wide estimate.
    titleFont.setBold(true);
    setMinimumWidth(QFontMetrics(titleFont).horizontalAdvance(windowTitle()) + kTitleBarButtonsWidth);
}

// Fills the controls from the public fields and the known flag, so both must be set before exec().
void CDlgSolidCut::OnInitDialog()
{
    if (m_toolKnown) {
        m_x->SetValue(m_toolX);
        m_z->SetValue(m_toolZ);
    } else {
        m_x->clear();
        m_z->clear();
    }
    m_turnBox->setChecked(m_turn != 0);
    // No choice shows no radio button checked.
    for (QRadioButton* radio : {m_original, m_partedOff})
        radio->setAutoExclusive(false);
    // Qt does not let the checked button of an exclusive group be unchecked. With exclusivity off
    // for the moment, kClampNone can clear both buttons; it is on again before the user can click.
    m_original->setChecked(m_clamp == kClampOriginal);
    m_partedOff->setChecked(m_clamp == kClampPartedOff);
    for (QRadioButton* radio : {m_original, m_partedOff})
        radio->setAutoExclusive(true);
}

// Fields change only on OK, and before QDialog::accept() ends exec(), so the opener finds them
// ready. With the tool unknown the edits are blank, and reading them would overwrite the opener's
// position.
void CDlgSolidCut::accept()
{
    if (m_toolKnown) {
        m_toolX = m_x->GetValue();
        m_toolZ = m_z->GetValue();
        m_turn = m_turnBox->isChecked() ? 1 : 0;
    }
    // OK with neither button checked gives kClampNone, which AskPartOff answers like a cancelled
    // dialog.
    m_clamp = m_original->isChecked() ? kClampOriginal : m_partedOff->isChecked() ? kClampPartedOff : kClampNone;
    QDialog::accept();
}

int CDlgSolidCut::exec()
{
    OnInitDialog();
    return QDialog::exec();
}

// Only switches the controls on or off; the edits are emptied or filled later by OnInitDialog, so
// call this before exec().
void CDlgSolidCut::SetToolPositionKnown(bool known)
{
    m_toolKnown = known;
    m_x->setEnabled(known);
    m_z->setEnabled(known);
    m_turnBox->setEnabled(known);
}
