// The program's termination signals on the platform's handlers: the signal taken from the event
// loop's socket notifier, and the text of the end at once kept in step with what the program still
// has to keep.
#include "app/end_signals.h"

#include <QSocketNotifier>
#include <atomic>
#include <iterator>
#include <mutex>
#include <string.h>
#include <string>

#include "platform/file_size_signal.h"
#include "toolchain/message_format.h"

namespace end_signals {

namespace {

namespace platform_signals = platform::end_signals;
constexpr auto& kRepeatedSignals = platform_signals::kRepeatedSignals;

std::atomic<bool> s_taken{false};    // the loop has taken a signal: the orderly end runs
std::atomic<bool> s_settled{false};  // the modified programs are saved or kept
std::atomic<bool> s_unsaved{false};  // a program has changes not saved

// What a repeated signal writes before it ends the process, made before any signal can come: per
// repeated signal, one text for unsaved changes not kept, one for nothing unsaved, and one for
// programs settled before.
struct EndTexts {
    std::string notKept;
    std::string nothingLost;
    std::string settled;
};
EndTexts s_texts[std::size(kRepeatedSignals)];
std::mutex s_textsLock;  // one choice of the texts at a time

// A repeated request after the grace ends the program at once when the loop has not taken the
// first (it is blocked, so nothing can be kept now), or when the programs were settled before;
// while the loop keeps them, it goes to the loop like the first.
void ChooseEndAtOnceTexts()
{
    std::lock_guard lock(s_textsLock);
    for (size_t i = 0; i < std::size(kRepeatedSignals); ++i) {
        const EndTexts& texts = s_texts[i];
        const std::string* text = s_settled.load()   ? &texts.settled
                                  : s_taken.load()   ? nullptr
                                  : s_unsaved.load() ? &texts.notKept
                                                     : &texts.nothingLost;
        platform_signals::SetEndAtOnceText(kRepeatedSignals[i], text);
    }
}

std::string GraceText(int graceMs)
{
    return graceMs % 1000 == 0 ? host_text::Format("%d s", graceMs / 1000) : host_text::Format("%d ms", graceMs);
}

}  // namespace

bool Install(QObject* owner, std::function<void(int signal)> onSignal, int graceMs)
{
    const std::string grace = GraceText(graceMs);
    for (size_t i = 0; i < std::size(kRepeatedSignals); ++i) {
        const char* name = sigabbrev_np(kRepeatedSignals[i]);
        s_texts[i].notKept = host_text::Format(
            "Zelvo: a second SIG%s came while the first had waited %s unhandled (the program was not responding); "
            "it ended at once: unsaved changes could not be kept\n",
            name, grace.c_str());
        s_texts[i].nothingLost = host_text::Format(
            "Zelvo: a second SIG%s came while the first had waited %s unhandled (the program was not responding); "
            "it ended at once: no program had unsaved changes, nothing was lost\n",
            name, grace.c_str());
        s_texts[i].settled = host_text::Format(
            "Zelvo: a second SIG%s came while the program was ending; it ended at once, the programs having been "
            "saved or kept in copies before\n",
            name);
    }
    ChooseEndAtOnceTexts();
    if (!platform_signals::Install(graceMs))
        return false;
    auto* notifier = new QSocketNotifier(platform_signals::Descriptor(), QSocketNotifier::Read, owner);
    QObject::connect(notifier, &QSocketNotifier::activated, owner, [onSignal = std::move(onSignal)] {
        const int signal = platform_signals::Take();
        if (signal == 0)
            return;
        s_taken.store(true);
        ChooseEndAtOnceTexts();
        if (onSignal)
            onSignal(signal);
    });
    // A save past the file-size limit is reported, instead of ending the program with its changes.
    platform::FailWritesPastTheFileSizeLimit();
    return true;
}

void SetProgramsSettled()
{
    s_settled.store(true);
    ChooseEndAtOnceTexts();
}

void SetUnsavedChanges(bool unsaved)
{
    s_unsaved.store(unsaved);
    ChooseEndAtOnceTexts();
}

Received SignalsReceived()
{
    return platform_signals::SignalsReceived();
}

}  // namespace end_signals
