// Binding the tool chain library: a missing library and each missing entry point are told once,
// the program goes on with what was bound, and the driver is started with the host's values.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "app/toolchain_module.h"
#include "platform/prompt.h"
#include "toolchain/base_script_app.h"

namespace {

// Answers each prompt with its default and keeps the text, so Load runs unattended. The handler
// captures this, so the recorder must stay at one address until its destructor puts the previous
// handler back.
class PromptRecorder {
public:
    PromptRecorder()
    {
        m_previous = platform::SetPromptHandler([this](const platform::PromptRequest& request) {
            texts.push_back(request.text);
            return request.defaultAnswer;
        });
    }
    ~PromptRecorder() { platform::SetPromptHandler(m_previous); }
    std::vector<std::string> texts;

private:
    platform::PromptHandler m_previous;
};

}  // namespace

TEST(ToolChainModule, MissingLibraryIsToldOnceAndNothingIsBound)
{
    PromptRecorder prompts;
    CBaseScriptApp host("none.INI");
    CToolChainDllModule module;
    EXPECT_EQ(module.Load(&host, "4, 0, 0, 7", "none.INI", "/nonexistent/Zelvo_TCh.so"), 0);
    ASSERT_EQ(prompts.texts.size(), 1u);
    EXPECT_EQ(prompts.texts[0], "Knihovna /nonexistent/Zelvo_TCh.so nenalezena");
    EXPECT_EQ(module.BoundCount(), 0);
    EXPECT_EQ(module.DriverCaption(), "");
    EXPECT_EQ(module.DefaultExt(), ".KP");
    EXPECT_FALSE(module.IsBusy());
}

TEST(ToolChainModule, EachMissingEntryPointIsToldOnceAndTheDriverStarts)
{
    // Declared first and so destroyed last: prompts raised while the module or host is torn down
    // still reach the recorder.
    PromptRecorder prompts;
    CBaseScriptApp host("none.INI");
    CToolChainDllModule module;
    EXPECT_EQ(module.Load(&host, ZELVO_PRODUCT_VERSION_TEXT, "/etc/Zelvo.INI", FAKE_TOOLCHAIN), 5);
    EXPECT_EQ(module.BoundCount(), 2);
    // The bar joins both values, so one comparison shows that version and settings path reached
    // the driver.
    EXPECT_EQ(module.DriverCaption(), std::string(ZELVO_PRODUCT_VERSION_TEXT) + "|/etc/Zelvo.INI");

    std::map<std::string, int> told;
    for (const std::string& text : prompts.texts) {
        const std::string prefix = "Funkce ";
        // Stops the test here, since substr below throws on a text shorter than the prefix.
        ASSERT_EQ(text.rfind(prefix, 0), 0u) << text;
        // The name runs from the prefix to the next blank: in "Funkce ToolChain_IsBusy ..." it
        // starts at 7, the blank is at 23, giving 16 characters.
        const std::string name = text.substr(prefix.size(), text.find(' ', prefix.size()) - prefix.size());
        ++told[name];
    }
    // Counts distinct names; the loop below catches repeats.
    EXPECT_EQ(told.size(), 42u);
    for (const auto& [name, count] : told)
        EXPECT_EQ(count, 1) << name;
    EXPECT_EQ(told.count("ToolChain_LoadDriver"), 0u);
    EXPECT_EQ(told.count("ToolChain_IsBusy"), 1u);

    module.Free();
    EXPECT_EQ(module.BoundCount(), 0);
}
