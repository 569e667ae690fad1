#pragma once

#include "platform/browsers/browser_platform.h"

#include <set>

namespace twk::host::browsers::testing {

class FakeProcessLister : public ProcessLister {
public:
    std::vector<ProcessInfo> list;
    std::vector<ProcessInfo> processes() const override { return list; }
};

class FakeProcessSignaller : public ProcessSignaller {
public:
    std::vector<qint32> signalled;
    std::set<qint32> refuse;
    SignalOutcome terminate(const ProcessInfo &p) override
    {
        signalled.push_back(p.pid);
        return refuse.count(p.pid) ? SignalOutcome::Refused : SignalOutcome::Sent;
    }
};

class FakeLauncher : public ApplicationLauncher {
public:
    std::vector<QStringList> launched;
    bool result = true;
    bool launchDesktopEntry(const QStringList &ids) override
    {
        launched.push_back(ids);
        return result;
    }
};

} // namespace twk::host::browsers::testing
