// The small pictures: category slot pictures, the wordmark, flags, shortcut
// icons and the application icon. Each painter fills the whole surface it
// is given (transparent where the picture has no background).
#pragma once

#include "image.h"
#include "scenes.h"

namespace orvanti::art {

constexpr int kCategoryCount = 12;

// Category `category` (slot id 0..11) in `theme`'s style, square surface.
// Returns false when the glyph could not be rendered.
bool PaintSlotPicture(Surface& s, Theme theme, int category);

void PaintLogo(Surface& s);       // the "Orvanti" wordmark, 226 x 76
void PaintFlagSpain(Surface& s);  // square
void PaintFlagUnitedStates(Surface& s);
void PaintFolderOutline(Surface& s);  // glowing blue folder, 318 x 268
void PaintGlobe(Surface& s);          // grey globe, square
void PaintFileIcon(Surface& s);       // a sheet with a folded corner, square
void PaintAppIcon(Surface& s);        // square, any size from 16 up
// The same icon drawn on any context into the square (0, 0, size, size):
// paths and gradients only, so it also draws into a vector document.
void PaintAppIcon(cairo_t* cr, double size);

}  // namespace orvanti::art
