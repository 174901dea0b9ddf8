// A part program through the whole chain in simulation mode, in one process with a user interface
// (offscreen): the tool chain loaded by file name, the real compiler, executor and calculator, the
// panel plug-in with its windows, whose simulator document runs the program on the simulated lathe
// inside its simulator view.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QWidget>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>

#include "include/CVirtualScriptApp.h"
#include "include/cmd_params.h"
#include "include/toolchain_api.h"
#include "platform/module.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;

std::mutex g_errorsMutex;
std::string g_errors;

void OnError(void*, int, int, const char* text, const MESSAGE_RECORD*)
{
    std::lock_guard lock(g_errorsMutex);
    g_errors += text ? text : "";
    g_errors += "\n";
}

std::string Errors()
{
    std::lock_guard lock(g_errorsMutex);
    return g_errors;
}

struct ToolChain {
    platform::Module library;
#define BIND_LIST(X)                                                                                                   \
    X(SetCallBack)                                                                                                     \
    X(LoadDriver)                                                                                                      \
    X(LoadToolChain) X(LoadAllPanels) X(OpenAllPanels) X(SetWorkMode) X(OnEditFileActivate) X(Compile) X(DoExecute)    \
        X(IsBusy) X(GetLastError) X(GetPos) X(FreeAll)
#define DECLARE(name) toolchain_api::name##Fn name = nullptr;
    BIND_LIST(DECLARE)
#undef DECLARE

    bool Load()
    {
        if (!library.Load(fs::path(ZELVO_BIN_DIR) / "Zelvo_TCh.so"))
            return false;
        bool all = true;
#define BIND(name)                                                                                                     \
    name = library.Bind<toolchain_api::name##Fn>("ToolChain_" #name);                                                  \
    all = all && name != nullptr;
        BIND_LIST(BIND)
#undef BIND
        return all;
    }
};

// Everything a frame shows, as pixels.
QImage Picture(QWidget* frame)
{
    return frame ? frame->grab().toImage() : QImage();
}

QWidget* SimulatorFrame()
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->objectName() == "SimulatorFrame")
            return widget;
    }
    return nullptr;
}

TEST(SimulatorEndToEnd, SampleProgramThroughThePanelWorkerIntoTheSimulatedLathe)
{
    testsupport::TempFolder folder;
    const std::string ini =
        folder
            .Write("Zelvo.INI", std::string("[CNC]\nDriver=") + ZELVO_TC_FAKE_DIR + "/tc_driver.so," + CLSID_DRIVER +
                                    "\n[Modules]\nDefExt=0\nExt0=.KP\n"
                                    "Compiler0=" ZELVO_BIN_DIR "/Zelvo_ZozOvor.so," CLSID_COMPILER "\n"
                                    "Executor0=" ZELVO_BIN_DIR "/Zelvo_DinExec.so," CLSID_EXECUTOR "\n"
                                    "Calculator0=" ZELVO_BIN_DIR "/Zelvo_SMath.so," CLSID_CALC "\n"
                                    "CNC0=" ZELVO_BIN_DIR "/Merkan_DV.so," CLSID_PANEL "\n")
            .string();
    // Facing and one pass along the stock of the settings file (zero point at the stock's face).
    const std::string program = folder
                                    .Write("shaft.kp", "G90 G95 S1200 M3\nG0 X54 Z1\nG1 Z0 F0.2\nG1 X-1\nG0 Z2\n"
                                                       "G0 X44\nG1 Z-30 F0.25\nG0 X54 Z-29\nG0 Z5\nM5\nM30\n")
                                    .string();
    const std::string settings = "[Solid]\nD=50\nD1=0\nL=100\nW=0\n[Positions]\nZeroX=0\nZeroZ=100\nX=40\nZ=20\n"
                                 "[Horse]\nVisible=0\n[SimParams]\nCheckColision=1\nInitSolid=1\nSimStep=1000\n";
    folder.Write("shaft.kp.SET", settings);

    ToolChain chain;
    ASSERT_TRUE(chain.Load()) << chain.library.Error();
    chain.SetCallBack(toolchain_api::kReportError, nullptr,
                      reinterpret_cast<toolchain_api::CallbackFunction>(&OnError));
    ASSERT_EQ(chain.LoadDriver(nullptr, ZELVO_PRODUCT_VERSION, ini.c_str()), 1);
    ASSERT_NE(chain.LoadToolChain(nullptr, ZELVO_PRODUCT_VERSION, ini.c_str()), 0);
    int application = 0;  // a host with a user interface: the panel opens its windows
    chain.LoadAllPanels(&application);
    chain.OpenAllPanels(0, 0, nullptr);
    QWidget* frame = SimulatorFrame();
    ASSERT_NE(frame, nullptr);
    ASSERT_NE(frame->findChild<QWidget*>("Sim3DView"), nullptr);
    QWidget* window = frame->findChild<QWidget*>("SimulatorWindow");
    ASSERT_NE(window, nullptr);

    ASSERT_EQ(chain.SetWorkMode(".KP", 4, 1), 1);
    chain.OnEditFileActivate(program.c_str());
    frame->resize(900, 500);
    QApplication::processEvents();
    const QImage before = Picture(window);

    // Compiles and runs a program, and answers the run's last error code once it has ended.
    const auto run = [&](const std::string& path) {
        EXPECT_EQ(chain.Compile(nullptr, 0, 0, path.c_str()), 0) << Errors();
        double params[150] = {};
        EXPECT_EQ(chain.DoExecute(0, 1, 0, params, 150), 0) << Errors();
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        while (chain.IsBusy() && std::chrono::steady_clock::now() < deadline) {
            QApplication::processEvents();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        EXPECT_EQ(chain.IsBusy(), 0) << "the run did not end";
        int32_t record[4] = {};
        return chain.GetLastError(record);
    };
    EXPECT_EQ(run(program), 0) << Errors();
    ASSERT_EQ(chain.IsBusy(), 0);
    EXPECT_EQ(Errors(), "");

    CMD_PARAMS position{};
    position.Init();
    chain.GetPos(&position);
    const double x = position.m_rawStart[CMD_PARAMS::X];
    EXPECT_TRUE(std::abs(x - 54.0) < 1e-3 || std::abs(x - 27.0) < 1e-3) << x;
    EXPECT_NEAR(position.m_rawStart[CMD_PARAMS::Z], 5.0, 1e-3);

    // The lathe in the view moved and cut: its picture changed.
    for (int i = 0; i < 20; ++i) {
        QApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_NE(Picture(window), before);

    // A run takes no feed from the run before: a feed move of a program that sets none is refused
    // at its block, as at the first run of a session.
    const std::string unfed = folder.Write("unfed.kp", "G90 G95 S1200 M3\nG0 X44 Z2\nG1 Z-20\nG0 X54\nM30\n").string();
    folder.Write("unfed.kp.SET", settings);
    chain.OnEditFileActivate(unfed.c_str());
    EXPECT_NE(run(unfed), 0);
    ASSERT_EQ(chain.IsBusy(), 0);
    EXPECT_NE(Errors().find(unfed + "(3): Nebyla definována rychlost posuvu F"), std::string::npos) << Errors();
    chain.FreeAll();
}

}  // namespace
