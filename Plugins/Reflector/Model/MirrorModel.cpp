// A window tab's live model: its starting values.

#include "Model/MirrorModel.h"

namespace reflector {

MirrorModel::MirrorModel(std::optional<vexo::MirrorWindow> window, bool canType)
    : mode(window ? Mode::mirroring : Mode::picking), window(std::move(window)), canType(canType) {}

}  // namespace reflector
