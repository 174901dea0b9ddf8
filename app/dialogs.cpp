// The about, exec-text, renumbering and user-parameter dialogs.
#include "app/dialogs.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QSettings>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "core/script/interpreter.h"
#include "core/script/number_text.h"
#include "widgets/calculator_edit.h"
#include "widgets/operator_keys.h"

namespace {

// Builds the dialogs in code and carries their values between widgets and members. The exec-text
// and user-parameter dialogs also poll a caller's key function on a timer, so that outside start
// and stop keys take the same path as the buttons. Those paths store what was entered, stop the
// timer and then end the modal loop through done() with their own result code. The renumbering
// dialog keeps its numbers in QSettings between uses, while the parameter dialog evaluates each
// field as an expression and writes the result into its own copy of the parameters.
constexpr int kKeyTimerMs = 100;
constexpr int kFlushPauseMs = 150;

}  // namespace

// ---- CAboutDlg ----

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("O aplikaci Zelvo"));
    // The layout and the widgets are children of the dialog, so Qt deletes them with it; this
    // holds for the other dialogs here too.
    auto* layout = new QGridLayout(this);
    auto* icon = new QLabel(this);
    icon->setPixmap(style()->standardIcon(QStyle::SP_ComputerIcon).pixmap(32, 32));
    layout->addWidget(icon, 0, 0, 2, 1, Qt::AlignTop);
    layout->addWidget(new QLabel(QStringLiteral("Zelvo Version 4.0"), this), 0, 1);
    layout->addWidget(new QLabel(QString::fromUtf8("Simulátor a řízení CNC soustruhů"), this), 1, 1);
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    layout->addWidget(ok, 0, 2);
}

// ---- CDlgExecHelpText ----

CDlgExecHelpText::CDlgExecHelpText(QWidget* parent, const QString& text, UserKeyFunction userKey)
    : QDialog(parent), m_text(text), m_userKey(std::move(userKey))
{
    setWindowTitle(QString::fromUtf8("Režim Exec"));
    auto* layout = new QGridLayout(this);
    auto* icon = new QLabel(this);
    icon->setPixmap(style()->standardIcon(QStyle::SP_MediaPlay).pixmap(32, 32));
    layout->addWidget(icon, 0, 0, 2, 1, Qt::AlignTop);
    layout->addWidget(new QLabel(QStringLiteral("Vykonat funkci:"), this), 0, 1);
    m_edit = new QLineEdit(this);
    m_edit->setText(text);
    layout->addWidget(m_edit, 1, 1, 1, 2);
    m_run = new QPushButton(QStringLiteral("Spustit"), this);
    m_cancel = new QPushButton(QString::fromUtf8("Zrušit"), this);
    m_run->setIcon(style()->standardIcon(QStyle::SP_DialogApplyButton));
    m_cancel->setIcon(style()->standardIcon(QStyle::SP_DialogCancelButton));
    for (QPushButton* button : {m_run, m_cancel}) {
        // Push buttons in a QDialog are auto-default unless told otherwise, and Enter in the edit
        // field would then click one of them.
        button->setAutoDefault(false);
        button->setFont(font());
    }
    layout->addWidget(m_run, 2, 1);
    layout->addWidget(m_cancel, 2, 2);
    connect(m_run, &QPushButton::clicked, this, &CDlgExecHelpText::Run);
    connect(m_cancel, &QPushButton::clicked, this, &CDlgExecHelpText::Cancel);

    // Enter, Esc and Space are swallowed wherever the focus is, so that the key that asked for the
    // dialog does not answer it.
    for (QWidget* child :
         {static_cast<QWidget*>(m_edit), static_cast<QWidget*>(m_run), static_cast<QWidget*>(m_cancel)})
        child->installEventFilter(this);
    m_timer = new QTimer(this);
    m_timer->setInterval(kKeyTimerMs);
    connect(m_timer, &QTimer::timeout, this, &CDlgExecHelpText::OnTimer);
    m_timer->start();
    // The focus starts on the cancel button, not in the text field, so the text changes only after
    // the user has moved there.
    m_cancel->setFocus();
}

// The edited text is taken over only here, before done() lets exec() return to the caller.
// Stopping the timer keeps a later tick from answering the dialog a second time.
void CDlgExecHelpText::Run()
{
    m_text = m_edit->text();
    m_timer->stop();
    done(kRun);
}

// Leaves m_text as it was, so text typed into the field is dropped.
void CDlgExecHelpText::Cancel()
{
    m_timer->stop();
    done(kCancel);
}

// Treats the outside keys like the two buttons. Any other key value leaves the dialog open until
// the next tick, and without a key function the buttons and function keys still work.
void CDlgExecHelpText::OnTimer()
{
    if (!m_userKey)
        return;
    const int key = m_userKey();
    if (key == kUserKeyStop)
        Cancel();
    else if (key == kUserKeyStart)
        Run();
}

int CDlgExecHelpText::exec()
{
    // The key that led here, still on its way, must not act on the dialog.
    operator_keys::FlushKeyInput(kFlushPauseMs);
    m_functionKeys.Forget();
    // The preparation has to come first: this call blocks until the dialog is closed.
    return QDialog::exec();
}

// Returns true when the event is used up and must go no further. Both event() and eventFilter()
// ask it first and pass on to QDialog only what it refuses.
bool CDlgExecHelpText::HandleKey(QEvent* event)
{
    using Answer = operator_keys::CFunctionKeyAnswer::Answer;
    Answer answer = Answer::kNone;
    if (!m_functionKeys.Handle(event, &answer))
        return false;
    if (answer == Answer::kF11)
        Run();
    else if (answer == Answer::kF12)
        Cancel();
    // A handled event with neither answer is swallowed as well, and the dialog stays open.
    return true;
}

// Covers events sent to the dialog itself. Key events go to the focused child first, which is why
// eventFilter() watches the edit field and both buttons.
bool CDlgExecHelpText::event(QEvent* event)
{
    return HandleKey(event) || QDialog::event(event);
}

bool CDlgExecHelpText::eventFilter(QObject* watched, QEvent* event)
{
    return HandleKey(event) || QDialog::eventFilter(watched, event);
}

// ---- CDlgRenumber ----

CDlgRenumber::CDlgRenumber(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QString::fromUtf8("Přečíslovat text"));
    auto* layout = new QGridLayout(this);
    // The order must match the Field enumeration, because the row number is cast to Field below
    // and also indexes m_edits.
    const char* captions[] = {"&Start:", "&Krok:", "&Počet cifer:"};
    for (int i = 0; i < 3; ++i) {
        auto* label = new QLabel(QString::fromUtf8(captions[i]), this);
        auto* edit = new COXCalculatorEdit(this);
        // Makes the letter after "&" in the caption a shortcut that moves the focus to this field.
        label->setBuddy(edit);
        m_edits[size_t(i)] = edit;
        auto* up = new QToolButton(this);
        auto* down = new QToolButton(this);
        up->setArrowType(Qt::UpArrow);
        down->setArrowType(Qt::DownArrow);
        // Copied into the lambdas by value, since they run long after the loop variable is gone.
        const Field field = Field(i);
        connect(up, &QToolButton::clicked, this, [this, field] { Spin(field, 1); });
        connect(down, &QToolButton::clicked, this, [this, field] { Spin(field, -1); });
        layout->addWidget(label, i, 0);
        layout->addWidget(edit, i, 1);
        layout->addWidget(up, i, 2);
        layout->addWidget(down, i, 3);
    }
    auto* note = new QLabel(
        QString::fromUtf8("Poznámka: přečíslování proběhne na celém textu nebo vybraném textovém bloku. Pokud "
                          "adresy N... neexistují, budou vytvořeny. Přečíslování nebere ohled na případné "
                          "příkazy skoku G25 apod."),
        this);
    note->setWordWrap(true);
    layout->addWidget(note, 3, 0, 1, 4);
    auto* buttons = new QHBoxLayout;
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    auto* cancel = new QPushButton(QStringLiteral("Storno"), this);
    ok->setDefault(true);
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    layout->addLayout(buttons, 4, 0, 1, 4);
    connect(ok, &QPushButton::clicked, this, &CDlgRenumber::OnOK);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // Has to follow the loop above, because it writes into the fields through m_edits.
    OnInitDialog();
}

void CDlgRenumber::OnInitDialog()
{
    QSettings settings;
    settings.beginGroup(QStringLiteral("Renumber"));
    // The member's present value is the fallback, so a key not stored yet leaves the initial
    // setting in place. A stored text that is no number becomes 0 through toInt().
    m_start = settings.value(QStringLiteral("Start"), m_start).toInt();
    m_step = settings.value(QStringLiteral("Step"), m_step).toInt();
    m_digits = settings.value(QStringLiteral("Digits"), m_digits).toInt();
    ShowValues();
    // The button is as wide as the field is high, up to 24, with 20 used while the height is 0: a
    // height of 22 gives 22, a height of 30 gives 24.
    for (COXCalculatorEdit* edit : m_edits)
        edit->SetButtonWidth(edit->height() > 0 ? std::min(edit->height(), 24) : 20);
}

// Values are shown as unsigned numbers. A stored -1 appears as 4294967295, and ReadValues would
// hold that number at 2147483647.
void CDlgRenumber::ShowValues()
{
    m_edits[kStart]->SetValue(double(static_cast<uint32_t>(m_start)));
    m_edits[kStep]->SetValue(double(static_cast<uint32_t>(m_step)));
    m_edits[kDigits]->SetValue(double(static_cast<uint32_t>(m_digits)));
}

void CDlgRenumber::ReadValues()
{
    // Truncated toward zero; a value beyond the int range is held at its end.
    auto read = [](COXCalculatorEdit* edit) {
        // Drops the fraction on either side of zero: 12.9 becomes 12 and -3.7 becomes -3.
        const double value = std::trunc(edit->GetValue());
        // The clamp must come before the cast, as converting a double outside the int range is
        // undefined. Both limits are exactly representable as double.
        return int(std::clamp(value, double(INT32_MIN), double(INT32_MAX)));
    };
    m_start = read(m_edits[kStart]);
    m_step = read(m_edits[kStep]);
    m_digits = read(m_edits[kDigits]);
}

// Reads all three fields first so that numbers typed since the last click are not overwritten by
// ShowValues(). Only the chosen field moves and is clamped, but the other two are redrawn
// truncated.
void CDlgRenumber::Spin(Field field, int delta)
{
    ReadValues();
    switch (field) {
    case kStart:
        m_start = std::clamp(m_start + delta, 0, kMaxStart);
        break;
    case kStep:
        // The step stops at 1, not 0 like the start number: one click down from 1 gives 0, which
        // is clamped back to 1.
        m_step = std::clamp(m_step + delta, 1, kMaxStep);
        break;
    case kDigits:
        m_digits = std::clamp(m_digits + delta, textops::kMinDigits, textops::kMaxDigits);
        break;
    }
    ShowValues();
}

// Writes the same group and keys that OnInitDialog() reads, so the next dialog opens with these
// numbers. The cancel button goes straight to reject() and stores nothing.
void CDlgRenumber::OnOK()
{
    ReadValues();
    QSettings settings;
    settings.beginGroup(QStringLiteral("Renumber"));
    settings.setValue(QStringLiteral("Start"), m_start);
    settings.setValue(QStringLiteral("Step"), m_step);
    settings.setValue(QStringLiteral("Digits"), m_digits);
    accept();
}

// ---- CDlgUserParams ----

CDlgUserParams::CDlgUserParams(QWidget* parent, const std::vector<USER_PAR>& params, bool runEnabled,
                               const QString& bitmapPath, const QString& title, UserKeyFunction userKey)
    : QDialog(parent), m_params(params), m_runEnabled(runEnabled), m_bitmapPath(bitmapPath), m_title(title),
      m_userKey(std::move(userKey))
{
    setWindowTitle(QString::fromUtf8("Nastavení uživatelských parametrů"));
    auto* layout = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    layout->addLayout(grid);
    // Parameters beyond kMaxShown get no field; ReadValues() stops at m_shown too, so they keep
    // their values.
    m_shown = std::min(int(m_params.size()), kMaxShown);
    // Builds every row, also the unused ones, which stay hidden. With fewer parameters than rows,
    // the arrays therefore still hold valid widgets.
    for (int i = 0; i < kMaxShown; ++i) {
        auto* label = new QLabel(this);
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        auto* edit = new COXCalculatorEdit(this);
        m_labels[size_t(i)] = label;
        m_edits[size_t(i)] = edit;
        grid->addWidget(label, i, 0);
        grid->addWidget(edit, i, 1);
        const bool shown = i < m_shown;
        label->setVisible(shown);
        edit->setVisible(shown);
        if (shown) {
            const USER_PAR& parameter = m_params[size_t(i)];
            edit->setText(QString::fromStdString(numtext::FormatFixed(parameter.value, 6)));
            label->setText(QString::fromStdString(parameter.label));
        }
    }
    m_picture = new QLabel(this);
    m_picture->setVisible(false);
    layout->addWidget(m_picture);
    if (!m_bitmapPath.isEmpty()) {
        const QPixmap picture(m_bitmapPath);
        // A file that cannot be loaded gives a null pixmap; the label then stays hidden, as it
        // does when no path was given.
        if (!picture.isNull()) {
            m_picture->setPixmap(picture);
            m_picture->setVisible(true);
        }
    }
    auto* buttons = new QHBoxLayout;
    m_runButton = new QPushButton(QStringLiteral("Spustit"), this);
    m_saveButton = new QPushButton(QString::fromUtf8("&Uložit"), this);
    m_cancelButton = new QPushButton(QStringLiteral("&Storno"), this);
    if (m_runEnabled) {
        m_runButton->setIcon(style()->standardIcon(QStyle::SP_MediaPlay));
        m_cancelButton->setIcon(style()->standardIcon(QStyle::SP_DialogCancelButton));
    } else {
        // Without permission to run, the button is hidden and OnTimer() ignores the outside keys,
        // so neither way can start anything.
        m_runButton->setVisible(false);
    }
    buttons->addWidget(m_runButton);
    buttons->addStretch();
    buttons->addWidget(m_saveButton);
    buttons->addWidget(m_cancelButton);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);  // the dialog ends right below its last field
    connect(m_saveButton, &QPushButton::clicked, this, &CDlgUserParams::OnSave);
    connect(m_runButton, &QPushButton::clicked, this, &CDlgUserParams::OnRun);
    connect(m_cancelButton, &QPushButton::clicked, this, &QDialog::reject);

    m_timer = new QTimer(this);
    m_timer->setInterval(kKeyTimerMs);
    connect(m_timer, &QTimer::timeout, this, &CDlgUserParams::OnTimer);
    m_timer->start();
    if (!m_title.isEmpty())
        setWindowTitle(m_title);
}

// Returns false when the text cannot be parsed or evaluated, and then leaves value alone. An empty
// text counts as success but does not touch value either, so the caller's initial number stands.
bool CDlgUserParams::EvaluateText(const QString& text, double& value)
{
    if (text.isEmpty())
        return true;
    CInterpreter interpreter;
    // A named string keeps the bytes behind c_str() alive until the evaluation below is over.
    const std::string bytes = text.toStdString();
    if (interpreter.ParseExpression(bytes.c_str(), 0, false) < 0)
        return false;
    // Evaluated into a local so that a failure cannot leave a half-made result in value.
    double result = 0;
    if (interpreter.Evaluate(nullptr, 0, &result) < 0)
        return false;
    value = result;
    return true;
}

// Moves the shown fields into m_params. With an old value of 5, an empty or blank field stores 0,
// since value starts at 0, while an expression that fails keeps the 5.
void CDlgUserParams::ReadValues()
{
    for (int i = 0; i < m_shown; ++i) {
        double value = 0;
        if (EvaluateText(m_edits[size_t(i)]->text().trimmed(), value))
            m_params[size_t(i)].value = value;
    }
}

// Reads the fields before done(), so the parameters are up to date when the modal loop ends.
void CDlgUserParams::OnSave()
{
    ReadValues();
    m_timer->stop();
    done(kSave);
}

// Differs from OnSave() only in the result code; the start key arrives here as well as the button.
void CDlgUserParams::OnRun()
{
    ReadValues();
    m_timer->stop();
    done(kRun);
}

// Overrides the virtual QDialog slot, so the cancel button, Esc and closing the window all end
// with kCancel. The fields are not read, and m_params keeps its values.
void CDlgUserParams::reject()
{
    m_timer->stop();
    done(kCancel);
}

void CDlgUserParams::OnTimer()
{
    if (!m_runEnabled)
        return;
    // A missing key function counts as no key pressed.
    const int key = m_userKey ? m_userKey() : 0;
    // A key held down when the dialog opened acts only after it has been let go.
    if (m_waitKeyRelease) {
        // With the start key held, each tick returns here without effect. The first tick that
        // reads 0 clears the flag, and only a key seen on a later tick runs or cancels.
        if (key == 0)
            m_waitKeyRelease = false;
        return;
    }
    if (key == kUserKeyStop) {
        reject();
    } else if (key == kUserKeyStart) {
        OnRun();
    }
}
