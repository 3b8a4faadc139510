// The day backgrounds: one painter per theme, seeded by template and day.
#pragma once

#include <cstdint>
#include <string>

#include "image.h"
#include "paint.h"

namespace orvanti::art {

enum class Theme { kSpace, kOcean, kMountains, kForest, kDunes, kAurora, kCity };
constexpr int kThemeCount = 7;

// The theme of an active template id ("0" space, "1" ocean, "2" mountains,
// "12" forest, "17" dunes, "18" aurora, "28" city). Unknown ids get kSpace.
Theme ThemeOf(const std::string& template_id);

// Paints the whole surface with the picture of `day` (1..31, one per day of
// the month) of `theme`. The result depends only on (theme, seed, day, size):
// never on the thread or on anything painted before.
void PaintBackground(Surface& s, Theme theme, uint64_t seed, int day);

// The picture behind the account screens: calm, dark, centred; any size.
void PaintLoginBackground(Surface& s);

// A premium template's preview: the picture of `day` of `base` with its
// hues turned by `hue_degrees`, the template's name written across the lower
// part and `badge` in a pill at the top left.
void PaintPreview(Surface& s, Theme base, double hue_degrees, uint64_t seed, int day,
                  const std::string& name, const std::string& badge);

// The two colours a theme's slot pictures and previews are built from.
struct ThemePalette {
  Rgb deep;    // background of a slot picture
  Rgb accent;  // rim and motif
  Rgb glyph;   // the category glyph
};
ThemePalette PaletteOf(Theme theme);

}  // namespace orvanti::art
