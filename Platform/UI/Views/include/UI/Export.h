#pragma once

// Marks the view layer's polymorphic types, whose type information must be one and the same on
// both sides of the plug-in boundary, even in code built with hidden visibility.

#define VEXO_UI_EXPORT [[gnu::visibility("default")]]
