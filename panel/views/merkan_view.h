// CMerkanView: the lathe's CNC control panel, the first view of the panel document. On top of the
// base view's status displays it shows X and Z (X doubled in diameter display) with their remaining
// distances, the current tool's corrections, the reference, fault-reset, constant-cutting-speed and
// diameter buttons, the spindle buttons and the screen jog arrows, and it takes the operator's hand
// input: typed positions (preset and hand move), jogs, rapid traverse, zeroing, tool calibration and
// reference runs. Everything runs on the user-interface thread; motions are requests to the worker.
#pragma once

#include <QString>
#include <optional>
#include <string>

#include "panel/views/zelvo_view.h"

class COXBitmapButton;
class QFrame;

class CMerkanView : public CZelvoView {
    Q_OBJECT

public:
    // Control ids of the CNC panel's own controls.
    enum MerkanControlId {
        kIdX = 2001,
        kIdXLabel = 2003,
        kIdZ = 2005,
        kIdZLabel = 2006,
        kIdDistanceX = 2009,
        kIdDistanceXLabel = 2010,
        kIdDistanceZ = 2013,
        kIdDistanceZLabel = 2014,
        kIdPrimaryX = 2024,
        kIdSecondaryX = 2025,
        kIdCorrectionXLabel = 2029,
        kIdPrimaryZ = 2030,
        kIdCorrectionZLabel = 2031,
        kIdSecondaryZ = 2033,
        kIdConstantSpeed = 2032,
        kIdReference = 2038,
        kIdEditX = 2041,
        kIdEditZ = 2043,
        kIdJogZMinus = 2051,
        kIdPresetX = 2052,
        kIdMoveX = 2053,
        kIdJogXMinus = 2054,
        kIdJogZPlus = 2055,
        kIdPresetZ = 2056,
        kIdMoveZ = 2057,
        kIdSpindlePlus = 2058,
        kIdSpindleMinus = 2059,
        kIdJogXPlus = 2060,
        kIdFaultReset = 2061,
        kIdRapid = 2062,
        kIdSpindleStop = 2063,
        kIdCalibrate = 2095,
        kIdPrimary = 2096,
        kIdSecondary = 2097,
        kIdDiameter = 2329,
        kIdReferenceXLabel = 2330,
        kIdArrowFrame = 2331,
        kIdReferenceZLabel = 2332,
    };
    // Edited displays (0: none).
    enum EditKind { kEditNone = 0, kEditX = 1, kEditZ = 3, kEditS = 5 };
    // HighlightDisplay's display numbers beyond the axes 0..3.
    enum HighlightTarget { kHighlightS = 100, kHighlightT = 101 };
    // Shown when an entry field is confirmed empty.
    static constexpr const char* kEmptyEntryMessage = "Není zadána žádná hodnota.";

    explicit CMerkanView(QWidget* parent = nullptr);
    ~CMerkanView() override;

    void OnInitialUpdate() override;

    // CVirtualPanel
    void OnProgramStart(const char* programName) override;
    void OnProgramEnd() override;
    int SetMode(int mode) override;
    void UpdatePosition(int focus, int full) override;
    void GetPanelRect(ScreenRect* out) override;

    // The base view's operations this panel supplies or replaces.
    void ShowToolChangeLamp() override;
    void HideToolChangeLamp() override;
    void ShowSpindleChangeLamp(bool showLabel) override;
    void HideSpindleChangeLamp() override;
    void HighlightDisplay(int which) override;
    void UnhighlightDisplay(int which) override;
    void ShowMachineState(const CMD_PARAMS& record, CPanelWorkerLink* link) override;
    void BeginEditDisplay(bool endFirst, int which) override;
    void EndEditDisplay(bool recheckKeys) override;
    void StartSpindle(double direction) override;
    void HandleUserKey(int key) override;

    // Commands of the buttons (user-interface thread; a click runs the same).
    void OnCommand(int id);
    // A click or double click on display 2001, 2005 or 2301.
    void OnDisplayClick(int id);
    // A click on the feed display at x (view pixels).
    void OnFeedClick(int x);
    // A key pressed or released while the view or one of its controls has the keyboard focus;
    // true when the key is swallowed.
    bool OnKey(int virtualKey, bool down, bool controlHeld);

    // Internal operations, open for tests.
    void ShowJogArrows(bool hostTest);
    void HideJogArrows();
    void ShowCorrectionLabels(bool show);
    void ApplyKeyStateBits();
    void PresetFromEdit();
    void MoveToTypedValue();
    void ZeroAxes();
    void ApplyRapid();
    void ConfirmReference();
    void StartCalibration();
    void StoreCorrection(bool primary);

    // State for tests.
    bool IsDiameterDisplay() const { return m_diameterDisplay != 0; }
    COXCalculatorEdit* EditX() const { return m_editX; }
    COXCalculatorEdit* EditZ() const { return m_editZ; }
    double CalibrationMarkX() const { return m_calibrationMark[0]; }
    double CalibrationMarkZ() const { return m_calibrationMark[1]; }
    bool HasG01InHand() const { return m_g01InHand != 0; }
    int ZeroX() const { return m_zeroX; }
    int ZeroZ() const { return m_zeroZ; }
    // The arrow that a pressed jog shows pressed now (0: none).
    int PressedArrow() const { return m_pressedArrow; }

protected:
    void OnIndicator(int kind, int value) override;
    void AddLayoutControls(std::vector<QWidget*>& list) override;
    void LayoutControls() override;
    void ApplyLabelColors() override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    bool event(QEvent* event) override;

private:
    struct JogArrow {
        int id;
        int code;
        bool pressedLook;
    };

    CButtonST* MakeButton(int id, int type, const QString& text = QString());
    void LayoutOwnControls();
    void SetUpLooks();
    // Feeds the key-state service and runs the panel's key; true when the key is swallowed.
    bool HandleKeyEvent(QKeyEvent* event);
    bool OwnsKeyEvent() const;
    // The display of an edited number and its axis (-1 none).
    static int EditedAxis(int edited);
    static bool IsJogArrow(int id);
    COXCalculatorEdit* EditedField() const;
    // The typed value of the edited X or Z field: empty when the field is blank or its text is no
    // valid expression, after the edit has ended and the reason was shown.
    std::optional<double> ReadEditedValue();
    // The position record of a typed move or preset: the start and wanted groups are the actual
    // position, then the edited axis gets value.
    CMD_PARAMS TypedTarget(CPanelWorkerLink* link, double value);
    void OnDiameterButton();
    void OnConstantSpeedCommand();
    void OnFaultReset();
    void OnJogArrow(int id);
    void ReleaseJogArrow();
    void SetArrowLook(int id, bool pressed);
    void RestoreArrowLooks();
    void CloseCalculators();
    bool ManualHost(CPanelWorkerLink* link) const;
    bool CanUseHand(CPanelWorkerLink* link) const;
    void ShowReferenceLabels(int axis, bool show);

    COXCalculatorEdit* m_editX = nullptr;
    COXCalculatorEdit* m_editZ = nullptr;
    COXBitmapButton* m_faultReset = nullptr;
    QFrame* m_arrowFrame = nullptr;
    QString m_primaryCaption;
    QString m_secondaryCaption;
    double m_calibrationMark[2] = {0.0, 0.0};  // shown X and Z when calibration began
    int m_diameterDisplay = 1;
    int m_lastConstantSpeed = 1;
    double m_shownPrimaryX = kNotShown;
    int m_lastReferenceState = 0;  // 2 forces the next refresh to set the reference button
    int m_g01InHand = 0;
    int m_zeroX = 1;
    int m_zeroZ = 1;
    int m_pressedArrow = 0;  // the screen arrow held down with the mouse, by id
    // A key press the panel took at its shortcut override, and whether it was swallowed: the press
    // event that follows (when no window shortcut took the key) is the same press, answered alike.
    struct PressSeen {
        int key;
        quint64 timestamp;
        bool swallowed;
    };
    std::optional<PressSeen> m_pressSeen;
};
