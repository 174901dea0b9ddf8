// CSettingsPage: what the pages of the settings dialogs share. A page is a child widget of its
// dialog with controls known by their numbers, numeric fields as calculator edits, the two
// directions of its data exchange (load shows the record, save takes the controls back) and,
// where it has one, its own Tab order that wraps within the page.
#pragma once

#include <QWidget>
#include <map>
#include <vector>

#include "widgets/calculator_edit.h"

class CSimConfig;
class QAbstractButton;

class CSettingsPage : public QWidget {
    Q_OBJECT

public:
    explicit CSettingsPage(QWidget* parent = nullptr);

    // The record the page edits (the dialog's copy; never owned). Null until the dialog sets it.
    void SetSettings(CSimConfig* settings) { m_settings = settings; }
    CSimConfig* Settings() const { return m_settings; }

    // The page's start-up, once after construction and before it is first shown.
    virtual void InitPage();
    virtual void LoadData() {}
    virtual void SaveData() {}

    // The control of a number, or null.
    QWidget* Control(int id) const;
    COXCalculatorEdit* Edit(int id) const;
    QAbstractButton* Button(int id) const;
    bool IsChecked(int id) const;
    void SetChecked(int id, bool checked);

    // The page's own Tab step, as the dialog offers the key to the current page first: true when
    // the focus moved (the key is then consumed). A page without a Tab order answers false.
    bool MoveTabFocus(bool backwards);

protected:
    // Makes a control known by its number.
    template <class T>
    T* Add(int id, T* control)
    {
        m_controls[id] = control;
        control->setObjectName(QString::number(id));
        return control;
    }
    COXCalculatorEdit* AddEdit(int id);
    // The drop-button width of every calculator edit of the page becomes the client height of the
    // first one.
    void FitDropButtons();
    void SetTabOrder(std::vector<int> ids) { m_tabOrder = std::move(ids); }

    bool focusNextPrevChild(bool next) override;

    CSimConfig* m_settings = nullptr;

private:
    std::map<int, QWidget*> m_controls;
    std::vector<COXCalculatorEdit*> m_edits;  // in order of creation
    std::vector<int> m_tabOrder;
};

// Where the focus goes on a Tab step over a list of controls: the index of the control to focus,
// or -1 when it stays. focused is the index of the focused control (-1: not in the list);
// enabled tells which controls can take the focus.
int NextTabStop(const std::vector<bool>& enabled, int focused, bool backwards);
