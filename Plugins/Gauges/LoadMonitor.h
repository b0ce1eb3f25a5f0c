#pragma once

// The load indicators' model: which machine resources the toolbar shows, each at the highest
// level of its readings over the last six samples, and the log line written when the shown set
// or a level changes. Fed one sample at a time by `took`; owned through std::shared_ptr by the
// closures the plug-in registers. Main thread only.

#include "Kit/MachineLoad.h"
#include "Runtime/Observable.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace gauges {

using vexo::MachineLoadSample;

class LoadMonitor {
public:
    // The number of most recent samples over which a raised level is held. The engine samples
    // every 5 seconds, so they span the 30 seconds the card names.
    static constexpr std::size_t hold = 6;

    explicit LoadMonitor(std::function<void(const std::string&)> log = {});

    // The readings shown, in resource order, each at its held level. Views read only this and
    // `latest`.
    vexo::rt::Observable<std::vector<MachineLoadSample::Reading>> shown;
    // The most recent sample received.
    vexo::rt::Observable<std::optional<MachineLoadSample>> latest;

    // Takes one sample: the only way the monitor changes.
    void took(const MachineLoadSample& sample);

    // The held samples, oldest first.
    const std::vector<MachineLoadSample>& recent() const { return recent_; }

private:
    std::vector<MachineLoadSample::Reading> held() const;

    std::vector<MachineLoadSample> recent_;
    std::function<void(const std::string&)> log_;
};

}  // namespace gauges
