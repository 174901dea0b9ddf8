// CZelvoWorkerLink: the panel views' side of a CZelvoWorker, what the panel document hands its
// views. The worker keeps its host to itself, so the document tells the link where to find it.
#pragma once

#include <functional>

#include "include/CVirtualPanel.h"
#include "include/cmd_params.h"
#include "panel/views/panel_worker_link.h"
#include "panel/worker/zelvo_worker.h"

// Adapts the calls a view makes through CPanelWorkerLink to one CZelvoWorker, changing argument
// forms where the two differ. It keeps no machine state of its own, so getters such as
// GetHandWheelStep ask the worker at the time of the call. The Request functions that return 1
// report only that the call was passed on, not that the machine carried it out.
class CZelvoWorkerLink final : public CPanelWorkerLink {
public:
    // The worker is held by reference and not owned, so it must outlive this link.
    CZelvoWorkerLink(CZelvoWorker& worker, std::function<CVirtualScriptApp*()> host)
        : m_worker(worker), m_host(std::move(host))
    {}

    CVirtualWorker* Worker() override { return &m_worker; }
    // The function is called anew each time, so a host set or replaced later is picked up; an
    // empty function gives null.
    CVirtualScriptApp* Host() override { return m_host ? m_host() : nullptr; }
    CVirtualDriver* Driver() override { return m_worker.ActiveDriver(); }
    int IsRequestPending() override { return m_worker.IsRequestPending(); }
    int RequestHandLine(int code, double feed) override
    {
        m_worker.RequestHandLine(code, feed);
        return 1;
    }
    int RequestNextTool() override
    {
        m_worker.RequestNextTool();
        return 1;
    }
    int RequestPreviousTool() override
    {
        m_worker.RequestPrevTool();
        return 1;
    }
    int RequestSpindle(double rpm) override
    {
        m_worker.RequestTurnSpeed(rpm);
        return 1;
    }
    // Coolant 2 is flood (M8), coolant 1 mist (M7); a lit lamp asks for M9.
    int RequestFloodCoolant(int lampOn) override
    {
        // Any nonzero lamp state is reduced to 1, so 5 goes on as 1 and 0 stays 0.
        m_worker.RequestCoolant2(lampOn ? 1 : 0);
        return 1;
    }
    int RequestMistCoolant(int lampOn) override
    {
        m_worker.RequestCoolant1(lampOn ? 1 : 0);
        return 1;
    }
    int RequestHandMove(const CMD_PARAMS& target) override
    {
        // Passes the address of the caller's record without copying it here, so the record must
        // stay valid throughout the call.
        m_worker.RequestHandMove(&target);
        return 1;
    }
    int RequestReference(int axis) override
    {
        m_worker.RequestHandReference(axis);
        return 1;
    }
    void PresetAxis(const CMD_PARAMS& wanted, int axis) override { m_worker.SetCoords(&wanted, axis); }
    void SetConstantCuttingSpeed(int on) override { m_worker.RequestConstantCuttingSpeed(on); }
    void SetUserKeyRect(int code, const ScreenRect& rect) override
    {
        m_worker.SetUserKeyOverride(code, rect.left, rect.top, rect.right, rect.bottom);
    }
    // The cast narrows to 16 bits: 'X' (88) stays 88, but -1 would arrive as 65535.
    void SetHandWheel(int axisLetter) override { m_worker.SetHandWheel(static_cast<char16_t>(axisLetter)); }
    void HandWheelStepUp() override { m_worker.NextHandWheelStep(); }
    void HandWheelStepDown() override { m_worker.PrevHandWheelStep(); }
    double GetHandWheelStep() override { return m_worker.GetHandWheelStep(); }
    int HasHandWheel() override { return m_worker.GetHandWheel(); }
    int HasTouchScreen() override { return m_worker.TouchScreen(); }
    int HasMoveControls() override { return m_worker.MoveControls(); }
    int AutoShowCalculator() override { return m_worker.AutoShowCalculator(); }
    int GetPanelKeyState(int wait) override { return m_worker.GetPanelKeyState(wait); }
    int PanelKey(int code) override { return m_worker.HandlePanelKey(code); }
    // The answer is the worker's arrow-key remapping setting; no separate override flag is kept
    // here.
    int AcceptsPanelOverride() override { return m_worker.GetRemapArrowKeys(); }
    void SetHandFeed(double mmPerMin) override { m_worker.SetHandFeed(mmPerMin); }

private:
    CZelvoWorker& m_worker;
    std::function<CVirtualScriptApp*()> m_host;
};
