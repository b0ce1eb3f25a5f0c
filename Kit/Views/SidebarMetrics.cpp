// The built-in sizes of sidebar panels and sidebar section headers.

#include "Kit/SidebarMetrics.h"

namespace vexo {

namespace {
using W = ui::FontWeight;
using D = FontSpec::Design;
}  // namespace

// Positional values in the struct's field order; neighbouring numbers have the same type, so a
// misplaced one compiles without complaint.
SidebarMetrics SidebarMetrics::system() {
    return {4, 2, 16, 14, 22, 8, FontSpec(13, W::regular), 10, 7, 9, 4, FontSpec(12, W::regular),
            FontSpec(11, W::regular, D::monospaced), 16, 20, 8, FontSpec(11, W::regular)};
}

SidebarSectionMetrics SidebarSectionMetrics::standard() {
    return {34, FontSpec(13, W::semibold), false, 16, 14, 9, FontSpec(11, W::medium), 22, 12, true};
}

// Differs from the standard set in its smaller sizes and in the first flag, which is true here;
// the last flag is the same in both.
SidebarSectionMetrics SidebarSectionMetrics::dense() {
    return {28, FontSpec(10, W::semibold), true, 14, 12, 8, FontSpec(10, W::medium), 20, 11, true};
}

}  // namespace vexo
