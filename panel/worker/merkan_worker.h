// CMerkanWorker: the lathe panel's worker. A CZelvoWorker with the lathe's reference defaults, the
// lathe's Y and C axes counted as referenced, and an embedded lathe tester worker that carries the
// help runs up to the cursor without moving the machine.
#pragma once

#include "panel/worker/lathe_tester_worker.h"
#include "panel/worker/zelvo_worker.h"

class CMerkanWorker : public CZelvoWorker {
public:
    CMerkanWorker();
    // The worker thread stops before the lathe's members go.
    ~CMerkanWorker() override;

    CVirtualScriptApp* SetHost(CVirtualScriptApp* host, int workMode) override;
    int BeginProgram(double* P, int count, const char* program, int mode) override;
    CVirtualWorker* GetTesterWorker() override;
    void ReadWorkerSettings(const char* prefix) override;

    // The check-run worker (also what GetTesterWorker answers).
    CLatheTesterWorker& CheckRunWorker() { return m_checkRunWorker; }

protected:
    CLatheTesterWorker m_checkRunWorker;
};
