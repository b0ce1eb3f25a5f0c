#pragma once

// One window in the picker's list (its title and size), and an application's icon by process id
// (the icon its windows carry, else the "app" symbol). Main thread.

#include "Kit/MirrorWindow.h"

#include "UI/View.h"

#include <cstdint>
#include <memory>

namespace reflector {

class MirrorServices;

vexo::ui::View WindowRow(const vexo::MirrorWindow& window);

vexo::ui::View AppIcon(MirrorServices& mirrors, std::int32_t pid);

}  // namespace reflector
