// The listing of a compiled program ("<program>.exp"), one entry per record, written in debug mode
// for the people who develop part programs and the system itself.
#include <cstdio>

#include "compiler/messages.h"
#include "compiler/program_listing.h"
#include "compiler/system_services.h"
#include "compiler/zoz_compiler.h"
#include "platform/file_write.h"

using namespace zelvo::compiler;

namespace {

constexpr int kListingCheckStep = 1000;
constexpr int kListingIntervalMs = 500;

}  // namespace

std::string CZozOvoriler::Listing() const
{
    return ProgramListing(*m_program);
}

void CZozOvoriler::WriteExpFile()
{
    // Beside the program, under its name, whatever file a line marker named last.
    const std::string path = m_mainFileName + ".exp";
    const int count = RecordCount();
    int64_t nextReport = NowMs() + kListingIntervalMs;
    int nextCheck = kListingCheckStep;
    int depth = 0;
    std::string text;
    for (int i = 0; i < count; ++i) {
        WriteListingLine(*m_program, Record(i), depth, text);
        if (i <= nextCheck)
            continue;
        nextCheck = i + kListingCheckStep;
        const int64_t now = NowMs();
        if (now < nextReport)
            continue;
        if (EscapePressed()) {
            m_line = Record(i).m_line;
            m_fileIndex = Record(i).m_fileIndex;
            ThrowError(kMsgCancelled);
        }
        char line[256];
        std::snprintf(line, sizeof line, MessageText(kMsgDumpProgress), static_cast<int>(int64_t{i} * 100 / count));
        Progress(kMsgDumpProgress, count, i, m_fileIndex, line);
        nextReport = now + kListingIntervalMs;
        PumpHostMessages(m_app);
    }
    // Written whole once complete, as a new file no more readable than the program: a listing that
    // cannot be written (a full disk, a FIFO or a link under its name) leaves what was there and is
    // reported.
    if (const std::error_code error = platform::WriteOutputFile(path, text, m_mainFileName))
        ReportFileNotWritten(path, error);
}
