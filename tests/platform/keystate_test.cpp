// The key-state service as the windows feed it and the libraries poll it.
#include <gtest/gtest.h>

#include "platform/keystate.h"

using namespace platform;

// Feeds key transitions through SetKeyDown and checks the two ways of asking about them: IsKeyDown
// for the state at this moment, TakeKeyPress for a press that may already be over. The key state
// is shared and outlives a test, so the fixture releases all keys before and after each one.
class KeyState : public ::testing::Test {
protected:
    void SetUp() override { ReleaseAllKeys(); }
    void TearDown() override { ReleaseAllKeys(); }
};

TEST_F(KeyState, KeyIsDownBetweenDownAndUp)
{
    EXPECT_FALSE(IsKeyDown(Key::Escape));
    SetKeyDown(Key::Escape, true);
    EXPECT_TRUE(IsKeyDown(Key::Escape));
    EXPECT_FALSE(IsKeyDown(Key::Return));
    SetKeyDown(Key::Escape, false);
    EXPECT_FALSE(IsKeyDown(Key::Escape));
    SetKeyDown(Key('A'), true);
    EXPECT_TRUE(IsKeyDown(Key('A')));
    ReleaseAllKeys();
    EXPECT_FALSE(IsKeyDown(Key('A')));
}

TEST_F(KeyState, SidedModifiersAnswerForTheCommonKey)
{
    SetKeyDown(Key::RControl, true);
    EXPECT_TRUE(IsKeyDown(Key::Control));
    EXPECT_TRUE(IsKeyDown(Key::RControl));
    EXPECT_FALSE(IsKeyDown(Key::LControl));
    EXPECT_FALSE(IsKeyDown(Key::Shift));
    SetKeyDown(Key::RControl, false);
    EXPECT_FALSE(IsKeyDown(Key::Control));
}

TEST_F(KeyState, ShortPressIsNotMissedByAPoll)
{
    EXPECT_FALSE(TakeKeyPress(Key::Escape));
    SetKeyDown(Key::Escape, true);
    // Both transitions come before the first poll, so only a remembered press can still report
    // this key.
    SetKeyDown(Key::Escape, false);
    EXPECT_FALSE(IsKeyDown(Key::Escape));
    EXPECT_TRUE(TakeKeyPress(Key::Escape));
    EXPECT_FALSE(TakeKeyPress(Key::Escape)) << "a press is taken once";

    SetKeyDown(Key::Escape, true);
    SetKeyDown(Key::Escape, true);  // auto-repeat is not a new press
    EXPECT_TRUE(TakeKeyPress(Key::Escape));
    EXPECT_FALSE(TakeKeyPress(Key::Escape));

    // A press of a sided key can also be taken under the common name.
    SetKeyDown(Key::LShift, true);
    EXPECT_TRUE(TakeKeyPress(Key::Shift));
}
