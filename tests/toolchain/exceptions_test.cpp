// The shared exceptions: thrown in one plug-in and caught in another, and the processor-fault family.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cfenv>
#include <vector>

#include "include/xexec.h"
#include "platform/prompt.h"
#include "toolchain/base_script_app.h"
#include "toolchain/fault_translation.h"

namespace {

// A plug-in opened the way the tool chain opens plug-ins: its symbols stay its own.
class Plugin {
public:
    // RTLD_NOW binds every function the plug-in needs while it is opened, so a missing one gives a
    // null handle here instead of ending the program at the first call.
    explicit Plugin(const char* file) : m_handle(dlopen(file, RTLD_NOW | RTLD_LOCAL)) {}
    ~Plugin()
    {
        if (m_handle)
            dlclose(m_handle);
    }
    // Each dlopen is paired with one dlclose; a copy would close the same handle a second time.
    Plugin(const Plugin&) = delete;
    Plugin& operator=(const Plugin&) = delete;
    bool loaded() const { return m_handle != nullptr; }
    template <typename Function>
    Function entry(const char* name) const
    {
        // The type is taken on the caller's word, so Function must match the exported signature.
        // On Linux a null handle means RTLD_DEFAULT, which searches the program's own global
        // symbols instead of failing, so loaded() has to be checked first.
        return reinterpret_cast<Function>(dlsym(m_handle, name));
    }

private:
    void* m_handle;
};

using ThrowFunction = void (*)(int);
using ThrowAtFunction = void (*)(CVirtualScriptApp*, int, int);
using CatchFunction = int (*)(ThrowFunction, int, int*, char*, int);

class SharedExceptions : public ::testing::Test {
protected:
    // gtest makes a new fixture for each test, so both plug-ins are open before SetUp and are
    // closed only after the test body, when its catch blocks have let go of the exceptions.
    Plugin thrower{THROWER_PLUGIN};
    Plugin catcher{CATCHER_PLUGIN};
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, which is why the tests call
        // the three pointers without checking them.
        ASSERT_TRUE(thrower.loaded()) << dlerror();
        ASSERT_TRUE(catcher.loaded()) << dlerror();
        throwOne = thrower.entry<ThrowFunction>("Thrower_Throw");
        throwAt = thrower.entry<ThrowAtFunction>("Thrower_ThrowAt");
        catchAll = catcher.entry<CatchFunction>("Catcher_Call");
        ASSERT_NE(throwOne, nullptr);
        ASSERT_NE(throwAt, nullptr);
        ASSERT_NE(catchAll, nullptr);
    }
    ThrowFunction throwOne = nullptr;
    ThrowAtFunction throwAt = nullptr;
    CatchFunction catchAll = nullptr;
};

TEST_F(SharedExceptions, ThrownInOnePluginCaughtInAnother)
{
    // The kind tells the thrower what to throw; caught is the number the catcher returns for the
    // type it recognised. Kind 1 expects code 5, the same value the host program finds in m_second
    // of its xbreak. Kind 99 expects 0, with the code and text equal to what they hold before the
    // call.
    const struct {
        int kind;
        int caught;
        int code;
        const char* text;
    } cases[] = {
        {0, 1, 3017, "prog.kp(4): Očekáváno klíčové slovo THEN|4|1"},
        {1, 2, 5, ""},
        {2, 3, static_cast<int>(fault_code::kIntDivideByZero), ""},
        {3, 4, static_cast<int>(fault_code::kStackOverflow), ""},
        {99, 0, 0, ""},
    };
    for (const auto& c : cases) {
        // Both are reset for each case, so a result left by the case before cannot pass for this
        // one.
        int code = 0;
        char text[256] = "";
        EXPECT_EQ(catchAll(throwOne, c.kind, &code, text, sizeof text), c.caught) << c.kind;
        EXPECT_EQ(code, c.code) << c.kind;
        EXPECT_STREQ(text, c.text) << c.kind;
    }
}

TEST_F(SharedExceptions, ThrownInAPluginCaughtByTheHostProgram)
{
    // The handler is entered only if the program and the plug-in agree on the type information of
    // xexec; otherwise the exception passes it by and gtest reports a failure.
    try {
        throwOne(0);
        FAIL() << "nothing thrown";
    } catch (const xexec& error) {
        EXPECT_EQ(error.m_code, 3017);
        EXPECT_EQ(error.m_line, 4);
    }
    try {
        throwOne(1);
        FAIL() << "nothing thrown";
    } catch (const xbreak& stop) {
        EXPECT_EQ(stop.m_first, 3);
        EXPECT_EQ(stop.m_second, 5);
    }
    EXPECT_THROW(throwOne(2), COXSEHMathException);
    // EXPECT_THROW also accepts a class derived from the one it names, so this line checks only
    // the family of the fault.
    EXPECT_THROW(throwOne(3), COXSEHException);
}

TEST_F(SharedExceptions, APluginNamesTheFileThroughTheHostItIsGiven)
{
    CBaseScriptApp host("none.ini");
    const int index = host.FileToIndex("programs/hřídel.kp");
    try {
        throwAt(&host, index, 7);
        FAIL() << "nothing thrown";
    } catch (const xexec& error) {
        EXPECT_EQ(error.m_text, "programs/hřídel.kp(7): Chyba v bloku");
        EXPECT_EQ(error.m_fileIndex, index);
        EXPECT_EQ(error.m_code, 4005);
    }
    try {
        // With no host to ask, the index cannot become a name; "tester" takes its place and the
        // line stays 7.
        throwAt(nullptr, index, 7);
        FAIL() << "nothing thrown";
    } catch (const xexec& error) {
        EXPECT_EQ(error.m_text, "tester(7): Chyba v bloku");
    }
}

// ---- processor faults ----

TEST(Faults, EachCodeRaisesItsClass)
{
    // The last two codes fall under none of the three special classes and must give the base
    // class's own name.
    const struct {
        uint32_t code;
        const char* className;
    } cases[] = {
        {fault_code::kAccessViolation, "COXSEHMemoryException"},
        {fault_code::kGuardPage, "COXSEHMemoryException"},
        {fault_code::kStackOverflow, "COXSEHMemoryException"},
        {fault_code::kFloatDenormal, "COXSEHMathException"},
        {fault_code::kFloatDivideByZero, "COXSEHMathException"},
        {fault_code::kIntOverflow, "COXSEHMathException"},
        {fault_code::kBreakpoint, "COXSEHSpecialException"},
        {fault_code::kIllegalInstruction, "COXSEHSpecialException"},
        {fault_code::kNoncontinuable, "COXSEHSpecialException"},
        {0xE06D7363, "COXSEHException"},
        {0, "COXSEHException"},
    };
    for (const auto& c : cases) {
        try {
            RaiseFault(c.code);
        } catch (const COXSEHException& fault) {
            // The fault is caught by reference to the base, so one handler serves every row and
            // ClassName still tells the classes apart.
            EXPECT_STREQ(fault.ClassName(), c.className) << std::hex << c.code;
            EXPECT_EQ(fault.GetFaultCode(), c.code);
        }
    }
}

TEST(Faults, AMathFaultLeavesNoFloatingPointFlagBehind)
{
    // Floating-point flags stay set until cleared. Raising one first makes the final 0 prove that
    // RaiseFault cleared it.
    std::feraiseexcept(FE_DIVBYZERO);
    EXPECT_THROW(RaiseFault(fault_code::kFloatDivideByZero), COXSEHMathException);
    EXPECT_EQ(std::fetestexcept(FE_ALL_EXCEPT), 0);
}

TEST(Faults, DescriptionsCarryTheRestartHint)
{
    EXPECT_EQ(FaultDescription(fault_code::kAccessViolation),
              "The thread attempted to read from or write to a virtual address for which it does not have the "
              "appropriate access.\nSave all documents and start the application again.");
    EXPECT_EQ(FaultText(fault_code::kStackOverflow), "Stack oveflow");
    for (uint32_t silent : {fault_code::kGuardPage, fault_code::kInPageError, fault_code::kIllegalInstruction,
                            fault_code::kInvalidDisposition, 0u})
        EXPECT_EQ(FaultDescription(silent), "") << std::hex << silent;
}

TEST(Faults, DescribingShowsABoxOnlyForCodesWithText)
{
    std::vector<platform::PromptRequest> requests;
    auto previous = platform::SetPromptHandler([&](const platform::PromptRequest& request) {
        requests.push_back(request);
        return platform::answer::Ok;
    });
    DescribeFault(fault_code::kIllegalInstruction);
    DescribeFault(fault_code::kIntDivideByZero);
    // The handler refers to the local list, so it is replaced before the first ASSERT, which would
    // leave the function on failure.
    platform::SetPromptHandler(previous);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].caption, "SEH Exception");
    EXPECT_EQ(requests[0].text, FaultDescription(fault_code::kIntDivideByZero));
    // Only this bit is tested; type may hold others.
    EXPECT_TRUE(requests[0].type & platform::box::TopMost);
}

}  // namespace
