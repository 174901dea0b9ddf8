// The script core is one library per process: a failure raised inside one plug-in is the same
// last error for the host and for every other plug-in on that thread, and the host's error hooks
// see failures raised inside plug-ins.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <string>

#include "core/script/script_messages.h"
#include "platform/module.h"

namespace {

using RaiseFn = int32_t (*)(const char*);
using ReadFn = int (*)(const char**);

struct FailurePlugin {
    explicit FailurePlugin(const char* file)
    {
        EXPECT_TRUE(module.Load(file)) << module.Error();
        raise = module.Bind<RaiseFn>("RaiseScriptFailure");
        read = module.Bind<ReadFn>("ReadScriptFailure");
    }
    platform::Module module;
    RaiseFn raise = nullptr;
    ReadFn read = nullptr;
};

std::atomic<int> g_parserHookCalls{0};
std::atomic<int> g_interpreterHookCalls{0};

struct FailureCase {
    const char* expression;
    int messageId;
    const char* text;
};

// An evaluation failure (the interpreter's hook) and a parse failure (the parser's hook).
const FailureCase kFailures[] = {
    {"1 / 0", 97, "Dělení nulou"}, {"P1 + foo(2)", 72, nullptr},  // an unknown function
};

class SharedScriptCore : public ::testing::TestWithParam<FailureCase> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(first.raise && first.read && second.raise && second.read);
        g_parserHookCalls = 0;
        g_interpreterHookCalls = 0;
        SetParserErrorHook([](const char* text, int line, int code) {
            ++g_parserHookCalls;
            DefaultParserErrorHook(text, line, code);
        });
        SetInterpreterErrorHook([](TList<CInstruction*>* list, int code, int32_t result) {
            ++g_interpreterHookCalls;
            DefaultInterpreterErrorHook(list, code, result);
        });
    }
    void TearDown() override
    {
        SetParserErrorHook(nullptr);
        SetInterpreterErrorHook(nullptr);
    }

    FailurePlugin first{FIRST_PLUGIN};
    FailurePlugin second{SECOND_PLUGIN};
};

TEST_P(SharedScriptCore, FailureInOnePluginIsTheLastErrorForHostAndOtherPlugin)
{
    const FailureCase& c = GetParam();
    ASSERT_NE(first.raise(c.expression), 0) << c.expression;

    // The host reads the failure the first plug-in raised...
    const int id = ScriptLastMessageId();
    const std::string text = ScriptLastErrorText();
    EXPECT_EQ(id, c.messageId) << c.expression;
    EXPECT_EQ(text, c.text ? c.text : ScriptMessageText(id));
    // ...and so do both plug-ins.
    for (FailurePlugin* plugin : {&first, &second}) {
        const char* seen = nullptr;
        EXPECT_EQ(plugin->read(&seen), id);
        ASSERT_NE(seen, nullptr);
        EXPECT_EQ(std::string(seen), text);
    }
    // The hooks the host installed were the ones called inside the plug-in.
    EXPECT_EQ(g_parserHookCalls + g_interpreterHookCalls, 1);
}

INSTANTIATE_TEST_SUITE_P(Table, SharedScriptCore, ::testing::ValuesIn(kFailures));

TEST_F(SharedScriptCore, FailureInTheOtherPluginReplacesTheLastError)
{
    ASSERT_NE(first.raise("1 / 0"), 0);
    ASSERT_NE(second.raise("P1 + foo(2)"), 0);
    const char* seen = nullptr;
    const int id = first.read(&seen);
    EXPECT_EQ(id, ScriptLastMessageId());
    EXPECT_EQ(id, 72);
    EXPECT_EQ(std::string(seen), ScriptLastErrorText());
    EXPECT_EQ(g_parserHookCalls, 1);
    EXPECT_EQ(g_interpreterHookCalls, 1);
}

}  // namespace
