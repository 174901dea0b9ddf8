// The main program's small modal dialogs: the about box, the exec-text dialog that confirms running a
// single function text, the renumbering dialog (start, step and digit count, remembered in the user's
// settings) and the user-parameter dialog of a program.
#pragma once

#include <QDialog>
#include <QString>
#include <array>
#include <functional>
#include <vector>

#include "app/text_operations.h"
#include "widgets/operator_keys.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;
class COXCalculatorEdit;

// The machine panel's keys that the dialogs poll (ToolChain_GetUserKey): 0 when none is pressed.
using UserKeyFunction = std::function<int()>;
inline constexpr int kUserKeyStart = 1004;
inline constexpr int kUserKeyStop = 1005;

class CAboutDlg : public QDialog {
    Q_OBJECT

public:
    explicit CAboutDlg(QWidget* parent = nullptr);
};

class CDlgExecHelpText : public QDialog {
    Q_OBJECT

public:
    enum Result { kRun = 2048, kCancel = 2049 };

    CDlgExecHelpText(QWidget* parent, const QString& text, UserKeyFunction userKey = nullptr);

    // After Run: the text as the user left it in the field.
    QString m_text;

    void Run();
    void Cancel();
    void OnTimer();
    QLineEdit* Edit() const { return m_edit; }
    QPushButton* RunButton() const { return m_run; }
    QPushButton* CancelButton() const { return m_cancel; }

    // Drops the key input already on its way before the dialog shows.
    int exec() override;

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The dialog's own keys, for its own and its children's key events alike: Enter, Esc and Space
    // used up, F11 released runs, F12 released cancels.
    bool HandleKey(QEvent* event);

    QPushButton* m_cancel = nullptr;
    QPushButton* m_run = nullptr;
    QLineEdit* m_edit = nullptr;
    QTimer* m_timer = nullptr;
    UserKeyFunction m_userKey;
    operator_keys::CFunctionKeyAnswer m_functionKeys;
};

class CDlgRenumber : public QDialog {
    Q_OBJECT

public:
    enum Field { kStart = 0, kStep = 1, kDigits = 2 };
    static constexpr int kMaxStart = 1000000;
    static constexpr int kMaxStep = 10000;

    explicit CDlgRenumber(QWidget* parent = nullptr);

    int m_step = 5;
    int m_start = 0;
    int m_digits = 3;

    // Reads the last values from the settings store and shows them.
    void OnInitDialog();
    // A spin button: the field's value changes by delta within its limits.
    void Spin(Field field, int delta);
    // Reads the fields, stores them in the settings store and closes with OK.
    void OnOK();
    COXCalculatorEdit* Edit(Field field) const { return m_edits[size_t(field)]; }

private:
    void ShowValues();
    void ReadValues();

    std::array<COXCalculatorEdit*, 3> m_edits{};
};

class CDlgUserParams : public QDialog {
    Q_OBJECT

public:
    static constexpr int kMaxShown = 10;
    enum Result { kSave = 1, kCancel = 2, kRun = 6 };

    CDlgUserParams(QWidget* parent, const std::vector<USER_PAR>& params, bool runEnabled,
                   const QString& bitmapPath = QString(), const QString& title = QString(),
                   UserKeyFunction userKey = nullptr);

    // An empty text succeeds and leaves the value; otherwise the text must parse and evaluate as an
    // expression of the control language.
    static bool EvaluateText(const QString& text, double& value);

    const std::vector<USER_PAR>& Params() const { return m_params; }
    int ShownCount() const { return m_shown; }
    COXCalculatorEdit* Edit(int i) const { return m_edits[size_t(i)]; }
    QLabel* Label(int i) const { return m_labels[size_t(i)]; }
    QLabel* Picture() const { return m_picture; }
    QPushButton* RunButton() const { return m_runButton; }

    void OnSave();
    void OnRun();
    void OnTimer();
    // Cancel, Esc and closing the window end with kCancel.
    void reject() override;

private:
    void ReadValues();

    std::vector<USER_PAR> m_params;
    bool m_runEnabled = false;
    bool m_waitKeyRelease = true;
    QString m_bitmapPath;
    QString m_title;
    std::array<QLabel*, kMaxShown> m_labels{};
    std::array<COXCalculatorEdit*, kMaxShown> m_edits{};
    QLabel* m_picture = nullptr;
    QPushButton* m_runButton = nullptr;
    QPushButton* m_saveButton = nullptr;
    QPushButton* m_cancelButton = nullptr;
    QTimer* m_timer = nullptr;
    UserKeyFunction m_userKey;
    int m_shown = 0;
};
