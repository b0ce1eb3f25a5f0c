#pragma once

// The gallery plug-in's "View Pieces" page (PiecesGallery.cpp).

#include "Kit/PluginView.h"

#include <memory>

namespace vexo {
class PluginScope;
}

namespace vexo::textgallery {

PluginView piecesGallery(const std::shared_ptr<PluginScope>& scope);

}  // namespace vexo::textgallery
