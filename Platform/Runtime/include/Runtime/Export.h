#pragma once

// Marks runtime types whose type information must be one and the same on both sides of the
// plug-in boundary (exceptions caught there, polymorphic bases), even in code built with hidden
// visibility.

#define VEXO_RT_EXPORT [[gnu::visibility("default")]]
