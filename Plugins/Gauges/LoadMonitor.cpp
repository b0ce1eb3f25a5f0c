// Holding each resource's raised level over the last samples and logging changes of what shows.

#include "LoadMonitor.h"

#include <algorithm>
#include <iterator>

namespace gauges {

using Level = MachineLoadSample::Level;
using Reading = MachineLoadSample::Reading;

LoadMonitor::LoadMonitor(std::function<void(const std::string&)> log) : log_(std::move(log)) {}

// Per resource, the newest reading at the peak level of the held samples; ok resources are left out.
std::vector<Reading> LoadMonitor::held() const {
    std::vector<Reading> list;
    for (MachineLoadSample::Resource resource : vexo::allMachineLoadResources) {
        std::optional<Reading> newest;
        Level peak = Level::ok;
        for (const MachineLoadSample& sample : recent_) {
            std::optional<Reading> reading = sample.reading(resource);
            if (!reading) continue;
            peak = std::max(peak, reading->level);
            newest = std::move(reading);
        }
        if (!newest || peak == Level::ok) continue;
        newest->level = peak;
        list.push_back(std::move(*newest));
    }
    return list;
}

void LoadMonitor::took(const MachineLoadSample& sample) {
    recent_.push_back(sample);
    if (recent_.size() > hold)
        recent_.erase(recent_.begin(), recent_.begin() + static_cast<std::ptrdiff_t>(recent_.size() - hold));
    std::vector<Reading> list = held();
    latest.set(sample);

    const std::vector<Reading>& before = shown.peek();
    if (list == before) return;
    auto sameShape = [](const Reading& a, const Reading& b) { return a.resource == b.resource && a.level == b.level; };
    if (std::equal(list.begin(), list.end(), before.begin(), before.end(), sameShape)) {
        shown.set(std::move(list));  // only texts changed: nothing to log
        return;
    }
    std::string text;
    for (const Reading& reading : list) {
        if (!text.empty()) text += ' ';
        text += vexo::toString(reading.resource);
        text += ':';
        text += vexo::word(reading.level);
    }
    if (log_) log_(text);
    shown.set(std::move(list));
}

}  // namespace gauges
