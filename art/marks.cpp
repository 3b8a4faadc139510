/*
 * Paints the generator's small pictures with Cairo calls on a caller's context, working from back
 * to front, so later steps cover earlier ones. A slot picture layers a tinted gradient, a seeded
 * random motif, a rim and a line glyph that librsvg renders from inline SVG; that glyph is the one
 * step whose failure is reported. The other painters are plain vector drawing and return nothing.
 * All steps share the context's single current path and source, so each shape must be filled,
 * stroked or cleared before the next begins, and the "preserve" calls mark where a path is
 * deliberately used again.
 */
#include "marks.h"

#include <librsvg/rsvg.h>

#include <cmath>
#include <string>

namespace orvanti::art {
namespace {

// Line glyphs on a 24 x 24 grid, one per category, in slot id order:
// work, social, news, music, video, shopping, travel, finance, learning,
// games, tools, photos. FILL marks shapes filled with the glyph colour.
const char* const kGlyphs[kCategoryCount] = {
    // work: a briefcase
    R"(<rect x="3" y="7.5" width="18" height="12.5" rx="2.2"/><path d="M8.5 7.5V5.6c0-.9.7-1.6 1.6-1.6h3.8c.9 0 1.6.7 1.6 1.6v1.9M3 12.8h18M10.5 12.8v1.6h3v-1.6"/>)",
    // social: two people
    R"(<circle cx="9" cy="8.2" r="3.3"/><path d="M2.8 20c0-3.6 2.8-6.2 6.2-6.2s6.2 2.6 6.2 6.2"/><circle cx="17" cy="9" r="2.6"/><path d="M16.4 14c2.8 0 4.8 2.3 4.8 5.4"/>)",
    // news: a folded newspaper
    R"(<path d="M4 4.5h12.5v13.8c0 .9.7 1.7 1.7 1.7H5.7C4.8 20 4 19.2 4 18.3z"/><path d="M16.5 9h3.5v9.3c0 .9-.8 1.7-1.7 1.7"/><path d="M7 8.5h6.5M7 12h6.5M7 15.5h4"/>)",
    // music: two beamed notes
    R"(<path d="M9 17.5V5.5l11-2v12"/><circle cx="6.5" cy="17.5" r="2.6" fill="FILL"/><circle cx="17.5" cy="15.5" r="2.6" fill="FILL"/><path d="M9 9.5l11-2"/>)",
    // video: a play button in a screen
    R"(<rect x="2.5" y="5" width="19" height="14" rx="3"/><path d="M10 9.2v5.6l4.8-2.8z" fill="FILL"/>)",
    // shopping: a bag with handles
    R"(<path d="M5.2 8.5h13.6l-1 11.5H6.2z"/><path d="M9 11V7.5a3 3 0 0 1 6 0V11"/>)",
    // travel: an aeroplane seen from above
    R"(<path d="M12 2.8c.9 0 1.4 1 1.4 2.2v4.6l7.3 4.3v2l-7.3-2.2v4.1l2.3 1.8v1.6L12 20.3l-3.7.9v-1.6l2.3-1.8v-4.1l-7.3 2.2v-2l7.3-4.3V5c0-1.2.5-2.2 1.4-2.2z" fill="FILL"/>)",
    // finance: rising bars with a trend arrow
    R"(<path d="M3.5 20.5h17"/><path d="M6 17v-3M10.5 17v-5.5M15 17v-4M19.5 17V8.5"/><path d="M5 10.5l5-4.5 3.5 3L19 4"/><path d="M15.5 4H19v3.5"/>)",
    // learning: a graduation cap
    R"(<path d="M1.8 9.5L12 4.5l10.2 5L12 14.5z"/><path d="M6 11.6v4.6c0 1.5 2.7 3.3 6 3.3s6-1.8 6-3.3v-4.6M22.2 9.5v5.5"/>)",
    // games: a game controller
    R"(<path d="M7.2 7.5h9.6a4.6 4.6 0 0 1 4.5 5.5l-.8 4a2 2 0 0 1-3.4 1L15 15.8H9L6.9 18a2 2 0 0 1-3.4-1l-.8-4a4.6 4.6 0 0 1 4.5-5.5z"/><path d="M8 10.2v3.6M6.2 12h3.6"/><circle cx="15.6" cy="11" r="1" fill="FILL"/><circle cx="17.6" cy="13.2" r="1" fill="FILL"/>)",
    // tools: a wrench
    R"(<path d="M14.6 6.2a4.3 4.3 0 0 0-5.3 5.6l-6 6a1.9 1.9 0 0 0 2.7 2.7l6-6a4.3 4.3 0 0 0 5.6-5.3l-2.6 2.6-2.5-.5-.5-2.5z"/>)",
    // photos: a camera
    R"(<path d="M3 9a2 2 0 0 1 2-2h2.2l1.6-2.5h6.4L16.8 7H19a2 2 0 0 1 2 2v9a2 2 0 0 1-2 2H5a2 2 0 0 1-2-2z"/><circle cx="12" cy="13.2" r="3.7"/><circle cx="17.6" cy="9.8" r=".6" fill="FILL"/>)",
};

// Adding 0.5 before the cast rounds to the nearest step, so a channel of 0.5 gives 128 and prints
// as 80. Clamping keeps each channel to two digits, which the 8-byte buffer needs: one '#', six
// digits and the terminator.
std::string HexColour(const Rgb& c) {
  char buf[8];
  snprintf(buf, sizeof buf, "#%02x%02x%02x", static_cast<int>(Clamp01(c.r) * 255 + 0.5),
           static_cast<int>(Clamp01(c.g) * 255 + 0.5), static_cast<int>(Clamp01(c.b) * 255 + 0.5));
  return buf;
}

// Renders one glyph's SVG into the rectangle (x, y, size, size).
bool RenderGlyph(cairo_t* cr, int category, const Rgb& colour, double x, double y, double size,
                 double stroke) {
  // Works on a copy, because the placeholder is replaced in place and the table is shared by all
  // calls.
  std::string body = kGlyphs[category];
  std::string col = HexColour(colour);
  // The search is case-sensitive, so it finds the FILL value and not the lower-case attribute
  // name. The loop ends because the replacement, '#' and lower-case hex digits, can never contain
  // FILL again.
  for (size_t p; (p = body.find("FILL")) != std::string::npos;) body.replace(p, 4, col);
  // The stroke width is in units of the 24-unit grid and grows with the glyph: a stroke of 2.1
  // drawn at size 120 comes out 2.1 * 120 / 24 = 10.5 units wide on the context.
  std::string svg =
      "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 24 24\" width=\"24\" height=\"24\" "
      "fill=\"none\" stroke=\"" +
      col + "\" stroke-width=\"" + std::to_string(stroke) +
      "\" stroke-linecap=\"round\" stroke-linejoin=\"round\">" + body + "</svg>";
  GError* err = nullptr;
  RsvgHandle* h =
      rsvg_handle_new_from_data(reinterpret_cast<const guint8*>(svg.data()), svg.size(), &err);
  if (!h) {
    if (err) g_error_free(err);
    return false;
  }
  // The viewport places and scales the document, so the context's own matrix needs no change here.
  RsvgRectangle vp{x, y, size, size};
  bool ok = rsvg_handle_render_document(h, cr, &vp, &err);
  if (err) g_error_free(err);
  g_object_unref(h);
  return ok;
}

// Appends to the current path without painting, so the caller chooses fill, stroke or clip. Cairo
// joins consecutive arcs with straight lines, which form the four sides; the new sub-path stops a
// stray line from an earlier point to the first corner. The radius r must not exceed half of w or
// h, or the corners would overlap.
void RoundedRect(cairo_t* cr, double x, double y, double w, double h, double r) {
  cairo_new_sub_path(cr);
  cairo_arc(cr, x + w - r, y + r, r, -M_PI / 2, 0);
  cairo_arc(cr, x + w - r, y + h - r, r, 0, M_PI / 2);
  cairo_arc(cr, x + r, y + h - r, r, M_PI / 2, M_PI);
  cairo_arc(cr, x + r, y + r, r, M_PI, 3 * M_PI / 2);
  cairo_close_path(cr);
}

// A small scene-like motif along the bottom of a slot picture, so each
// template's set reads as its own.
void Motif(cairo_t* cr, Theme theme, double S, const Rgb& accent, Rng& rng) {
  // Save and restore keep the line width and source from leaking out, but they do not cover the
  // path, so each case ends by filling or stroking what it built.
  cairo_save(cr);
  switch (theme) {
    case Theme::kSpace:
      for (int i = 0; i < 40; ++i) {
        SetSource(cr, Rgb{1, 1, 1}, rng.Range(0.15, 0.6));
        cairo_arc(cr, rng.Uniform() * S, rng.Uniform() * S, S * rng.Range(0.002, 0.007), 0,
                  2 * M_PI);
        cairo_fill(cr);
      }
      break;
    case Theme::kOcean:
      cairo_set_line_width(cr, S * 0.018);
      // Each wave sits lower and fainter than the one before: y is 0.80, 0.87 and 0.94 of S, with
      // alpha 0.22, 0.17 and 0.12. Adding k to the sine's phase keeps the crests from lining up.
      for (int k = 0; k < 3; ++k) {
        double y = S * (0.8 + 0.07 * k);
        cairo_move_to(cr, 0, y);
        for (double x = 0; x <= S; x += S / 32)
          cairo_line_to(cr, x, y + S * 0.012 * std::sin(x / S * 18 + k));
        SetSource(cr, accent, 0.22 - 0.05 * k);
        cairo_stroke(cr);
      }
      break;
    case Theme::kMountains:
      // The outline runs down to both bottom corners, so the fill reaches the picture's lower
      // edge.
      cairo_move_to(cr, 0, S);
      cairo_line_to(cr, 0, S * 0.86);
      cairo_line_to(cr, S * 0.22, S * 0.74);
      cairo_line_to(cr, S * 0.38, S * 0.84);
      cairo_line_to(cr, S * 0.62, S * 0.68);
      cairo_line_to(cr, S * 0.84, S * 0.82);
      cairo_line_to(cr, S, S * 0.76);
      cairo_line_to(cr, S, S);
      cairo_close_path(cr);
      SetSource(cr, accent, 0.16);
      cairo_fill(cr);
      break;
    case Theme::kForest:
      // All nine trees go into one path and are filled once. A tree can be up to about 0.13 S wide
      // at the foot while they stand 0.11 S apart, so separate translucent fills would darken the
      // overlaps.
      for (int i = 0; i < 9; ++i) {
        double x = S * (0.05 + 0.11 * i), h = S * rng.Range(0.12, 0.22);
        cairo_move_to(cr, x, S * 0.97 - h);
        cairo_line_to(cr, x + h * 0.3, S * 0.97);
        cairo_line_to(cr, x - h * 0.3, S * 0.97);
        cairo_close_path(cr);
      }
      SetSource(cr, accent, 0.15);
      cairo_fill(cr);
      break;
    case Theme::kDunes:
      cairo_move_to(cr, 0, S);
      cairo_line_to(cr, 0, S * 0.82);
      cairo_curve_to(cr, S * 0.3, S * 0.7, S * 0.55, S * 0.9, S, S * 0.76);
      cairo_line_to(cr, S, S);
      cairo_close_path(cr);
      SetSource(cr, accent, 0.16);
      cairo_fill(cr);
      break;
    case Theme::kAurora: {
      // The filled area lies between the top edge and the curve, and the gradient's alpha rises
      // downwards from 0 to 0.22. The light is therefore strongest along the curve and fades out
      // towards the top.
      cairo_pattern_t* p = cairo_pattern_create_linear(0, S * 0.05, 0, S * 0.45);
      cairo_pattern_add_color_stop_rgba(p, 0, accent.r, accent.g, accent.b, 0);
      cairo_pattern_add_color_stop_rgba(p, 1, accent.r, accent.g, accent.b, 0.22);
      cairo_move_to(cr, 0, S * 0.4);
      cairo_curve_to(cr, S * 0.3, S * 0.25, S * 0.6, S * 0.5, S, S * 0.3);
      cairo_line_to(cr, S, 0);
      cairo_line_to(cr, 0, 0);
      cairo_close_path(cr);
      cairo_set_source(cr, p);
      cairo_fill(cr);
      cairo_pattern_destroy(p);
      break;
    }
    case Theme::kCity:
      // The building's own width advances x, so the loop header has no step. The last building may
      // run past the right edge, where the surface cuts it off; the 0.01 S taken from each width
      // leaves a gap between neighbours.
      for (double x = 0; x < S;) {
        double w = S * rng.Range(0.06, 0.12), h = S * rng.Range(0.06, 0.2);
        cairo_rectangle(cr, x, S - h, w - S * 0.01, h);
        x += w;
      }
      SetSource(cr, accent, 0.16);
      cairo_fill(cr);
      break;
  }
  cairo_restore(cr);
}

}  // namespace

// Takes S from the width alone, so the surface is expected to be square. A category out of range
// returns false with nothing drawn, but a glyph failure returns false after the background, motif
// and rim are already painted, so the surface must not be used then.
bool PaintSlotPicture(Surface& s, Theme theme, int category) {
  if (category < 0 || category >= kCategoryCount) return false;
  cairo_t* cr = s.cr();
  const double S = s.width();
  ThemePalette pal = PaletteOf(theme);
  // Each category turns the theme's hue a little, so rows are told apart.
  double turn = (category - 5.5) * 7.0;
  // The turn runs from -38.5 for category 0 to +38.5 for category 11 in steps of 7, centred on the
  // theme's own hue. The glyph colour is not turned.
  Rgb deep = HueRotate(pal.deep, turn), accent = HueRotate(pal.accent, turn);
  // The seed depends on theme and category alone, so a picture does not change with the order or
  // thread in which pictures are painted.
  Rng rng(Mix(static_cast<uint64_t>(theme) + 1, static_cast<uint64_t>(category)));

  // The corners are about 0.707 S from the centre, inside the outer radius of 0.75 S, so the
  // gradient spans the whole square. The inner point is shifted up and left to put the light
  // there.
  cairo_pattern_t* bg =
      cairo_pattern_create_radial(S * 0.35, S * 0.3, 0, S * 0.5, S * 0.5, S * 0.75);
  Rgb light = Lerp(deep, accent, 0.42);
  cairo_pattern_add_color_stop_rgb(bg, 0, light.r, light.g, light.b);
  cairo_pattern_add_color_stop_rgb(bg, 1, deep.r * 0.7, deep.g * 0.7, deep.b * 0.7);
  cairo_set_source(cr, bg);
  cairo_paint(cr);
  cairo_pattern_destroy(bg);
  Motif(cr, theme, S, accent, rng);
  // A rim that follows the circle the picture is shown in.
  cairo_set_line_width(cr, S * 0.03);
  SetSource(cr, accent, 0.55);
  // The rim's outer edge is at 0.455 S + 0.015 S = 0.47 S, so it stays clear of the picture's
  // border.
  cairo_arc(cr, S / 2, S / 2, S * 0.455, 0, 2 * M_PI);
  cairo_stroke(cr);
  // The glyph: a soft shadow, then the glyph, inside the circle's middle.
  double g = S * 0.56, gx = (S - g) / 2, gy = (S - g) / 2;
  // The shadow is drawn opaque into a group and then painted at 0.45, so overlapping strokes
  // within the glyph do not show as darker spots. It is slightly lower and has a wider stroke than
  // the glyph, so it shows around it. The group is popped even when rendering failed, to keep push
  // and pop paired.
  cairo_push_group(cr);
  bool ok = RenderGlyph(cr, category, Rgb{0, 0, 0}, gx, gy + S * 0.012, g, 2.6);
  cairo_pop_group_to_source(cr);
  cairo_paint_with_alpha(cr, 0.45);
  ok = ok && RenderGlyph(cr, category, pal.glyph, gx, gy, g, 2.1);
  return ok;
}

// The wordmark is drawn as stroked geometric letters, so it looks the same
// on every machine whatever fonts are installed. Letters on a grid where
// the baseline is y = 54, the x-height 26 and the cap height 16.
namespace {
// Adds the letters to the current path in grid units; the matrix in force during the call decides
// where they land. Here x is the left edge of the current letter and moves on by letter width plus
// gap. The dot of the i is left to PaintLogo, which repeats these advances.
void WordmarkPath(cairo_t* cr) {
  const double base = 54, xh = 27;
  double x = 0;
  // O
  cairo_new_sub_path(cr);
  cairo_arc(cr, x + 19, 35, 19, 0, 2 * M_PI);
  x += 38 + 9;
  // r
  cairo_move_to(cr, x, base);
  cairo_line_to(cr, x, xh);
  cairo_move_to(cr, x, 40);
  cairo_curve_to(cr, x, 31, x + 6, xh, x + 15, xh);
  x += 15 + 7;
  // v
  cairo_move_to(cr, x, xh);
  cairo_line_to(cr, x + 11, base);
  cairo_line_to(cr, x + 22, xh);
  x += 22 + 8;
  // a
  cairo_new_sub_path(cr);
  // The bowl spans y 27 to 54 and its right side touches x + 27, exactly where the stem is drawn.
  cairo_arc(cr, x + 13.5, 40.5, 13.5, 0, 2 * M_PI);
  cairo_move_to(cr, x + 27, xh);
  cairo_line_to(cr, x + 27, base);
  x += 27 + 9;
  // n
  cairo_move_to(cr, x, base);
  cairo_line_to(cr, x, xh);
  cairo_move_to(cr, x, 39);
  // The arc starts at (x, 39), where the move left off, and ends at (x + 23, 39), from where the
  // right leg drops to the baseline.
  cairo_arc(cr, x + 11.5, 39, 11.5, M_PI, 2 * M_PI);
  cairo_line_to(cr, x + 23, base);
  x += 23 + 8;
  // t
  cairo_move_to(cr, x + 5, 14);
  cairo_line_to(cr, x + 5, 47);
  cairo_curve_to(cr, x + 5, 52, x + 8, base, x + 14, base);
  cairo_move_to(cr, x - 1, xh);
  cairo_line_to(cr, x + 13, xh);
  x += 14 + 8;
  // i
  cairo_move_to(cr, x, 30);
  cairo_line_to(cr, x, base);
}
}  // namespace

void PaintLogo(Surface& s) {
  cairo_t* cr = s.cr();
  const double W = s.width(), H = s.height();
  // Measure the letters, then fit them with room for the glow.
  cairo_save(cr);
  // This first path serves only for measuring. Cairo fixes points with the matrix in force when
  // they are added, so it is discarded and built again after the translate and scale below.
  WordmarkPath(cr);
  cairo_set_line_width(cr, 6.5);
  double x1, y1, x2, y2;
  cairo_stroke_extents(cr, &x1, &y1, &x2, &y2);
  cairo_new_path(cr);
  // The smaller ratio wins, so the letters keep their proportions and at least 8 pixels remain on
  // each side of the measured strokes.
  double k = std::min((W - 16) / (x2 - x1), (H - 16) / (y2 - y1));
  // Subtracting x1 * k cancels the box's own offset. With W = 440, k = 2 and a box from -3 to 197,
  // the shift is 20 + 6 = 26, so the edges land at 20 and 420.
  cairo_translate(cr, (W - (x2 - x1) * k) / 2 - x1 * k, (H - (y2 - y1) * k) / 2 - y1 * k);
  cairo_scale(cr, k, k);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  WordmarkPath(cr);
  // Glow: wide faint strokes, then a dark outline for light backgrounds,
  // then the white letters.
  const double widths[] = {22, 16, 11};
  const double alphas[] = {0.10, 0.16, 0.28};
  // Each pass keeps the path for the next. The narrower strokes lie on top of the wider ones, so
  // the alphas build up towards the middle, to about 0.46 where all three overlap.
  for (int i = 0; i < 3; ++i) {
    cairo_set_line_width(cr, widths[i]);
    cairo_set_source_rgba(cr, 0.35, 0.75, 1.0, alphas[i]);
    cairo_stroke_preserve(cr);
  }
  // At 9 units against the letters' 6.5, the outline stays visible for 1.25 units on either side.
  cairo_set_line_width(cr, 9);
  cairo_set_source_rgba(cr, 0.02, 0.06, 0.16, 0.75);
  cairo_stroke_preserve(cr);
  cairo_set_line_width(cr, 6.5);
  cairo_pattern_t* p = cairo_pattern_create_linear(0, 14, 0, 56);
  cairo_pattern_add_color_stop_rgb(p, 0, 1, 1, 1);
  cairo_pattern_add_color_stop_rgb(p, 1, 0.82, 0.92, 1);
  cairo_set_source(cr, p);
  cairo_stroke(cr);
  cairo_pattern_destroy(p);
  // The dot of the i.
  double ix = 38 + 9 + 15 + 7 + 22 + 8 + 27 + 9 + 23 + 8 + 14 + 8;
  cairo_arc(cr, ix, 18, 4.2, 0, 2 * M_PI);
  cairo_set_source_rgba(cr, 0.02, 0.06, 0.16, 0.75);
  cairo_set_line_width(cr, 2.5);
  // The outline is stroked before the fill, so the fill hides its inner half and the dot keeps its
  // full radius.
  cairo_stroke_preserve(cr);
  cairo_set_source_rgb(cr, 0.55, 0.88, 1.0);
  cairo_fill(cr);
  cairo_restore(cr);
}

void PaintFlagSpain(Surface& s) {
  cairo_t* cr = s.cr();
  const double W = s.width(), H = s.height();
  cairo_set_source_rgb(cr, 0xaa / 255.0, 0x15 / 255.0, 0x1b / 255.0);
  cairo_paint(cr);
  cairo_set_source_rgb(cr, 0xf1 / 255.0, 0xbf / 255.0, 0x00 / 255.0);
  // The yellow band takes the middle half of the height, leaving a quarter of red above and below.
  cairo_rectangle(cr, 0, H * 0.25, W, H * 0.5);
  cairo_fill(cr);
}

void PaintFlagUnitedStates(Surface& s) {
  cairo_t* cr = s.cr();
  const double W = s.width(), H = s.height();
  const Rgb red = Hex(0xb22234), blue = Hex(0x3c3b6e);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  double stripe = H / 13;
  SetSource(cr, red);
  // Even indexes 0 to 12 give seven red stripes; the six between them are the white already
  // painted.
  for (int i = 0; i < 13; i += 2) {
    cairo_rectangle(cr, 0, i * stripe, W, stripe);
  }
  cairo_fill(cr);
  // The union: seven stripes high; wider than the flag's own proportion
  // because the picture is shown cut to a circle.
  double uw = W * 0.52, uh = stripe * 7;
  SetSource(cr, blue);
  cairo_rectangle(cr, 0, 0, uw, uh);
  cairo_fill(cr);
  cairo_set_source_rgb(cr, 1, 1, 1);
  double r = uh * 0.038;
  // Rows alternate between 6 and 5 stars, 5 * 6 + 4 * 5 = 50 in all. Centres fall on odd twelfths
  // of the union's width in the long rows and on even twelfths in the short ones, which staggers
  // them.
  for (int row = 0; row < 9; ++row) {
    int n = row % 2 == 0 ? 6 : 5;
    for (int i = 0; i < n; ++i) {
      double cx = uw * ((row % 2 == 0 ? 1 : 2) + 2 * i) / 12.0, cy = uh * (row + 1) / 10.0;
      cairo_move_to(cr, cx, cy - r);
      // Ten corners 36 degrees apart alternate between the outer radius and 0.382 of it. Corner 0
      // is the move above, straight up from the centre.
      for (int k = 1; k < 10; ++k) {
        double a = -M_PI / 2 + k * M_PI / 5, rr = k % 2 ? r * 0.382 : r;
        cairo_line_to(cr, cx + rr * std::cos(a), cy + rr * std::sin(a));
      }
      cairo_close_path(cr);
    }
  }
  cairo_fill(cr);
}

void PaintFolderOutline(Surface& s) {
  cairo_t* cr = s.cr();
  const double W = s.width(), H = s.height();
  // The margin is in fixed pixels and does not scale with the surface. It must exceed half the
  // widest glow stroke, 44 / 2 = 22, or the glow would be cut at the edge.
  double m = 34, x0 = m, y0 = m, x1 = W - m, y1 = H - m;
  double tabw = (x1 - x0) * 0.36, tabh = (y1 - y0) * 0.12, r = 14;
  // Rebuilds the outline for every pass, since cairo_stroke clears it. The final arc ends at the
  // starting point, and the line below the tab is a separate open sub-path.
  auto path = [&]() {
    cairo_new_path(cr);
    cairo_move_to(cr, x0 + r, y0);
    cairo_line_to(cr, x0 + tabw - r * 0.5, y0);
    cairo_line_to(cr, x0 + tabw + tabh * 0.8, y0 + tabh);
    cairo_arc(cr, x1 - r, y0 + tabh + r, r, -M_PI / 2, 0);
    cairo_arc(cr, x1 - r, y1 - r, r, 0, M_PI / 2);
    cairo_arc(cr, x0 + r, y1 - r, r, M_PI / 2, M_PI);
    cairo_arc(cr, x0 + r, y0 + r, r, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr);
    cairo_move_to(cr, x0 + 10, y0 + tabh * 2.2);
    cairo_line_to(cr, x1 - 10, y0 + tabh * 2.2);
  };
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  const double widths[] = {44, 32, 22, 15};
  const double alphas[] = {0.06, 0.1, 0.16, 0.3};
  for (int i = 0; i < 4; ++i) {
    path();
    cairo_set_line_width(cr, widths[i]);
    cairo_set_source_rgba(cr, 0.15, 0.55, 1.0, alphas[i]);
    cairo_stroke(cr);
  }
  path();
  cairo_set_line_width(cr, 9);
  cairo_set_source_rgb(cr, 0.3, 0.72, 1.0);
  cairo_stroke(cr);
  path();
  cairo_set_line_width(cr, 3.5);
  cairo_set_source_rgb(cr, 0.82, 0.95, 1.0);
  cairo_stroke(cr);
}

void PaintGlobe(Surface& s) {
  cairo_t* cr = s.cr();
  const double S = s.width(), c = S / 2, r = S * 0.4;
  cairo_pattern_t* p = cairo_pattern_create_radial(c - r * 0.35, c - r * 0.35, r * 0.1, c, c, r);
  cairo_pattern_add_color_stop_rgb(p, 0, 0.78, 0.79, 0.81);
  cairo_pattern_add_color_stop_rgb(p, 1, 0.52, 0.53, 0.56);
  cairo_set_source(cr, p);
  cairo_arc(cr, c, c, r, 0, 2 * M_PI);
  cairo_fill(cr);
  cairo_pattern_destroy(p);
  cairo_set_source_rgb(cr, 0.32, 0.33, 0.36);
  cairo_set_line_width(cr, S * 0.022);
  cairo_arc(cr, c, c, r, 0, 2 * M_PI);
  cairo_stroke(cr);
  cairo_save(cr);
  // The clip trims the parallels to the disc: they are drawn 2r long, but at 0.55 r from the
  // centre the disc is only about 1.67 r wide.
  cairo_arc(cr, c, c, r, 0, 2 * M_PI);
  cairo_clip(cr);
  cairo_set_line_width(cr, S * 0.016);
  for (double k : {0.42, 0.78}) {  // meridians
    cairo_save(cr);
    cairo_translate(cr, c, c);
    // Scaling turns the unit circle into an ellipse. The matrix is restored before stroking, so
    // the pen is not stretched with it; the path survives the restore.
    cairo_scale(cr, r * k, r);
    cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
    cairo_restore(cr);
    cairo_stroke(cr);
  }
  cairo_move_to(cr, c, c - r);
  cairo_line_to(cr, c, c + r);
  for (double f : {-0.55, 0.0, 0.55}) {  // parallels
    double y = c + f * r;
    cairo_move_to(cr, c - r, y);
    cairo_line_to(cr, c + r, y);
  }
  cairo_stroke(cr);
  cairo_restore(cr);
}

void PaintFileIcon(Surface& s) {
  cairo_t* cr = s.cr();
  const double S = s.width();
  double x0 = S * 0.2, y0 = S * 0.1, x1 = S * 0.8, y1 = S * 0.9, fold = S * 0.17;
  cairo_new_path(cr);
  cairo_move_to(cr, x0, y0);
  cairo_line_to(cr, x1 - fold, y0);
  cairo_line_to(cr, x1, y0 + fold);
  cairo_line_to(cr, x1, y1);
  cairo_line_to(cr, x0, y1);
  cairo_close_path(cr);
  cairo_pattern_t* p = cairo_pattern_create_linear(0, y0, 0, y1);
  cairo_pattern_add_color_stop_rgb(p, 0, 0.96, 0.97, 0.99);
  cairo_pattern_add_color_stop_rgb(p, 1, 0.82, 0.85, 0.9);
  cairo_set_source(cr, p);
  cairo_fill_preserve(cr);
  cairo_pattern_destroy(p);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  cairo_set_line_width(cr, S * 0.02);
  cairo_set_source_rgb(cr, 0.45, 0.5, 0.58);
  cairo_stroke(cr);
  // The turned-down corner is painted over the finished page, so its edges cover the page's
  // outline there.
  cairo_move_to(cr, x1 - fold, y0);
  cairo_line_to(cr, x1 - fold, y0 + fold);
  cairo_line_to(cr, x1, y0 + fold);
  cairo_close_path(cr);
  cairo_set_source_rgb(cr, 0.7, 0.74, 0.8);
  cairo_fill_preserve(cr);
  cairo_set_source_rgb(cr, 0.45, 0.5, 0.58);
  cairo_stroke(cr);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_set_line_width(cr, S * 0.03);
  cairo_set_source_rgb(cr, 0.6, 0.65, 0.72);
  for (int i = 0; i < 5; ++i) {
    double y = y0 + fold + S * (0.1 + 0.1 * i);
    cairo_move_to(cr, x0 + S * 0.09, y);
    // The last line stops short, like the end of a paragraph: at S = 100 it runs from x 29 to 50,
    // the others from 29 to 71.
    cairo_line_to(cr, (i == 4 ? x0 + S * 0.3 : x1 - S * 0.09), y);
  }
  cairo_stroke(cr);
}

void PaintAppIcon(Surface& s) { PaintAppIcon(s.cr(), s.width()); }

// Needs just a context and a size, so the same drawing can also go to a context that is not backed
// by a Surface, such as the one DrawSvg passes to its callback.
void PaintAppIcon(cairo_t* cr, double S) {
  double m = S * 0.06, r = S * 0.2;
  RoundedRect(cr, m, m, S - 2 * m, S - 2 * m, r);
  cairo_pattern_t* p = cairo_pattern_create_linear(0, m, S, S - m);
  cairo_pattern_add_color_stop_rgb(p, 0, 0.10, 0.12, 0.32);
  cairo_pattern_add_color_stop_rgb(p, 1, 0.03, 0.03, 0.10);
  cairo_set_source(cr, p);
  // The tile's path is kept so that it can become the clip, which holds the glow inside the
  // rounded corners.
  cairo_fill_preserve(cr);
  cairo_pattern_destroy(p);
  cairo_save(cr);
  cairo_clip(cr);
  Glow(cr, S * 0.5, S * 0.5, S * 0.5, Hex(0x5a7aff), 0.35);
  cairo_restore(cr);
  // A ring (the O of the wordmark) with a small orbiting dot.
  double c = S / 2, rr = S * 0.25;
  cairo_set_line_width(cr, S * 0.13);
  cairo_set_source_rgba(cr, 0.35, 0.75, 1.0, 0.25);
  cairo_arc(cr, c, c, rr, 0, 2 * M_PI);
  cairo_stroke(cr);
  cairo_set_line_width(cr, S * 0.075);
  cairo_set_source_rgb(cr, 0.95, 0.98, 1);
  cairo_arc(cr, c, c, rr, 0, 2 * M_PI);
  cairo_stroke(cr);
  // With y pointing down, -45 degrees is the upper right. The dot's centre lies 0.3625 S from the
  // middle, at about (0.756 S, 0.244 S), just outside the white ring's edge at 0.2875 S.
  double a = -M_PI / 4;
  double dx = c + rr * 1.45 * std::cos(a), dy = c + rr * 1.45 * std::sin(a);
  cairo_set_source_rgb(cr, 0.55, 0.88, 1.0);
  cairo_arc(cr, dx, dy, S * 0.055, 0, 2 * M_PI);
  cairo_fill(cr);
}

}  // namespace orvanti::art
