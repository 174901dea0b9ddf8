// The operation tables of the four interfaces that cross library boundaries: every operation
// sits in its fixed slot, and no interface has an operation more or less than agreed.
// Slots are read from pointers to virtual members as this ABI (Itanium C++) encodes them:
// 1 + the byte offset in the table. The virtual destructor takes the first two slots.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <vector>

#include "include/CVirtualDriver.h"
#include "include/CVirtualMathCalc.h"
#include "include/CVirtualPanel.h"
#include "include/CVirtualWorker.h"

namespace {

// Reads the slot out of the pointer's own bytes, so no object of the interface is needed and
// nothing is called. It holds only where a pointer to a virtual member carries its marker bit in
// the first word; an ABI that keeps that bit in the second word would fail the odd check below.
template <class F>
std::ptrdiff_t SlotOf(F member)
{
    // Mirrors the two words of a member pointer: the encoded table offset, then the adjustment of
    // this. Only the first matters here.
    struct {
        std::ptrdiff_t ptr;
        std::ptrdiff_t adj;
    } rep;
    // Guards the copy below: if a compiler used another size for member pointers, memcpy would
    // read past the pointer or leave part of it out. The test then fails to compile instead of
    // reporting made-up slots.
    static_assert(sizeof member == sizeof rep);
    std::memcpy(&rep, &member, sizeof rep);
    // EXPECT and not ASSERT, because gtest's ASSERT macros return without a value and this
    // function has to return one. A plain member function normally starts at an even address, so
    // it fails here and its slot number is meaningless.
    EXPECT_EQ(rep.ptr & 1, 1) << "not a virtual operation";
    // With 8-byte pointers the first operation after the destructor has ptr 17: (17 - 1) / 8 =
    // slot 2.
    return (rep.ptr - 1) / static_cast<std::ptrdiff_t>(sizeof(void*));
}

// A parameter pack, since each operation's signature gives its member pointer a different type.
// The result keeps the order of the arguments, which ExpectInOrder relies on.
template <class... F>
std::vector<std::ptrdiff_t> Slots(F... members)
{
    return {SlotOf(members)...};
}

// This ABI emits two entries for one virtual destructor, one that destroys the object and one that
// also frees it. Hence the first operation named in a list sits in slot 2.
constexpr std::ptrdiff_t kDestructorSlots = 2;

// Operations after the destructor sit in consecutive slots in the order given.
void ExpectInOrder(const std::vector<std::ptrdiff_t>& slots, std::size_t operationsWithDestructor)
{
    // The agreed count includes the destructor as one operation although it fills two slots, and
    // the lists leave it out: 73 names + 1 = 74 for the driver. A mismatch leaves only this
    // helper, so the caller's Beyond check still runs.
    ASSERT_EQ(slots.size() + 1, operationsWithDestructor);
    // Two swapped operations fail at both of their places, while one inserted in the interface
    // fails at each listed place after it, so the first failure shows where the order broke.
    for (std::size_t i = 0; i < slots.size(); ++i)
        EXPECT_EQ(slots[i], kDestructorSlots + static_cast<std::ptrdiff_t>(i)) << "operation " << i + 1;
}

// One operation more than the interface: its slot is the interface's slot count.
struct DriverProbe : CVirtualDriver {
    // A new virtual in a class with a single base is appended to that base's table, so its slot
    // equals the number of slots the interface uses. It stays pure because the probe is never
    // created; only the address of the member is taken.
    virtual void Beyond() = 0;
};
struct WorkerProbe : CVirtualWorker {
    virtual void Beyond() = 0;
};
struct PanelProbe : CVirtualPanel {
    virtual void Beyond() = 0;
};
struct CalcProbe : CVirtualMathCalc {
    virtual void Beyond() = 0;
};

TEST(InterfaceOrder, DriverHas74OperationsInTheirFixedOrder)
{
    using D = CVirtualDriver;
    // Init is in slot 2 and SetCallback in slot 74. The Reserved entries count like the others:
    // dropping one would move each later operation down a slot, and a library built against the
    // old table would call the wrong one.
    ExpectInOrder(
        Slots(&D::Init, &D::EndProgram, &D::MFunction, &D::LinearMove, &D::HandMove, &D::ThreadMove, &D::CircularMove,
              &D::SetPosition, &D::SetSpindleSpeed, &D::SetTimeout, &D::ClearError, &D::Stop, &D::StopMotion,
              &D::CentralStop, &D::SetMotionMode, &D::FeedPerRevolution, &D::ConstantCuttingSpeed, &D::NormalFeed,
              &D::SetFeedOverride, &D::SetSpeedOverride, &D::SetHandWheel, &D::ReservedDoubleA, &D::ReservedDoubleB,
              &D::SetReference, &D::SearchReference, &D::ReservedWordA, &D::ReservedWordB, &D::ReservedWordC,
              &D::GetPos, &D::GetTurnSpeed, &D::GetBreaks, &D::ReservedJogPoll, &D::ReservedPairQuery, &D::GetTimeout,
              &D::GetUserKey, &D::WaitUserKey, &D::GetKeyState, &D::WaitKeyState, &D::GetFeedOverride,
              &D::GetSpeedOverride, &D::IsBusy, &D::GetCurrentCommand, &D::RemapArrowKeys, &D::SpindleRunUpFlag,
              &D::GetTool, &D::GetToolCount, &D::HasToolChanger, &D::CanRunCNC, &D::SetSimSpeed, &D::GetLookAhead,
              &D::AllowsAllPanels, &D::NeedsReference, &D::G98TargetsFromReference, &D::IsAxisReferenced,
              &D::SetAxisReferenced, &D::GetAxisFault, &D::ResetFault, &D::SetGetPosInterval, &D::Start,
              &D::WaitStarted, &D::SetWorkMode, &D::GetLogo, &D::GetCaption, &D::ResetSimulation, &D::RefreshSimulation,
              &D::LoadSolid, &D::SaveSolid, &D::NeedsToolOffset, &D::QueuesMFunctions, &D::ShowFunctionInfo,
              &D::SetCornerParams, &D::GetBufferLoad, &D::SetCallback),
        74);
    // The list alone cannot notice an operation added after SetCallback, as the listed slots would
    // still match. Beyond would then move from slot 75 to 76 and fail here.
    EXPECT_EQ(SlotOf(&DriverProbe::Beyond), kDestructorSlots + 73);
}

TEST(InterfaceOrder, WorkerHas75OperationsInTheirFixedOrder)
{
    using W = CVirtualWorker;
    // GetFactor2 comes before GetFactor1 on purpose of the table: slots 31 and 32. Sorting them by
    // number here or in the interface would break the agreed order.
    ExpectInOrder(
        Slots(&W::SetHost, &W::LoadProgramInfo, &W::BeginProgram, &W::ReservedIntNotify, &W::EndProgram,
              &W::GetProgramName, &W::GFunction, &W::MFunction, &W::LinearMove, &W::ThreadMove, &W::CircularMove,
              &W::G98Move, &W::SetPosition, &W::ToolChange, &W::Dwell, &W::Spindle, &W::SetTimeout, &W::Stop,
              &W::CentralStop, &W::Break, &W::StartCNC, &W::AfterStartCNC, &W::SetG09Mode, &W::SetSoftLimit,
              &W::SetFactors, &W::GFunctionWithParams, &W::GetPos, &W::GetTurnSpeed, &W::GetMachineState,
              &W::GetFactor2, &W::GetFactor1, &W::GetModalState, &W::QueryTool, &W::SetMachineState,
              &W::QueryZeroOffset, &W::GetBreaks, &W::GetTimeout, &W::IsBusy, &W::GetCurrentLine, &W::GetCurrentFile,
              &W::GetLimits, &W::SetParameter, &W::SetParameters, &W::TraceInstruction, &W::ShowMessage,
              &W::SpecialFunc, &W::ShowToolDialog, &W::ShowSolidDialog, &W::ShowMachineDialog, &W::ShowSimDialog,
              &W::SetWorkMode, &W::ActivatePanelFrame, &W::MessageToPanel, &W::OnEditFileActivate, &W::GetPanelRect,
              &W::GetUserKey, &W::SetPanelOption, &W::IsConfigModified, &W::SaveConfigFile, &W::ResetSimulator,
              &W::RefreshSimulator, &W::LoadSolid, &W::SaveSolid, &W::GetToolTip, &W::GetSystemParameters,
              &W::GetSystemParametersFromDriver, &W::HelpStopReached, &W::SetGCodeParameters, &W::GetTesterWorker,
              &W::WorkerForMode20, &W::WorkerForMode1, &W::WorkerForMode10, &W::SetCallBack, &W::GetG09Mode),
        75);
    // GetG09Mode is last in slot 75, so the first free slot is 2 + 74 = 76.
    EXPECT_EQ(SlotOf(&WorkerProbe::Beyond), kDestructorSlots + 74);
}

TEST(InterfaceOrder, PanelHas11OperationsInTheirFixedOrder)
{
    using P = CVirtualPanel;
    ExpectInOrder(Slots(&P::OnProgramStart, &P::SetIndicator, &P::OnProgramEnd, &P::SetMode, &P::UpdatePosition,
                        &P::SendPanelMessage, &P::GetPanelRect, &P::SetOption, &P::OnFileActivate, &P::GetDriver),
                  11);
    // Ten listed operations fill slots 2 to 11, which leaves 12 for Beyond.
    EXPECT_EQ(SlotOf(&PanelProbe::Beyond), kDestructorSlots + 10);
}

TEST(InterfaceOrder, CalculatorHas21OperationsInTheirFixedOrder)
{
    using M = CVirtualMathCalc;
    ExpectInOrder(Slots(&M::Init, &M::StartProgram, &M::SetStartPosition, &M::UpdateParams, &M::RefreshAllParams,
                        &M::EndProgram, &M::MotionBlock, &M::MFunctionBlock, &M::TraceInstruction, &M::GFunction,
                        &M::SetParameter, &M::Message, &M::SpecialFunction, &M::QueryZeroOffset, &M::SetWorker,
                        &M::GetFunctionInfo, &M::GetSystemParameters, &M::HelpStopReached, &M::SetGCodeParameters,
                        &M::Break),
                  21);
    // Break closes the table in slot 21, so Beyond has to land in 22.
    EXPECT_EQ(SlotOf(&CalcProbe::Beyond), kDestructorSlots + 20);
}

}  // namespace
