// The brushed steel under the usage map and the clean plate: fine horizontal grain and the faint
// turned rings of a machined plate, drawn in y-up points.
#pragma once

#include "app/platform/drawing.h"

namespace druvo::ui::metal {

using platform::Canvas;
using platform::Rect;

// Horizontal grain over `r`: thin lines of varying strength, the same for the same rectangle.
void brushed(Canvas& canvas, Rect r, bool dark);

// Concentric machining rings centred beyond the top-left of `r`, clipped to it.
void rings(Canvas& canvas, Rect r, bool dark);

// A small deterministic hash (0 to 1) for textures: the same inputs give the same speckle on
// every repaint.
double noise(int a, int b, int salt);

}  // namespace druvo::ui::metal
