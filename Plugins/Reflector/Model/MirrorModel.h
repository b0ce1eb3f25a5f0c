#pragma once

// The live model of one window tab, which its controller writes and its views read: whether the
// tab picks a window or mirrors one, the mirror's last phase, the window as last described, whether
// input can reach it and whether a lost window's application still runs. Each field tells its
// observers only when a write changes it. Held through std::shared_ptr; main thread.

#include "Kit/MirrorWindow.h"
#include "Kit/WindowMirror.h"

#include "Runtime/Observable.h"

#include <memory>
#include <optional>

namespace reflector {

class MirrorModel {
public:
    enum class Mode { picking, mirroring };

    // Mirroring when given a window, else picking; `canType` is whether input can be forwarded now.
    MirrorModel(std::optional<vexo::MirrorWindow> window, bool canType);

    vexo::rt::Observable<Mode> mode;
    vexo::rt::Observable<vexo::WindowMirror::Phase> phase{vexo::WindowMirror::Phase::stopped};
    vexo::rt::Observable<std::optional<vexo::MirrorWindow>> window;
    vexo::rt::Observable<bool> canType;
    vexo::rt::Observable<bool> appRunning{true};
};

}  // namespace reflector
