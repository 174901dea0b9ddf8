// The compiler object: the phases of one compile, the test whether a program must be compiled
// again, the release of a compiled program, and the program's G2/G3 swap setting.
#include <cstdio>

#include "compiler/expressions.h"
#include "compiler/messages.h"
#include "compiler/system_services.h"
#include "compiler/zoz_compiler.h"
#include "panel/sim/settings_file_format.h"
#include "platform/text_format.h"

using namespace zelvo::compiler;

namespace {

constexpr int kRecordsInitial = 256;
constexpr int kRecordsGrowth = 256;
constexpr int kReleaseCheckStep = 999;
constexpr int kProgressIntervalMs = 399;

}  // namespace

CZozOvoriler::CZozOvoriler() : m_program(std::make_unique<LinearArray<OPCODE>>(kRecordsInitial, kRecordsGrowth, true))
{}

CZozOvoriler::~CZozOvoriler()
{
    // The plug-in's instances go when the library is unloaded, when the host may be gone already.
    m_app = nullptr;
    Flush();
    ClearLabels();
}

LinearArray<OPCODE>* CZozOvoriler::GetBinary()
{
    return m_program.get();
}

void CZozOvoriler::BreakCompile()
{
    m_break.store(true, std::memory_order_relaxed);
}

void CZozOvoriler::ReadSwapSetting(const std::string& programPath)
{
    const std::string settings = ProgramSettingsFile(programPath);
    // A program without a settings file is not swapped, whatever the previous one said.
    m_swap = !settings.empty() && simsettings::ReadSwapG2G3(settings) != 0;
}

void CZozOvoriler::Compile(const char* text, int length, int lineCount, int fileIndex)
{
    LibraryTable libraries;
    m_labelErrors = false;
    // A break request left over from an earlier compile must not cut this one short.
    m_break.store(false, std::memory_order_relaxed);
    if (m_app && fileIndex > 0) {
        const std::string path = HostFileName(m_app, fileIndex);
        ReadSwapSetting(path);
        Progress(kMsgCompiling, lineCount, 0, fileIndex, platform::Format(MessageText(kMsgCompiling), path.c_str(), 1));
    }
    ClearLabels();
    // The block of the previous program is kept: a program of a similar size reuses it.
    ReleaseProgram(LinearArray<OPCODE>::FlushKeepBlock);

    CompileText(text, length, lineCount, fileIndex, &libraries);

    // From here on only the labels of library subprograms exist.
    m_labelErrors = true;
    ClearLabels();
    const int fileIndexOfText = m_fileIndex;
    m_fileIndex = 0;
    m_line = 0;
    m_break.store(false, std::memory_order_relaxed);
    m_libraryTimes.clear();
    AppendLibrarySubs();
    m_fileIndex = fileIndexOfText;
    libraries.Clear();
    ResolveLinks(true);

    if (m_app && m_app->IsDebugMode())
        WriteExpFile();
    if (m_app) {
        m_compiledTime = static_cast<int64_t>(HostFileTime(m_app, fileIndex));
        m_compiledFileIndex = fileIndex;
        Progress(kMsgCompiling, 0, 0, fileIndex, "");
    }
}

int CZozOvoriler::NeedCompile(int fileIndex)
{
    if (m_app && fileIndex > 0) {
        const bool swap = m_swap;
        ReadSwapSetting(HostFileName(m_app, fileIndex));
        if (swap != m_swap)
            m_compiledFileIndex = -1;
    }
    if (fileIndex == 0 || fileIndex != m_compiledFileIndex || !m_app || RecordCount() == 0)
        return 1;
    const uint64_t time = HostFileTime(m_app, fileIndex);
    if (time == 0 || time > static_cast<uint64_t>(m_compiledTime))
        return 1;
    for (const auto& [name, compiledTime] : m_libraryTimes) {
        const uint64_t libraryTime = HostFileTime(m_app, HostFileToIndex(m_app, name));
        if (libraryTime == 0 || libraryTime > compiledTime)
            return 1;
    }
    return 0;
}

void CZozOvoriler::Flush()
{
    ReleaseProgram(LinearArray<OPCODE>::FlushRelease);
}

void CZozOvoriler::ReleaseProgram(int flushMode)
{
    const int count = RecordCount();
    bool shown = false;
    int64_t lastReport = NowMs();
    int nextCheck = kReleaseCheckStep;
    int step = kReleaseCheckStep;
    for (int i = 0; i < count; ++i) {
        ReleasePayload(Record(i));
        if (m_app && i >= nextCheck) {
            nextCheck = i + step;
            const int64_t now = NowMs();
            if (now - lastReport >= kProgressIntervalMs) {
                char text[256];
                std::snprintf(text, sizeof text, MessageText(kMsgReleasing),
                              static_cast<int>(int64_t{i} * 100 / count));
                Progress(kMsgReleasing, count, i, -1, text);
                lastReport = now;
                shown = true;
            } else {
                step += kReleaseCheckStep;
            }
        }
    }
    m_program->Flush(flushMode);
    m_linkRecords.clear();
    m_arena.Release();
    m_blockCount = 0;
    m_compiledTime = 0;
    m_compiledFileIndex = -1;
    if (shown)
        Progress(kMsgReleasing, count, 0, -1, "");
}
