// The two built-in sets of page sidebar sizes.

#include "Kit/PageSidebarMetrics.h"

namespace vexo {

namespace {
using ui::FontSpec;
using W = ui::FontWeight;
}  // namespace

// The values are positional, so they must follow the field order of the struct; adding or moving a
// field means editing both sets.
PageSidebarMetrics PageSidebarMetrics::standard() {
    return {52, FontSpec(17, W::semibold), 16, 8,  8, 30, 8, FontSpec(14, W::regular),
            16, 8, 13, FontSpec(13, W::regular), 16, 6, FontSpec(13, W::regular), 26};
}

// No length or font size here is larger than its counterpart in the standard set.
PageSidebarMetrics PageSidebarMetrics::dense() {
    return {40, FontSpec(14, W::semibold), 14, 6,  8, 26, 6, FontSpec(13, W::regular),
            16, 7, 12, FontSpec(11, W::medium), 12, 4, FontSpec(12, W::regular), 24};
}

}  // namespace vexo
