// The lathe panel worker's construction, run start, settings and check-run worker.
#include "panel/worker/merkan_worker.h"

namespace {

// The lathe references X and Z; it has no Y or C axis to reference.
constexpr const char* kLatheCodes[4] = {"X+", "", "Z-", ""};
constexpr const char* kLatheTypes[4] = {"ON", "", "ON", ""};
constexpr int kAxisY = 1, kAxisC = 3;
constexpr int kP118 = 118, kP125 = 125;

}  // namespace

CMerkanWorker::CMerkanWorker()
{
    for (int axis = 0; axis < 4; ++axis) {
        m_reference[axis].code = kLatheCodes[axis];
        m_reference[axis].type = kLatheTypes[axis];
    }
}

CMerkanWorker::~CMerkanWorker()
{
    StopThread();
}

CVirtualScriptApp* CMerkanWorker::SetHost(CVirtualScriptApp* host, int workMode)
{
    // Help runs go to the check-run worker: it reports through the same host.
    m_checkRunWorker.SetHost(host, workMode);
    return CZelvoWorker::SetHost(host, workMode);
}

int CMerkanWorker::BeginProgram(double* P, int count, const char* program, int mode)
{
    const int answer = CZelvoWorker::BeginProgram(P, count, program, mode);
    // With the diameter flag P125, the rest of the lathe's start parameters: no Y axis.
    if (P && count > kP125)
        P[kP118] = INVALID_VALUE;
    return answer;
}

CVirtualWorker* CMerkanWorker::GetTesterWorker()
{
    return &m_checkRunWorker;
}

void CMerkanWorker::ReadWorkerSettings(const char* prefix)
{
    CZelvoWorker::ReadWorkerSettings(prefix);
    if (CVirtualDriver* driver = m_activeDriver.load()) {
        driver->SetAxisReferenced(kAxisY, 1);
        driver->SetAxisReferenced(kAxisC, 1);
    }
}
