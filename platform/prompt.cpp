// The process-wide prompt and pump handlers. No lock is held while a handler runs: the GUI thread
// may prompt while a worker thread waits in its own prompt for that same GUI thread.
#include "platform/prompt.h"

#include <atomic>
#include <cstdio>
#include <memory>
#include <mutex>

namespace platform {

namespace {

// Never destroyed: static objects may still prompt or pump while the process exits.
struct Handlers {
    std::mutex mutex;  // guards the two slots
    // A null pointer means no handler is installed. A stored handler is const and is replaced as a
    // whole, never changed in place.
    std::shared_ptr<const PromptHandler> prompt;
    std::shared_ptr<const PumpHandler> pump;
};
Handlers& TheHandlers()
{
    static Handlers* const handlers = new Handlers;
    return *handlers;
}

template <class H>
H Swap(std::shared_ptr<const H> Handlers::*slot, H handler)
{
    // Built before the lock is taken, which keeps the allocation out of the locked part. An empty
    // handler becomes a null pointer, so callers need to test only the pointer.
    auto next = handler ? std::make_shared<const H>(std::move(handler)) : nullptr;
    Handlers& h = TheHandlers();
    std::lock_guard lock(h.mutex);
    // Copied, not moved out: the object is const, and a thread that got it from Current may still
    // be running it.
    H previous = h.*slot ? *(h.*slot) : H();
    h.*slot = std::move(next);
    return previous;
}

// Hands out a share of the handler, so it stays alive for a call in progress even when another
// thread replaces it meanwhile.
template <class H>
std::shared_ptr<const H> Current(std::shared_ptr<const H> Handlers::*slot)
{
    Handlers& h = TheHandlers();
    std::lock_guard lock(h.mutex);
    return h.*slot;
}

}  // namespace

PromptHandler SetPromptHandler(PromptHandler handler)
{
    return Swap(&Handlers::prompt, std::move(handler));
}

bool ReplacePromptHandlerIf(const std::function<bool(const PromptHandler& current)>& isCurrent, PromptHandler handler)
{
    auto next = handler ? std::make_shared<const PromptHandler>(std::move(handler)) : nullptr;
    Handlers& h = TheHandlers();
    std::lock_guard lock(h.mutex);
    // Stands in for an empty slot, so isCurrent gets a valid reference to an empty function.
    static const PromptHandler none;
    // The test and the replacement share one lock, so no other install can come between them.
    if (!isCurrent(h.prompt ? *h.prompt : none))
        return false;
    h.prompt = std::move(next);
    return true;
}

int Prompt(std::string_view text, std::string_view caption, unsigned type, int defaultAnswer)
{
    PromptRequest request;
    request.text = text;
    request.caption = caption;
    request.type = type;
    request.defaultAnswer = defaultAnswer;
    return Prompt(request);
}

int Prompt(const PromptRequest& request)
{
    if (auto handler = Current(&Handlers::prompt))
        return (*handler)(request);
    if (!request.caption.empty())
        std::fprintf(stderr, "%s: ", request.caption.c_str());
    std::fprintf(stderr, "%s\n", request.text.c_str());
    return request.defaultAnswer;
}

// Only trailing blanks and carriage returns are cut; indentation stays. With prefix "p: ", the
// text "a\r\n\n b" gives "p: a\np:  b\n".
std::string PrefixedLines(std::string_view prefix, std::string_view text)
{
    std::string lines;
    while (!text.empty()) {
        const size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t'))
            line.remove_suffix(1);
        if (!line.empty()) {
            lines += prefix;
            lines += line;
            lines += '\n';
        }
        // The last line has no line feed. Without this exit, end + 1 would wrap to 0, nothing
        // would be removed and the loop would never end.
        if (end == std::string_view::npos)
            break;
        text.remove_prefix(end + 1);
    }
    return lines;
}

namespace {
std::atomic<bool> s_unattended{false};
}  // namespace

void SetUnattended(bool unattended)
{
    s_unattended.store(unattended);
}

bool IsUnattended()
{
    return s_unattended.load();
}

PumpHandler SetPumpHandler(PumpHandler handler)
{
    return Swap(&Handlers::pump, std::move(handler));
}

void PumpMessages(int messageFilter)
{
    if (auto handler = Current(&Handlers::pump))
        (*handler)(messageFilter);
}

}  // namespace platform
