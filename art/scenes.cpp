/*
 * Paints the themed scenes and the pictures derived from them: backgrounds, the login backdrop and
 * labelled previews. A Ctx carries the surface, its size, the day and one random generator through
 * a scene, which layers sky, lights, land or water and finally a vignette, from back to front.
 * Colours, positions and counts come from that shared generator, so adding, removing or reordering
 * a draw changes everything painted after it. The day selects variants such as night, planet or
 * moon phase, while the noise fields take seeds derived from the scene seed and leave the
 * generator alone.
 */
#include "scenes.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <mutex>
#include <vector>

namespace orvanti::art {
namespace {

// The generator is held by value and advanced in place, so scene functions take Ctx by reference
// to continue one sequence. The seed is kept beside it because noise fields need a value that does
// not depend on how many draws came before.
struct Ctx {
  Surface& s;
  cairo_t* cr;
  double W, H, S;  // size and a scale for strokes/dots (1 at 1440 high)
  Rng rng;
  uint64_t seed;
  int day;
};

// Days count from 1 and are sampled at their middle over a 29.53-day cycle: day 1 gives 0.017,
// just past new, day 15 gives 0.491, close to full, and day 31 wraps to 0.033.
double MoonPhase(int day) { return std::fmod((day - 1 + 0.5) / 29.53, 1.0); }

// A ridge profile by midpoint displacement: n+1 heights in [-1, 1].
std::vector<double> Ridge(Rng& rng, int levels, double roughness) {
  // A power of two keeps every midpoint on a whole index as the step halves; 9 levels give 512
  // segments and 513 heights.
  int n = 1 << levels;
  std::vector<double> h(n + 1, 0.0);
  h[0] = rng.Range(-0.3, 0.3);
  h[n] = rng.Range(-0.3, 0.3);
  double amp = 1.0;
  // Each pass fills the points halfway between those already set, with a random offset that
  // shrinks by roughness. A larger roughness keeps more of the fine jaggedness.
  for (int step = n; step > 1; step /= 2) {
    for (int i = step / 2; i < n; i += step)
      h[i] = 0.5 * (h[i - step / 2] + h[i + step / 2]) + rng.Range(-amp, amp);
    amp *= roughness;
  }
  // Starts just above zero so the division below is defined even for a flat profile. Afterwards
  // the point farthest from zero is exactly 1 or -1.
  double mx = 1e-9;
  for (double v : h) mx = std::max(mx, std::abs(v));
  for (double& v : h) v /= mx;
  return h;
}

// A soft band of mist whose densest line is at y.
void MistBand(cairo_t* cr, double W, double y, double height, const Rgb& c, double alpha) {
  // The gradient runs over 1.3 heights, so the stop at 0.75 falls 0.975 heights down, almost at y.
  // The rectangle has the same extent because a linear gradient goes on with its end colour, here
  // not transparent, beyond its last stop.
  cairo_pattern_t* p = cairo_pattern_create_linear(0, y - height, 0, y + height * 0.3);
  cairo_pattern_add_color_stop_rgba(p, 0, c.r, c.g, c.b, 0);
  cairo_pattern_add_color_stop_rgba(p, 0.75, c.r, c.g, c.b, alpha);
  cairo_pattern_add_color_stop_rgba(p, 1, c.r, c.g, c.b, alpha * 0.6);
  cairo_set_source(cr, p);
  cairo_rectangle(cr, 0, y - height, W, height * 1.3);
  cairo_fill(cr);
  cairo_pattern_destroy(p);
}

// Darkens towards the edges and corners, where the board's labels and the
// top bar sit, so white text stays readable.
void Vignette(Ctx& c, double strength) {
  // The radius is 0.62 of the diagonal and darkening starts at 0.35 of that. A corner, at 0.5 of
  // the diagonal, is about 70% of the way along, so strength 0.5 darkens it by about 0.35. It
  // covers whatever is already painted, so scenes call it last.
  double cx = c.W / 2, cy = c.H / 2, r = std::hypot(c.W, c.H) * 0.62;
  cairo_pattern_t* p = cairo_pattern_create_radial(cx, cy, r * 0.35, cx, cy, r);
  cairo_pattern_add_color_stop_rgba(p, 0, 0, 0, 0, 0);
  cairo_pattern_add_color_stop_rgba(p, 1, 0, 0, 0, strength);
  cairo_set_source(c.cr, p);
  cairo_paint(c.cr);
  cairo_pattern_destroy(p);
}

// Uses one draw from the generator each time, even when the turn comes out small.
Rgb Jitter(const Rgb& base, Rng& rng, double hue_range) {
  return HueRotate(base, rng.Range(-hue_range, hue_range));
}

// ---------------------------------------------------------------- space

void PaintSpaceScene(Ctx& c, bool allow_planet, double nebula_scale, double star_density = 1.0,
                     double nebula_gain = 1.0) {
  static const std::array<std::pair<uint32_t, uint32_t>, 6> kPalettes = {{
      {0x8a2f7a, 0x2c4fa8},
      {0x1f7f8a, 0x5b3aa6},
      {0x9a4a2a, 0x4a2a8a},
      {0x2a5fb0, 0x3aa2b0},
      {0x7a2a4a, 0xb06a3a},
      {0x3a3ab0, 0xa03a8a},
  }};
  // The day and three bits of the seed choose the pair together: day 1 with low bits 3 gives (5 +
  // 3) % 6 = 2, the third entry. With equal seed bits, six days in a row visit all six pairs,
  // since 5 and 6 share no factor.
  auto pal = kPalettes[(c.day * 5 + (c.seed & 7)) % kPalettes.size()];
  Rgb c1 = Jitter(Hex(pal.first), c.rng, 14), c2 = Jitter(Hex(pal.second), c.rng, 14);

  cairo_pattern_t* bg =
      cairo_pattern_create_radial(c.W / 2, c.H / 2, 0, c.W / 2, c.H / 2, std::hypot(c.W, c.H) / 2);
  cairo_pattern_add_color_stop_rgb(bg, 0, 0.045, 0.05, 0.11);
  cairo_pattern_add_color_stop_rgb(bg, 1, 0.012, 0.014, 0.035);
  cairo_set_source(c.cr, bg);
  cairo_paint(c.cr);
  cairo_pattern_destroy(bg);

  // Different XOR constants give three unrelated lattices from one seed without using any draws.
  Noise n1(c.seed ^ 0x51), n2(c.seed ^ 0x77), n3(c.seed ^ 0x99);
  double cx = c.W * c.rng.Range(0.4, 0.6), cy = c.H * c.rng.Range(0.42, 0.58);
  double angle = c.rng.Range(-0.7, 0.7);
  double ca = std::cos(angle), sa = std::sin(angle);
  double spread = c.rng.Range(0.14, 0.24) * nebula_scale;
  double length = c.rng.Range(0.5, 0.8) * nebula_scale;
  double ox = c.rng.Range(0, 50), oy = c.rng.Range(0, 50);
  double brightness = c.rng.Range(0.8, 1.0);
  // Distances are measured in units of the shorter side, so the cloud is not stretched on a wide
  // or tall surface.
  const double D = std::min(c.W, c.H);
  // Cloud strength at a target pixel, with the tint noise returned through q_out. The point is
  // turned into the cloud's own axes, a Gaussian band limits it along and across them, and q
  // shifts the lookup of the second noise so the billows look swirled. In the middle of the band,
  // with d = 0.5, the smoothstep gets 0.5 * 1.25 = 0.625 and yields about 0.84; dark lanes can
  // then take away up to 65%.
  auto density = [&](double u, double v, double* q_out) {
    double px = (u - cx) / D, py = (v - cy) / D;
    double rx = px * ca + py * sa, ry = -px * sa + py * ca;
    double q = n1.Fbm(rx * 2.2 + ox, ry * 2.2 + oy, 4);
    double band = std::exp(-(ry * ry) / (2 * spread * spread) - (rx * rx) / (2 * length * length));
    double d = n2.Fbm(rx * 3.2 + 2.4 * q + ox, ry * 3.2 + 2.4 * q + oy, 5);
    double dens = Smoothstep(0.28, 0.74, d * (0.55 + 0.7 * band)) * band;
    double lanes = Smoothstep(0.55, 0.7, n3.Fbm(rx * 6 + ox, ry * 6 + oy, 4));
    *q_out = q;
    return dens * (1.0 - 0.65 * lanes);
  };
  // Some draws of the noise leave only a wisp; lift those so every day has
  // a cloud of about the same strength.
  double peak = 0;
  // Samples the centres of a 64 x 36 grid to estimate the peak. The lambda makes no random draws,
  // so this pass does not disturb the sequence.
  for (int j = 0; j < 36; ++j)
    for (int i = 0; i < 64; ++i) {
      double q;
      peak = std::max(peak, density(c.W * (i + 0.5) / 64, c.H * (j + 0.5) / 36, &q));
    }
  // Aims the peak at 0.85 but never dims and never lifts more than 2.5 times: a peak of 0.5 gives
  // 1.7, 0.2 gives 2.5 and 0.9 gives 1.
  const double lift = peak > 0 ? std::clamp(0.85 / peak, 1.0, 2.5) : 1.0;
  // The cloud adds light to the sky instead of covering it. The operator must go back to OVER
  // before the stars and the planet, whose dark disc could not hide anything if it were added.
  cairo_set_operator(c.cr, CAIRO_OPERATOR_ADD);
  PaintField(c.cr, static_cast<int>(c.W), static_cast<int>(c.H), 4,
             [&](double u, double v, double* o) {
               double q;
               // The grid can miss the true maximum, so the lifted value still needs a cap.
               double dens = std::min(1.0, density(u, v, &q) * lift);
               // Noise from about 0.19 to 0.81 spans the whole blend between the two palette
               // colours; the densest parts are then pulled slightly towards white.
               Rgb col = Lerp(c1, c2, Clamp01(q * 1.6 - 0.3));
               col = Lerp(col, Rgb{0.9, 0.85, 1.0}, Smoothstep(0.6, 1.0, dens) * 0.35);
               double a = dens * 0.62 * brightness * nebula_gain;
               o[0] = col.r;
               o[1] = col.g;
               o[2] = col.b;
               o[3] = a;
             });
  cairo_set_operator(c.cr, CAIRO_OPERATOR_OVER);

  // Counts are stated for 2560 x 1440 and scale with area to keep the density even: 1280 x 720
  // gets a quarter, 650 stars instead of 2600.
  double area = c.W * c.H / (2560.0 * 1440.0);
  Stars(c.cr, c.rng, 0, 0, c.W, c.H, static_cast<int>(2600 * area * star_density), c.S, nullptr);
  // A denser, finer dusting along the nebula's axis.
  for (int i = 0; i < static_cast<int>(1400 * area * star_density); ++i) {
    // The sum of two uniform draws minus 1 peaks at 0, so the dust gathers around the axis and
    // thins out to either side.
    double t = c.rng.Range(-1, 1) * length * D * 1.2,
           off = (c.rng.Uniform() + c.rng.Uniform() - 1) * spread * D;
    // Inverse of the rotation in density: t and off are distances along and across the cloud,
    // turned back into surface coordinates.
    double x = cx + t * ca - off * sa, y = cy + t * sa + off * ca;
    SetSource(c.cr, Rgb{0.9, 0.92, 1}, c.rng.Range(0.15, 0.55));
    cairo_arc(c.cr, x, y, c.S * c.rng.Range(0.4, 0.9), 0, 2 * M_PI);
    cairo_fill(c.cr);
  }

  // Days 1, 4, 7 and so on get a planet if the caller allows one. Its centre lies below the bottom
  // edge by less than its radius, so only a cap shows: with r = 0.6 H and factor 0.8 the top of
  // the disc is at 0.88 H.
  if (allow_planet && c.day % 3 == 1) {
    double r = c.H * c.rng.Range(0.5, 0.8);
    double px = c.W * c.rng.Range(0.35, 0.65), py = c.H + r * c.rng.Range(0.72, 0.86);
    Rgb rim = Lerp(c2, Rgb{0.7, 0.8, 1.0}, 0.4);
    Glow(c.cr, px, py, r * 1.12, rim, 0.3);
    // The atmosphere: a thin haze just outside the limb.
    cairo_pattern_t* haze = cairo_pattern_create_radial(px, py, r * 0.985, px, py, r * 1.05);
    cairo_pattern_add_color_stop_rgba(haze, 0, rim.r, rim.g, rim.b, 0.5);
    cairo_pattern_add_color_stop_rgba(haze, 0.3, rim.r, rim.g, rim.b, 0.22);
    cairo_pattern_add_color_stop_rgba(haze, 1, rim.r, rim.g, rim.b, 0);
    cairo_set_source(c.cr, haze);
    cairo_arc(c.cr, px, py, r * 1.05, 0, 2 * M_PI);
    cairo_fill(c.cr);
    cairo_pattern_destroy(haze);
    // The night side, lit faintly from the upper left along its edge.
    cairo_pattern_t* p =
        cairo_pattern_create_radial(px + r * 0.25, py + r * 0.2, r * 0.6, px, py, r);
    // The inner circle is off centre by 0.32 r and has radius 0.6 r, so it stays inside the outer
    // one and the gradient is defined over the whole disc. The opaque disc also hides the parts of
    // the glow and haze that lie inside the limb.
    cairo_pattern_add_color_stop_rgb(p, 0, 0.008, 0.01, 0.02);
    cairo_pattern_add_color_stop_rgb(p, 0.85, 0.02, 0.024, 0.045);
    Rgb edge = Lerp(Rgb{0.02, 0.024, 0.045}, rim, 0.25);
    cairo_pattern_add_color_stop_rgb(p, 1, edge.r, edge.g, edge.b);
    cairo_set_source(c.cr, p);
    cairo_arc(c.cr, px, py, r, 0, 2 * M_PI);
    cairo_fill(c.cr);
    cairo_pattern_destroy(p);
    // The lit crescent of atmosphere on its upper edge, brightest at the top.
    for (int k = 0; k < 3; ++k) {
      // Three arcs, each wider and fainter than the one before, add up to a soft edge. Cairo's y
      // axis points down, so angles from 1.2 to 1.8 pi run over the top of the disc.
      cairo_set_line_width(c.cr, (1.5 + 2.5 * k) * c.S);
      SetSource(c.cr, Lerp(rim, Rgb{1, 1, 1}, 0.3 - 0.1 * k), 0.5 - 0.14 * k);
      cairo_arc(c.cr, px, py, r - k * 0.8 * c.S, M_PI * 1.2, M_PI * 1.8);
      cairo_stroke(c.cr);
    }
  }
}

// ---------------------------------------------------------------- ocean

void PaintOcean(Ctx& c) {
  // The horizon. Sky gradient, clouds, sun and sea all meet at this line, and what spills below it
  // is covered when the sea is painted.
  double hy = c.H * c.rng.Range(0.56, 0.62);
  bool night = c.day % 3 == 0;
  Rgb warm = Jitter(night ? Hex(0x5a4a8a) : Hex(0xc2704a), c.rng, 18);
  Rgb top = Jitter(Hex(0x070c22), c.rng, 20), mid = Jitter(Hex(0x1d2250), c.rng, 25);
  double glow_k = night ? 0.35 : c.rng.Range(0.55, 0.8);
  FillVertical(c.cr, c.W, c.H,
               {{0, top},
                {hy / c.H * 0.55, mid},
                {hy / c.H * 0.93, Lerp(mid, warm, 0.45 * glow_k)},
                {hy / c.H, Lerp(mid, warm, 0.7 * glow_k)},
                {1, Hex(0x02040a)}});

  // The column of the light source. At night it is replaced by the moon's position, and the cloud
  // lighting and the glitter path below both follow it.
  double sx = c.W * c.rng.Range(0.32, 0.68);
  if (night) {
    Stars(c.cr, c.rng, 0, 0, c.W, hy, 900, c.S, [&](double y) { return 1.0 - y / hy; });
    double mx = c.W * c.rng.Range(0.35, 0.65), my = c.H * c.rng.Range(0.16, 0.28);
    sx = mx;
    Moon(c.cr, mx, my, c.H * 0.04, MoonPhase(c.day), Hex(0xe8e4d8));
  } else {
    Stars(c.cr, c.rng, 0, 0, c.W, hy * 0.5, 250, c.S,
          [&](double y) { return 1.0 - y / (hy * 0.5); });
    // The sun's centre is between 0.2 radii below the horizon and 0.6 above it, so the disc is
    // always cut by the sea.
    double sr = c.H * 0.045, sy = hy - sr * c.rng.Range(-0.2, 0.6);
    Glow(c.cr, sx, hy, c.H * 0.55, warm, 0.45);
    // The clip at the horizon applies only to the sun and its close halo; the wide glow before it
    // spreads freely. Restoring removes the clip for the clouds and the sea.
    cairo_save(c.cr);
    cairo_rectangle(c.cr, 0, 0, c.W, hy);
    cairo_clip(c.cr);
    Glow(c.cr, sx, sy, sr * 3, Lerp(warm, Rgb{1, 0.9, 0.7}, 0.5), 0.6);
    SetSource(c.cr, Lerp(warm, Rgb{1, 0.85, 0.65}, 0.55), 0.95);
    cairo_arc(c.cr, sx, sy, sr, 0, 2 * M_PI);
    cairo_fill(c.cr);
    cairo_restore(c.cr);
  }

  // Clouds: long horizontal streaks lit from below near the horizon.
  Noise n(c.seed ^ 0x31);
  double ox = c.rng.Range(0, 40);
  // From a clear evening to a sky of long streaks.
  const double cover = c.rng.Range(0.0, 1.0);
  // More cover lowers the noise threshold while the ramp keeps its width. Noise of 0.58 gives no
  // cloud at cover 0 but a density of about 0.56 at cover 1.
  const double lo = 0.58 - 0.14 * cover, hi = lo + 0.26;
  Rgb dark = Scale(mid, 0.6);
  PaintField(c.cr, c.W, c.H, 4, [&](double u, double v, double* o) {
    // Leaving rgba at its zeros makes everything below the horizon transparent.
    if (v > hy) return;
    double y = v / c.H;
    // The noise changes over six times faster down the picture than across it, which draws the
    // clouds out into flat streaks.
    double d = n.Fbm(u / c.H * 1.1 + ox, y * 7.0, 5);
    // Fades the clouds in between 12% and 30% of the height and out again just above the horizon,
    // so the bright line there stays free.
    double band = Smoothstep(0.12, 0.3, y) * (1 - Smoothstep(hy / c.H - 0.06, hy / c.H - 0.005, y));
    double dens = Smoothstep(lo, hi, d) * band;
    double lit =
        std::pow(Clamp01(1 - std::abs(u - sx) / (c.W * 0.6)), 1.5) * Smoothstep(0.2, hy / c.H, y);
    Rgb col = Lerp(dark, Lerp(warm, Rgb{1, 0.8, 0.7}, 0.2), lit * glow_k * 0.9);
    o[0] = col.r;
    o[1] = col.g;
    o[2] = col.b;
    o[3] = dens * 0.75;
  });

  // The sea, then the reflection path and glints.
  cairo_pattern_t* sea = cairo_pattern_create_linear(0, hy, 0, c.H);
  // Starts from the sky's own mid and warm tones, so the water at the horizon matches the light
  // above it.
  Rgb sea_top = Lerp(Scale(mid, 0.7), warm, 0.25 * glow_k);
  cairo_pattern_add_color_stop_rgb(sea, 0, sea_top.r, sea_top.g, sea_top.b);
  cairo_pattern_add_color_stop_rgb(sea, 0.35, 0.03, 0.045, 0.09);
  cairo_pattern_add_color_stop_rgb(sea, 1, 0.008, 0.012, 0.03);
  cairo_set_source(c.cr, sea);
  cairo_rectangle(c.cr, 0, hy, c.W, c.H - hy);
  cairo_fill(c.cr);
  cairo_pattern_destroy(sea);

  Rgb glint = Lerp(warm, Rgb{1, 0.92, 0.8}, night ? 0.6 : 0.45);
  cairo_set_line_cap(c.cr, CAIRO_LINE_CAP_ROUND);
  // The glitter path under the light. As t goes from 0 at the horizon to 1 at the bottom, the
  // half-width grows from 2% to 18% of the surface, and the strokes get longer, thicker and more
  // transparent, as nearer waves would look.
  for (int i = 0; i < 900; ++i) {
    double t = std::pow(c.rng.Uniform(), 1.6);  // more near the horizon
    double y = hy + 2 * c.S + t * (c.H - hy);
    double spread = c.W * (0.02 + 0.16 * t);
    double x = sx + (c.rng.Uniform() + c.rng.Uniform() - 1) * spread;
    double len = c.S * c.rng.Range(6, 30) * (0.6 + 2 * t);
    double a = (1 - t) * c.rng.Range(0.1, 0.45);
    cairo_set_line_width(c.cr, c.S * (0.8 + 2.2 * t));
    SetSource(c.cr, glint, a);
    cairo_move_to(c.cr, x - len / 2, y);
    cairo_line_to(c.cr, x + len / 2, y);
    cairo_stroke(c.cr);
  }
  // Faint ripples over the full width, independent of the light. Squaring t crowds them towards
  // the horizon: t = 0.5 lands only a quarter of the way down.
  for (int i = 0; i < 1400; ++i) {
    double t = c.rng.Uniform();
    double y = hy + 2 * c.S + t * t * (c.H - hy);
    double x = c.rng.Uniform() * c.W, len = c.S * c.rng.Range(10, 60) * (0.5 + 2 * t);
    cairo_set_line_width(c.cr, c.S * (0.6 + 1.5 * t));
    SetSource(c.cr, Lerp(mid, Rgb{0.7, 0.75, 0.9}, 0.3), c.rng.Range(0.03, 0.1));
    cairo_move_to(c.cr, x, y);
    cairo_line_to(c.cr, x + len, y);
    cairo_stroke(c.cr);
  }
  Vignette(c, 0.45);
}

// ---------------------------------------------------------------- mountains

void Ridges(Ctx& c, int layers, double y0, double y1, const Rgb& far, const Rgb& near,
            const Rgb& mist, double amp0, bool snow) {
  // Layers go from far to near, each filled down to the bottom edge so it hides the lower part of
  // those behind. t is 0 for the farthest and 1 for the nearest; a single layer counts as nearest,
  // which also avoids dividing by zero.
  for (int i = 0; i < layers; ++i) {
    double t = layers == 1 ? 1 : static_cast<double>(i) / (layers - 1);
    double base = y0 + (y1 - y0) * t;
    // Nearer ranges are flatter, down to 55% of the first, so they do not hide the peaks behind
    // them.
    double amp = c.H * amp0 * (1.0 - 0.45 * t);
    std::vector<double> h = Ridge(c.rng, 9, c.rng.Range(0.5, 0.6));
    double peak = c.rng.Range(0.35, 0.65);
    Rgb col = Lerp(far, near, t);
    cairo_new_path(c.cr);
    cairo_move_to(c.cr, 0, c.H);
    int n = static_cast<int>(h.size()) - 1;
    std::vector<std::pair<double, double>> crest;
    for (int k = 0; k <= n; ++k) {
      double x = c.W * k / n;
      // Raises the range around one random summit region: 1 at peak, falling towards 0.55 away
      // from it.
      double env = 0.55 + 0.45 * std::exp(-std::pow((x / c.W - peak) / 0.28, 2));
      // With h in -1..1 the bracket stays in 0.1..1, so the crest never drops to base. At the
      // summit region it stands between a tenth of amp and the full amp above it.
      double y = base - amp * env * (0.55 + 0.45 * h[k]);
      cairo_line_to(c.cr, x, y);
      crest.push_back({x, y});
    }
    cairo_line_to(c.cr, c.W, c.H);
    cairo_close_path(c.cr);
    SetSource(c.cr, col);
    cairo_fill(c.cr);
    if (snow && i == 0) {
      // Faint light on the crest of the farthest range.
      cairo_set_line_width(c.cr, 2 * c.S);
      SetSource(c.cr, Lerp(col, Rgb{0.8, 0.85, 0.95}, 0.35), 0.5);
      // Filling used up the cairo path, so the crest is traced again from the saved points, moved
      // down slightly to sit on the mountain and not in the sky.
      for (size_t k = 0; k < crest.size(); ++k)
        k == 0 ? cairo_move_to(c.cr, crest[k].first, crest[k].second + 1.5 * c.S)
               : cairo_line_to(c.cr, crest[k].first, crest[k].second + 1.5 * c.S);
      cairo_stroke(c.cr);
    }
    // Mist is laid over a finished layer and before the next, which then covers its lower edge.
    // The nearest layer gets none, as nothing would follow it.
    if (i + 1 < layers)
      MistBand(c.cr, c.W, base + c.H * 0.02, c.H * 0.12, mist, 0.35 * (1 - t * 0.5));
  }
}

void PaintMountains(Ctx& c) {
  // The horizon colour is reused for the far range and the mist, so one hue jitter shifts sky and
  // land together.
  Rgb top = Jitter(Hex(0x050a1c), c.rng, 25), hor = Jitter(Hex(0x24365a), c.rng, 35);
  FillVertical(c.cr, c.W, c.H, {{0, top}, {0.55, Lerp(top, hor, 0.7)}, {0.75, hor}, {1, hor}});
  Stars(c.cr, c.rng, 0, 0, c.W, c.H * 0.6, 1500, c.S,
        [&](double y) { return 1.0 - y / (c.H * 0.6); });
  double mx = c.W * c.rng.Range(0.3, 0.7), my = c.H * c.rng.Range(0.14, 0.26);
  Moon(c.cr, mx, my, c.H * 0.032, MoonPhase(c.day), Hex(0xeae6da));
  Rgb far = Lerp(hor, Rgb{0.55, 0.6, 0.75}, 0.08), near = Hex(0x03050a);
  // Base lines run from 0.52 H to 0.88 H, and the peaks of the farthest range can reach 0.24 H
  // above theirs.
  Ridges(c, 5, c.H * 0.52, c.H * 0.88, Scale(far, 0.85), near, Lerp(hor, Rgb{0.6, 0.65, 0.8}, 0.2),
         0.24, true);
  Vignette(c, 0.4);
}

// ---------------------------------------------------------------- forest

void Pine(cairo_t* cr, Rng& rng, double x, double base, double h) {
  // Draws one tree in the source colour already set on the context. Only the right outline is
  // generated, from top to bottom; the left is its mirror image. Each of the 6 to 9 tiers ends in
  // a branch tip followed by a notch at 35% of that width, except the lowest, which meets the
  // trunk at 0.08 h above the base.
  int tiers = 6 + rng.Int(0, 3);
  double w = h * rng.Range(0.2, 0.28);
  std::vector<std::pair<double, double>> right;
  for (int j = 1; j <= tiers; ++j) {
    double f = static_cast<double>(j) / tiers;
    double y = base - h + h * f * 0.92;
    double wj = w * std::pow(f, 0.9) * rng.Range(0.85, 1.1);
    right.push_back({x + wj, y});
    if (j < tiers) right.push_back({x + wj * 0.35, y - h * 0.015});
  }
  cairo_new_path(cr);
  cairo_move_to(cr, x, base - h);
  for (auto& p : right) cairo_line_to(cr, p.first, p.second);
  cairo_line_to(cr, x + w * 0.08, base - h * 0.08);
  // The trunk goes 2 units below the base so that no gap opens between tree and ground.
  cairo_line_to(cr, x + w * 0.08, base + 2);
  cairo_line_to(cr, x - w * 0.08, base + 2);
  cairo_line_to(cr, x - w * 0.08, base - h * 0.08);
  // Walks the right side backwards, from the lowest tier to the top, to continue the outline
  // without crossing it; 2x - px reflects a point about the trunk.
  for (auto it = right.rbegin(); it != right.rend(); ++it)
    cairo_line_to(cr, 2 * x - it->first, it->second);
  cairo_close_path(cr);
  cairo_fill(cr);
}

void PaintForest(Ctx& c) {
  Rgb top = Jitter(Hex(0x03101a), c.rng, 20), hor = Jitter(Hex(0x1a4448), c.rng, 30);
  FillVertical(c.cr, c.W, c.H,
               {{0, top}, {0.5, Lerp(top, hor, 0.75)}, {0.7, hor}, {1, Scale(hor, 0.5)}});
  Stars(c.cr, c.rng, 0, 0, c.W, c.H * 0.5, 900, c.S,
        [&](double y) { return 1.0 - y / (c.H * 0.5); });
  // Odd days have a moon; even days have a diffuse glow instead, and fireflies at the end of the
  // scene.
  if (c.day % 2 == 1) {
    Moon(c.cr, c.W * c.rng.Range(0.32, 0.68), c.H * c.rng.Range(0.13, 0.24), c.H * 0.03,
         MoonPhase(c.day), Hex(0xe6efe6));
  } else {
    Glow(c.cr, c.W * c.rng.Range(0.4, 0.6), c.H * 0.62, c.H * 0.7,
         Lerp(hor, Rgb{0.8, 0.9, 0.8}, 0.2), 0.3);
  }
  Rgb mist = Lerp(hor, Rgb{0.7, 0.8, 0.8}, 0.25);
  const int layers = 5;
  for (int i = 0; i < layers; ++i) {
    double t = static_cast<double>(i) / (layers - 1);
    // Bases go from 0.6 H to H and tree heights from 0.16 H to 0.52 H. The last layer has no
    // visible ground, since its trees stand on the bottom edge.
    double base = c.H * (0.6 + 0.1 * i);
    double hmax = c.H * (0.16 + 0.09 * i);
    Rgb col = Lerp(Lerp(hor, Rgb{0.04, 0.08, 0.09}, 0.45), Hex(0x010405), t);
    SetSource(c.cr, col);
    // Hills under the trees.
    cairo_rectangle(c.cr, 0, base, c.W, c.H - base);
    cairo_fill(c.cr);
    // Starts left of the edge and ends right of it, so that trees cut by the border keep the row
    // from stopping short.
    double x = -c.rng.Range(0, hmax * 0.2);
    while (x < c.W + hmax * 0.3) {
      // Taller trees towards the edges frame the centre.
      double edge = std::abs(x / c.W - 0.5) * 2;
      // edge is 0 in the centre and 1 at the sides, which makes the factor 0.65 in the middle and
      // 1.1 at the borders.
      double h = hmax * c.rng.Range(0.55, 1.0) * (0.65 + 0.45 * edge);
      Pine(c.cr, c.rng, x, base + c.rng.Range(0, c.H * 0.015), h);
      // The step grows with the height of the tree just drawn, so tall ones get more room, and the
      // front row is spaced 1.8 times wider to leave a view through. The step is always positive,
      // which ends the loop.
      x += h * c.rng.Range(0.12, 0.3) * (i == layers - 1 ? 1.8 : 1.0);
    }
    if (i + 1 < layers)
      MistBand(c.cr, c.W, base + c.H * 0.01, c.H * 0.09, mist, 0.4 * (1 - 0.4 * t));
  }
  if (c.day % 2 == 0) {
    // Drawn after all the trees, so the lights float in front of them, and before the vignette,
    // which dims those near the sides.
    for (int i = 0; i < 45; ++i) {
      double x = c.W * c.rng.Range(0.1, 0.9), y = c.H * c.rng.Range(0.62, 0.95);
      Glow(c.cr, x, y, c.S * c.rng.Range(8, 16), Hex(0xd8f08a), c.rng.Range(0.3, 0.6));
    }
  }
  Vignette(c, 0.4);
}

// ---------------------------------------------------------------- dunes

void PaintDunes(Ctx& c) {
  // The horizon; the dune bases are spread between it and the bottom edge, and stars fade out at
  // 0.8 of its height.
  double hy = c.H * c.rng.Range(0.58, 0.64);
  Rgb top = Jitter(Hex(0x0a0a24), c.rng, 20), mid = Jitter(Hex(0x2e1c40), c.rng, 25),
      hor = Jitter(Hex(0x7a4038), c.rng, 20);
  double dusk = c.rng.Range(0.5, 0.9);
  FillVertical(
      c.cr, c.W, c.H,
      {{0, top}, {hy / c.H * 0.6, mid}, {hy / c.H, Lerp(mid, hor, dusk)}, {1, Scale(hor, 0.4)}});
  Stars(c.cr, c.rng, 0, 0, c.W, hy * 0.8, 1300, c.S,
        [&](double y) { return 1.0 - y / (hy * 0.8); });
  Moon(c.cr, c.W * c.rng.Range(0.3, 0.7), c.H * c.rng.Range(0.12, 0.26),
       c.H * c.rng.Range(0.03, 0.045), MoonPhase(c.day), Hex(0xf0e2cc));
  Glow(c.cr, c.W * c.rng.Range(0.4, 0.6), hy, c.H * 0.6, hor, 0.25 * dusk);

  const int layers = 4;
  Rgb sand_far = Lerp(hor, mid, 0.5), sand_near = Hex(0x0c0608);
  for (int i = 0; i < layers; ++i) {
    double t = static_cast<double>(i) / (layers - 1);
    // Bases lie at 5%, 33%, 61% and 89% of the way from the horizon to the bottom, while the waves
    // grow from 0.05 H to 0.17 H.
    double base = hy + (c.H - hy) * (0.05 + 0.28 * i);
    double amp = c.H * (0.05 + 0.04 * i);
    double f1 = c.rng.Range(0.8, 1.6), f2 = c.rng.Range(2.0, 3.5), p1 = c.rng.Range(0, 6.3),
           p2 = c.rng.Range(0, 6.3);
    // Crest height at x: two sines of different frequency with weights 0.6 and 0.3, so it stays
    // within 0.9 amp of base and the gradient that starts at base - amp covers it.
    auto yat = [&](double x) {
      double u = x / c.W * 2 * M_PI;
      return base - amp * (0.6 * std::sin(u * f1 + p1) + 0.3 * std::sin(u * f2 + p2));
    };
    // The exponent darkens the middle layers sooner: t = 1/3 becomes 0.46.
    Rgb col = Lerp(sand_far, sand_near, std::pow(t, 0.7));
    cairo_new_path(c.cr);
    cairo_move_to(c.cr, 0, c.H);
    const int steps = 256;
    for (int k = 0; k <= steps; ++k) cairo_line_to(c.cr, c.W * k / steps, yat(c.W * k / steps));
    cairo_line_to(c.cr, c.W, c.H);
    cairo_close_path(c.cr);
    cairo_pattern_t* p = cairo_pattern_create_linear(0, base - amp, 0, c.H);
    Rgb lit = Lerp(col, hor, 0.35 * (1 - t));
    cairo_pattern_add_color_stop_rgb(p, 0, lit.r, lit.g, lit.b);
    cairo_pattern_add_color_stop_rgb(p, 0.5, col.r, col.g, col.b);
    cairo_pattern_add_color_stop_rgb(p, 1, col.r * 0.6, col.g * 0.6, col.b * 0.6);
    cairo_set_source(c.cr, p);
    cairo_fill(c.cr);
    cairo_pattern_destroy(p);
    // The crest catches the last light.
    cairo_set_line_width(c.cr, c.S * (1.5 + i));
    SetSource(c.cr, Lerp(hor, Rgb{1, 0.85, 0.7}, 0.3), 0.18 * (1 - 0.5 * t));
    for (int k = 0; k <= steps; ++k)
      k == 0 ? cairo_move_to(c.cr, 0, yat(0))
             : cairo_line_to(c.cr, c.W * k / steps, yat(c.W * k / steps));
    cairo_stroke(c.cr);
  }
  Vignette(c, 0.4);
}

// ---------------------------------------------------------------- aurora

void PaintAurora(Ctx& c) {
  // Base line for the hills. The curtains are cut off here, and the lake starts a little lower.
  double hy = c.H * c.rng.Range(0.66, 0.72);
  Rgb top = Jitter(Hex(0x02050e), c.rng, 15), hor = Jitter(Hex(0x0a2430), c.rng, 25);
  FillVertical(c.cr, c.W, c.H, {{0, top}, {hy / c.H, hor}, {1, Scale(hor, 0.4)}});
  // The fade only drops to 0.3 at the horizon, so stars remain visible through the lower curtains.
  Stars(c.cr, c.rng, 0, 0, c.W, hy, 1800, c.S, [&](double y) { return 1.0 - 0.7 * y / hy; });

  Noise n(c.seed ^ 0x13), nr(c.seed ^ 0x29);
  Rgb low = Jitter(Hex(0x3dffa0), c.rng, 20), high = Jitter(Hex(0x9a5aff), c.rng, 30);
  // One band of light: base is the resting height of its lower edge, wave, freq and phase shape
  // its sideways swing, height is the distance over which it dies away upwards and strength its
  // brightness. The phase is also the second noise coordinate, which gives each curtain its own
  // ripple.
  struct Curtain {
    double base, wave, freq, phase, height, strength;
  };
  std::vector<Curtain> curtains;
  int count = 2 + c.rng.Int(0, 1);
  for (int i = 0; i < count; ++i)
    curtains.push_back({c.H * c.rng.Range(0.3, 0.5), c.H * c.rng.Range(0.025, 0.06),
                        c.rng.Range(1.2, 2.6), c.rng.Range(0, 6.3), c.H * c.rng.Range(0.15, 0.3),
                        c.rng.Range(0.5, 1.0)});
  double ox = c.rng.Range(0, 60);
  // Curtains add to the sky and stars behind them. The hills after them need OVER again, since
  // they have to hide what is behind.
  cairo_set_operator(c.cr, CAIRO_OPERATOR_ADD);
  PaintField(c.cr, c.W, c.H, 4, [&](double u, double v, double* o) {
    if (v > hy) return;
    double x = u / c.W;
    double r = 0, g = 0, b = 0;
    for (const Curtain& k : curtains) {
      // The sine gives the broad swing and the noise, centred on zero, shifts the edge by up to
      // 0.05 H either way.
      double yc = k.base + k.wave * std::sin(x * 2 * M_PI * k.freq + k.phase) +
                  c.H * 0.1 * (n.Fbm(x * 4 + ox, k.phase, 4) - 0.5);
      double d = yc - v;  // > 0 above the curtain's lower edge
      // Both branches are 1 at d = 0, so there is no jump at the edge. Below it the light ends
      // within a few hundredths of H; above it falls to 37% at one height.
      double prof = d < 0 ? std::exp(-std::pow(d / (c.H * 0.025), 2)) : std::exp(-d / k.height);
      // The noise runs quickly across and slowly upwards, which makes vertical rays. The floor of
      // 0.35 keeps the gaps between them from going black.
      double rays =
          0.35 + 0.65 * Smoothstep(0.3, 0.8, nr.Fbm(x * 60 + ox + 0.3 * d / c.H, d / c.H * 0.8, 3));
      // The fourth power keeps the middle evenly bright and drops near the sides, to about 0.22 at
      // the borders.
      double fade_x = std::exp(-std::pow((x - 0.5) / 0.45, 4));
      double i = prof * rays * k.strength * fade_x;
      double h = Clamp01(d / (k.height * 1.6));
      Rgb col = Lerp(low, high, h);
      r += col.r * i;
      g += col.g * i;
      b += col.b * i;
    }
    // Splits the summed light into a hue with its largest channel at 1 and a strength for alpha,
    // so overlapping curtains keep their colour instead of clipping. A sum of (0.4, 1.6, 0.8)
    // becomes (0.25, 1, 0.5) with alpha 0.55. The tiny minimum prevents division by zero.
    double m = std::max({r, g, b, 1e-6});
    double a = std::min(1.0, m) * 0.55;
    o[0] = r / m;
    o[1] = g / m;
    o[2] = b / m;
    o[3] = a;
  });
  cairo_set_operator(c.cr, CAIRO_OPERATOR_OVER);

  // Snowy hills, then a still lake catching the glow.
  Ridges(c, 2, hy - c.H * 0.01, hy + c.H * 0.02, Lerp(hor, Rgb{0.3, 0.4, 0.5}, 0.15), Hex(0x050b12),
         Scale(low, 0.15), 0.08, true);
  // The hills are filled to the bottom edge, so the lake, painted over them, sets the straight
  // shoreline.
  double lake = hy + c.H * 0.05;
  cairo_pattern_t* p = cairo_pattern_create_linear(0, lake, 0, c.H);
  Rgb lt = Scale(Lerp(hor, low, 0.08), 0.75);
  cairo_pattern_add_color_stop_rgb(p, 0, lt.r, lt.g, lt.b);
  cairo_pattern_add_color_stop_rgb(p, 0.45, lt.r * 0.45, lt.g * 0.45, lt.b * 0.45);
  cairo_pattern_add_color_stop_rgb(p, 1, 0.008, 0.014, 0.02);
  cairo_set_source(c.cr, p);
  cairo_rectangle(c.cr, 0, lake, c.W, c.H - lake);
  cairo_fill(c.cr);
  cairo_pattern_destroy(p);
  // Streaks in the colour of the curtains' lower edge, crowded and brightest near the shore.
  for (int i = 0; i < 500; ++i) {
    double t = c.rng.Uniform();
    double y = lake + t * t * (c.H - lake), x = c.W * c.rng.Range(0.1, 0.9);
    cairo_set_line_width(c.cr, c.S * (0.8 + 1.5 * t));
    SetSource(c.cr, low, (1 - t) * c.rng.Range(0.04, 0.14));
    cairo_move_to(c.cr, x, y);
    cairo_line_to(c.cr, x + c.S * c.rng.Range(20, 90), y);
    cairo_stroke(c.cr);
  }
  SetSource(c.cr, Hex(0x02060a));
  // Candidate trees along the shore; one is kept with probability 0.25 in the centre and up to
  // 0.85 at the sides, where trees are also taller. The continue still runs the step in the loop
  // header, so skipped places become gaps.
  for (double x = c.rng.Range(0, 30) * c.S; x < c.W; x += c.S * c.rng.Range(14, 70)) {
    double edge = std::abs(x / c.W - 0.5) * 2;
    if (c.rng.Uniform() > 0.25 + 0.6 * edge) continue;
    Pine(c.cr, c.rng, x, lake + c.S * 2, c.H * c.rng.Range(0.02, 0.06) * (0.6 + edge));
  }
  Vignette(c, 0.35);
}

// ---------------------------------------------------------------- city

void PaintCity(Ctx& c) {
  // The waterline: buildings stand on it and the reflections are measured from it.
  double hy = c.H * c.rng.Range(0.74, 0.78);
  Rgb top = Jitter(Hex(0x05060f), c.rng, 20), mid = Jitter(Hex(0x1a1634), c.rng, 30),
      haze = Jitter(Hex(0x4a2a30), c.rng, 25);
  FillVertical(c.cr, c.W, c.H, {{0, top}, {0.45, mid}, {hy / c.H, haze}, {1, Hex(0x020308)}});
  Stars(c.cr, c.rng, 0, 0, c.W, c.H * 0.45, 260, c.S,
        [&](double y) { return 1.0 - y / (c.H * 0.45); });
  if (c.day % 2 == 0)
    Moon(c.cr, c.W * c.rng.Range(0.3, 0.7), c.H * c.rng.Range(0.12, 0.22), c.H * 0.028,
         MoonPhase(c.day), Hex(0xf0e8dc));
  Glow(c.cr, c.W * 0.5, hy, c.W * 0.6, Lerp(haze, Rgb{1, 0.7, 0.4}, 0.2), 0.35);

  // A lit window, kept after it is drawn so that its reflection can be painted once the water is
  // there.
  struct Window {
    double x, y, w, h;
    Rgb col;
    double a;
  };
  std::vector<Window> lit;
  Rgb warm = Hex(0xffd08a), cool = Hex(0x9ad2ff);
  // Layer 0 is the pale, distant skyline; layer 1 is nearly black, with wider buildings and larger
  // windows, and overlaps it.
  for (int layer = 0; layer < 2; ++layer) {
    double x = -c.rng.Range(0, 40) * c.S;
    Rgb body = layer == 0 ? Lerp(mid, haze, 0.35) : Hex(0x07080f);
    while (x < c.W) {
      double bw = c.W * (layer == 0 ? c.rng.Range(0.012, 0.035) : c.rng.Range(0.022, 0.055));
      // Peaks at the middle of the picture, so the height factor 0.5 + centre goes from 1.5 there
      // to a little over 0.5 at the sides.
      double centre = std::exp(-std::pow((x / c.W - 0.5) / 0.32, 2));
      double bh =
          c.H * (layer == 0 ? c.rng.Range(0.08, 0.22) : c.rng.Range(0.06, 0.2)) * (0.5 + centre);
      if (layer == 1 && c.rng.Uniform() < 0.12) bh *= 1.6;  // a few towers
      double top_y = hy - bh;
      SetSource(c.cr, body);
      // The extra unit overlaps the next building or the waterline, so antialiased edges leave no
      // thin line of sky; the water later covers the part below hy.
      cairo_rectangle(c.cr, x, top_y, bw + 1, bh + 1);
      cairo_fill(c.cr);
      // Only the tallest front buildings get a mast with a red light.
      if (layer == 1 && bh > c.H * 0.25) {
        cairo_set_line_width(c.cr, 2 * c.S);
        cairo_move_to(c.cr, x + bw / 2, top_y);
        cairo_line_to(c.cr, x + bw / 2, top_y - c.H * 0.03);
        cairo_stroke(c.cr);
        Glow(c.cr, x + bw / 2, top_y - c.H * 0.03, 10 * c.S, Hex(0xff3a3a), 0.8);
      }
      double ww = c.S * (layer == 0 ? 3.5 : 5.5), wh = c.S * (layer == 0 ? 5 : 8);
      double gx = ww * 1.9, gy = wh * 1.8;
      // The share of lit windows is fixed in the back layer, but drawn once per building in front,
      // so some buildings look busier than others.
      double prob = layer == 0 ? 0.12 : c.rng.Range(0.15, 0.35);
      bool warm_building = c.rng.Uniform() < 0.7;
      // Windows sit on a regular grid with margins at roof, ground and sides. Each cell takes a
      // draw whether it is lit or not, and a lit one takes another for its brightness.
      for (double wy = top_y + gy; wy < hy - gy; wy += gy)
        for (double wx = x + gx * 0.6; wx < x + bw - gx * 0.5; wx += gx)
          if (c.rng.Uniform() < prob) {
            Window w{wx,
                     wy,
                     ww,
                     wh,
                     warm_building ? warm : cool,
                     c.rng.Range(0.25, 0.8) * (layer == 0 ? 0.5 : 1)};
            SetSource(c.cr, w.col, w.a);
            cairo_rectangle(c.cr, w.x, w.y, w.w, w.h);
            cairo_fill(c.cr);
            // Only front windows are reflected; the back layer would add many streaks too faint to
            // matter.
            if (layer == 1) lit.push_back(w);
          }
      x += bw + c.S * c.rng.Range(0, 6);
    }
  }
  // Water, with the lit windows drawn as wavering streaks.
  cairo_pattern_t* p = cairo_pattern_create_linear(0, hy, 0, c.H);
  cairo_pattern_add_color_stop_rgb(p, 0, 0.05, 0.04, 0.09);
  cairo_pattern_add_color_stop_rgb(p, 1, 0.01, 0.01, 0.025);
  cairo_set_source(c.cr, p);
  cairo_rectangle(c.cr, 0, hy, c.W, c.H - hy);
  cairo_fill(c.cr);
  cairo_pattern_destroy(p);
  for (const Window& w : lit) {
    // Mirrored about the waterline and squeezed to 60%. With hy = 0.75 H, a window at 0.55 H is
    // reflected at 0.87 H with fade 0.52. Reflections that would fall below the picture are
    // skipped, so fade never turns negative.
    double mirror = hy + (hy - w.y) * 0.6;
    if (mirror > c.H) continue;
    double fade = 1 - (mirror - hy) / (c.H - hy);
    cairo_set_line_width(c.cr, c.S * 2);
    SetSource(c.cr, w.col, w.a * 0.25 * fade);
    // A random sideways shift per streak breaks up the window columns, as moving water does.
    double jx = c.rng.Range(-3, 3) * c.S;
    cairo_move_to(c.cr, w.x + jx - w.w * 0.5, mirror);
    cairo_line_to(c.cr, w.x + jx + w.w * 1.5, mirror);
    cairo_stroke(c.cr);
  }
  Vignette(c, 0.4);
}

// Sets up the context for one scene and runs it between save and restore, so that line caps,
// widths and sources do not leak to whatever the caller draws next. The scale uses the shorter
// side, so strokes keep their relative size in any orientation. Only the space scene gets its
// vignette here, because the login picture uses the same scene with a different strength.
void Paint(Surface& s, Theme theme, uint64_t seed, int day) {
  Ctx c{s,
        s.cr(),
        static_cast<double>(s.width()),
        static_cast<double>(s.height()),
        std::min(s.width(), s.height()) / 1440.0,
        Rng(seed),
        seed,
        day};
  cairo_save(c.cr);
  switch (theme) {
    case Theme::kSpace:
      PaintSpaceScene(c, true, 1.0);
      Vignette(c, 0.5);
      break;
    case Theme::kOcean:
      PaintOcean(c);
      break;
    case Theme::kMountains:
      PaintMountains(c);
      break;
    case Theme::kForest:
      PaintForest(c);
      break;
    case Theme::kDunes:
      PaintDunes(c);
      break;
    case Theme::kAurora:
      PaintAurora(c);
      break;
    case Theme::kCity:
      PaintCity(c);
      break;
  }
  cairo_restore(c.cr);
}

}  // namespace

// An id that is not listed falls back to the space theme, so any string gives a valid theme.
Theme ThemeOf(const std::string& id) {
  if (id == "1") return Theme::kOcean;
  if (id == "2") return Theme::kMountains;
  if (id == "12") return Theme::kForest;
  if (id == "17") return Theme::kDunes;
  if (id == "18") return Theme::kAurora;
  if (id == "28") return Theme::kCity;
  return Theme::kSpace;
}

// The day goes in twice: mixed into the seed, so each day has its own layout, and as it is,
// because scenes take the moon phase and their day variants from it.
void PaintBackground(Surface& s, Theme theme, uint64_t seed, int day) {
  // No dither: the encoder turns per-pixel noise in these dark skies into a
  // visible lattice of 8 x 8 blocks, while the plain gradients come out
  // smooth.
  Paint(s, theme, Mix(seed, static_cast<uint64_t>(day)), day);
}

// The seed and day are fixed, so the picture depends only on the size of the surface. It calls the
// space scene directly to turn the planet off and pass its own scales.
void PaintLoginBackground(Surface& s) {
  uint64_t seed = HashString("login");
  // Day 1 of this seed gives the blue and violet palette.
  Ctx c{s,
        s.cr(),
        static_cast<double>(s.width()),
        static_cast<double>(s.height()),
        std::min(s.width(), s.height()) / 1440.0,
        Rng(seed),
        seed,
        1};
  // Behind the account form: fewer stars and a dimmer cloud than the board's.
  PaintSpaceScene(c, false, 0.8, 0.3, 0.7);
  Vignette(c, 0.6);
}

// Paints a scene with an optional hue shift, then darkens the lower part and puts the name and
// badge on top. The hue is applied before the labels, so their colours stay the same for every
// variant. The seed is used as given, without mixing in the day.
void PaintPreview(Surface& s, Theme base, double hue, uint64_t seed, int day,
                  const std::string& name, const std::string& badge) {
  // Painted at four times the size and scaled down, so the scene keeps the
  // detail of a day background instead of losing its stars and windows.
  cairo_t* cr = s.cr();
  double W = s.width(), H = s.height();
  {
    const int k = 4;
    // Needs 16 times the pixels of the target; the inner block frees it before any text is drawn.
    Surface big(s.width() * k, s.height() * k);
    Paint(big, base, seed, day);
    if (hue != 0) MapPixels(big, [hue](const Rgb& c) { return HueRotate(c, hue); });
    cairo_save(cr);
    cairo_scale(cr, 1.0 / k, 1.0 / k);
    cairo_set_source_surface(cr, big.surface(), 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
    cairo_paint(cr);
    cairo_restore(cr);
  }
  // Darkens from 45% of the height downwards, up to 75% black at the bottom, so the white name
  // stands out on bright scenes.
  cairo_pattern_t* p = cairo_pattern_create_linear(0, H * 0.45, 0, H);
  cairo_pattern_add_color_stop_rgba(p, 0, 0, 0, 0, 0);
  cairo_pattern_add_color_stop_rgba(p, 1, 0, 0, 0, 0.75);
  cairo_set_source(cr, p);
  cairo_paint(cr);
  cairo_pattern_destroy(p);
  // Cairo's text path goes through process-wide font caches; one painter at
  // a time keeps the glyphs (and so the bytes) the same on every run.
  static std::mutex text_mutex;
  // Held until the function returns, so it covers the badge text as well as the name.
  std::lock_guard<std::mutex> lock(text_mutex);
  cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
  // The largest size up to H/7 at which the name fits in 88% of the width.
  double size = H / 7;
  cairo_text_extents_t ext;
  // Shrinks by 8% at a time and measures again, so ext always belongs to the size finally used.
  // The limit of 8 ends the loop for very long names, which may then be wider than 88%: with H =
  // 140 the size goes from 20 to just under 8 in 11 steps.
  for (;;) {
    cairo_set_font_size(cr, size);
    cairo_text_extents(cr, name.c_str(), &ext);
    if (ext.x_advance <= W * 0.88 || size < 8) break;
    size *= 0.92;
  }
  double x = (W - ext.x_advance) / 2, y = H * 0.84;
  cairo_move_to(cr, x, y);
  cairo_text_path(cr, name.c_str());
  cairo_set_source_rgba(cr, 0, 0, 0, 0.6);
  cairo_set_line_width(cr, size * 0.12);
  // The stroke is centred on the outline and keeps the path; the white fill then covers its inner
  // half, leaving a dark rim of 6% of the font size.
  cairo_stroke_preserve(cr);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_fill(cr);
  // The badge, top left, on a translucent pill.
  cairo_set_font_size(cr, H / 14);
  // Measured again at the badge's font size, since the width of the pill comes from this text.
  cairo_text_extents(cr, badge.c_str(), &ext);
  double pad = H / 40, bx = H / 20, by = H / 20, bw = ext.x_advance + 2 * pad,
         bh = H / 14 + pad * 1.4;
  cairo_new_path(cr);
  // Two half circles of radius bh / 2; cairo joins them with straight lines, and closing the path
  // adds the last side.
  cairo_arc(cr, bx + bh / 2, by + bh / 2, bh / 2, M_PI / 2, 3 * M_PI / 2);
  cairo_arc(cr, bx + bw - bh / 2, by + bh / 2, bh / 2, -M_PI / 2, M_PI / 2);
  cairo_close_path(cr);
  cairo_set_source_rgba(cr, 1, 0.82, 0.3, 0.9);
  cairo_fill(cr);
  // Text is placed by its baseline, so it is moved down from the pill's centre by 0.36 of the font
  // size, about half the height of a capital.
  cairo_move_to(cr, bx + pad, by + bh / 2 + H / 14 * 0.36);
  cairo_set_source_rgb(cr, 0.1, 0.07, 0.02);
  cairo_show_text(cr, badge.c_str());
}

// The switch has no default, so a compiler can warn when a new theme lacks a case.
ThemePalette PaletteOf(Theme theme) {
  switch (theme) {
    case Theme::kSpace:
      return {Hex(0x1a1440), Hex(0x9a6aff), Hex(0xffffff)};
    case Theme::kOcean:
      return {Hex(0x0d2a4a), Hex(0xff9a6a), Hex(0xfff4ea)};
    case Theme::kMountains:
      return {Hex(0x1a2a44), Hex(0x9ab8e0), Hex(0xffffff)};
    case Theme::kForest:
      return {Hex(0x0c2e26), Hex(0x7ad8a0), Hex(0xf0fff4)};
    case Theme::kDunes:
      return {Hex(0x3a1e2a), Hex(0xffb070), Hex(0xfff2e0)};
    case Theme::kAurora:
      return {Hex(0x06242c), Hex(0x4affb0), Hex(0xffffff)};
    case Theme::kCity:
      return {Hex(0x1c1430), Hex(0xffc060), Hex(0xffffff)};
  }
  // Reached only for a value outside the listed themes, which gets the same colours as space.
  return {Hex(0x1a1440), Hex(0x9a6aff), Hex(0xffffff)};
}

}  // namespace orvanti::art
