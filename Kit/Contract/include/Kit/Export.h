#pragma once

// Marks what the kit exports. Plug-ins are built with hidden visibility, so every kit type and
// function they use carries default visibility here: type information then exists once, in the
// kit, and the host's `catch` sees what a plug-in threw.

#define VEXO_EXPORT __attribute__((visibility("default")))
