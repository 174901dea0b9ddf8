// The base behaviour of every panel worker: the host and G-code parameter copies, the callback
// registrations kept for the host, and the operations whose answer is fixed for all workers.
#include "include/CVirtualWorker.h"

CVirtualWorker::CVirtualWorker() : m_host(nullptr), m_gcodeParams{} {}

CVirtualWorker::~CVirtualWorker() = default;

CVirtualScriptApp* CVirtualWorker::SetHost(CVirtualScriptApp* host, int workMode)
{
    (void)workMode;  // only the worker switcher selects by it
    m_host = host;
    return host;
}

void CVirtualWorker::ReservedIntNotify(int) {}

int CVirtualWorker::StartCNC()
{
    return 0;
}

void CVirtualWorker::AfterStartCNC() {}

void CVirtualWorker::ResetSimulator() {}

void CVirtualWorker::RefreshSimulator() {}

void CVirtualWorker::LoadSolid() {}

void CVirtualWorker::SaveSolid() {}

void CVirtualWorker::HelpStopReached() {}

int CVirtualWorker::SetGCodeParameters(const GCODE_PARAMS* params)
{
    if (params != nullptr)
        m_gcodeParams = *params;
    return 0;
}

CVirtualWorker* CVirtualWorker::WorkerForMode20()
{
    return this;
}

CVirtualWorker* CVirtualWorker::WorkerForMode1()
{
    return this;
}

CVirtualWorker* CVirtualWorker::WorkerForMode10()
{
    return this;
}

int CVirtualWorker::SetCallBack(int id, void* context, CallbackFunction function)
{
    if (id < kCallbackFirst || id > kCallbackLast)
        return 0;
    m_callbacks[id - kCallbackFirst] = CallbackRegistration{function, context};
    return 1;
}

int CVirtualWorker::GetG09Mode()
{
    return 0;
}
