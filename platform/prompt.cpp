// The process-wide prompt and pump handlers. No lock is held while a handler runs: the GUI thread
// may prompt while a worker thread waits in its own prompt for that same GUI thread.
#include "prompt.h"

#include <cstdio>
#include <memory>
#include <mutex>

namespace platform {

namespace {

std::mutex g_handlerMutex;  // guards the two handler slots
std::shared_ptr<const PromptHandler> g_prompt;
std::shared_ptr<const PumpHandler> g_pump;

template <class H>
H Swap(std::shared_ptr<const H>& slot, H handler)
{
    auto next = handler ? std::make_shared<const H>(std::move(handler)) : nullptr;
    std::lock_guard lock(g_handlerMutex);
    H previous = slot ? *slot : H();
    slot = std::move(next);
    return previous;
}

template <class H>
std::shared_ptr<const H> Current(const std::shared_ptr<const H>& slot)
{
    std::lock_guard lock(g_handlerMutex);
    return slot;
}

} // namespace

PromptHandler SetPromptHandler(PromptHandler handler)
{
    return Swap(g_prompt, std::move(handler));
}

int Prompt(std::string_view text, std::string_view caption, unsigned type, int defaultAnswer)
{
    if (auto handler = Current(g_prompt))
        return (*handler)(PromptRequest{std::string(text), std::string(caption), type, defaultAnswer});
    if (!caption.empty())
        std::fprintf(stderr, "%.*s: ", int(caption.size()), caption.data());
    std::fprintf(stderr, "%.*s\n", int(text.size()), text.data());
    return defaultAnswer;
}

PumpHandler SetPumpHandler(PumpHandler handler)
{
    return Swap(g_pump, std::move(handler));
}

void PumpMessages(int messageFilter)
{
    if (auto handler = Current(g_pump))
        (*handler)(messageFilter);
}

} // namespace platform
