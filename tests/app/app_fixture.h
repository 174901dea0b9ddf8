// An application object with its main frame, built without the program's start-up (no instance
// rule, no tool chain, settings in a folder of the test's own), for the frame and host-service tests.
#pragma once

#include <QApplication>
#include <QSettings>
#include <QStandardPaths>
#include <functional>

#include <gtest/gtest.h>

#include "app/editor_pane.h"
#include "app/main_frame.h"
#include "app/zelvo_app.h"
#include "tests/support/temp_folder.h"
#include "tests/support/wait_until.h"

class AppFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        QStandardPaths::setTestModeEnabled(true);
        // The settings of each test apart: test programs running at once never clear or rewrite
        // one another's.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                           QString::fromStdString(settingsFolder.path().string()));
        app = std::make_unique<CZelvoApp>();
        app->SetUnattended(true);
        app->InstallHandlers();
        app->Settings().clear();
        app->SetFileTableNames();
        BeforeFrame();
        if (HasFatalFailure())
            return;
        frame = app->CreateMainFrame();
        ASSERT_NE(frame, nullptr);
        frame->resize(1000, 700);
        frame->show();
    }
    void TearDown() override
    {
        if (frame && frame->isVisible())
            frame->close();
        app->Settings().clear();
        app.reset();
    }
    // Completes the start-up as the posted call does.
    void Ready() { frame->OnPostInit(); }
    // What the program does before it creates its frame (the frame takes the tool chain's entry
    // points as they are then); nothing by default.
    virtual void BeforeFrame() {}
    // Processes events until the condition holds. The bound is in time, not in event rounds (a fast
    // build runs out of rounds before another thread is scheduled), and only guards against a hang.
    static bool PumpUntil(const std::function<bool()>& condition)
    {
        return testsupport::WaitUntil(condition, [] { QApplication::processEvents(QEventLoop::AllEvents, 5); });
    }
    CEditorPane* Pane() const { return frame->EditorPane(); }

    testsupport::TempFolder settingsFolder;
    std::unique_ptr<CZelvoApp> app;
    CMainFrame* frame = nullptr;
};
