/*
 * Supplies the arithmetic and cairo building blocks that a picture is composed from: integer
 * hashing, hue rotation, lattice noise, gradients, glows, stars, a moon and a per-pixel colour
 * pass. No global random state is involved: each sequence starts from a seed or generator passed
 * in, or for the moon's spots from its radius, so the order of draws is part of the result. The
 * cairo helpers draw through the caller's operator, transform and clip, and may leave the current
 * source changed. The two functions that touch pixels directly convert between straight colour and
 * premultiplied 32-bit words.
 */
#include "paint.h"

#include <algorithm>
#include <vector>

namespace orvanti::art {

// Each byte is XORed in before the multiply, so the order of characters matters; the product wraps
// modulo 2^64. Reading the characters as unsigned char gives bytes above 127 the same hash whether
// plain char is signed or not.
uint64_t HashString(const std::string& s, uint64_t seed) {
  uint64_t h = seed;
  for (unsigned char c : s) {
    h ^= c;
    h *= 1099511628211ull;
  }
  return h;
}

// The arguments are not interchangeable: only b is multiplied before the XOR. The multiplier is
// odd, so for a fixed a two different values of b always start the generator in different states.
uint64_t Mix(uint64_t a, uint64_t b) {
  Rng r(a ^ (b * 0x9e3779b97f4a7c15ull));
  r.Next();
  return r.Next();
}

// A grey has i and q near 0, so it stays almost unchanged at any angle. Strong colours can leave
// the unit cube after the turn, and the clamp then shifts their luma a little.
Rgb HueRotate(const Rgb& c, double degrees) {
  double y = 0.299 * c.r + 0.587 * c.g + 0.114 * c.b;
  double i = 0.596 * c.r - 0.274 * c.g - 0.322 * c.b;
  double q = 0.211 * c.r - 0.523 * c.g + 0.312 * c.b;
  double a = degrees * M_PI / 180.0, ca = std::cos(a), sa = std::sin(a);
  double i2 = i * ca - q * sa, q2 = i * sa + q * ca;
  return {Clamp01(y + 0.956 * i2 + 0.621 * q2), Clamp01(y - 0.272 * i2 - 0.647 * q2),
          Clamp01(y - 1.106 * i2 + 1.703 * q2)};
}

// The lattice values are drawn first and the shuffle then uses later draws of the same generator,
// interleaved in one loop for the values and a second for the swaps. Reordering them would change
// every picture built on a given seed.
Noise::Noise(uint64_t seed) {
  Rng r(seed);
  for (int i = 0; i < 256; ++i) {
    perm_[i] = static_cast<uint8_t>(i);
    values_[i] = static_cast<float>(r.Uniform());
  }
  // Fisher-Yates shuffle: entry i swaps with one in 0..i, so perm_ stays a permutation of 0..255.
  for (int i = 255; i > 0; --i) std::swap(perm_[i], perm_[r.Next() % (i + 1)]);
  // The second copy lets At index perm_[a] + b without a wrap, since the largest sum is 255 + 255
  // = 510.
  for (int i = 0; i < 256; ++i) perm_[256 + i] = perm_[i];
}

double Noise::At(double x, double y) const {
  double fx = std::floor(x), fy = std::floor(y);
  // Masking after floor makes the noise repeat every 256 units and also handles negative
  // coordinates: x = -0.5 has floor -1, which becomes cell 255 with tx = 0.5.
  int ix = static_cast<int>(fx) & 255, iy = static_cast<int>(fy) & 255;
  double tx = x - fx, ty = y - fy;
  // The cubic has zero slope at 0 and 1, so neighbouring cells join without a visible crease.
  tx = tx * tx * (3 - 2 * tx);
  ty = ty * ty * (3 - 2 * ty);
  auto v = [&](int a, int b) { return values_[perm_[perm_[a] + b]]; };
  int ix1 = (ix + 1) & 255, iy1 = (iy + 1) & 255;
  double a = v(ix, iy), b = v(ix1, iy), c = v(ix, iy1), d = v(ix1, iy1);
  return a + (b - a) * tx + (c - a) * ty + (a - b - c + d) * tx * ty;
}

// Sums octaves of At with falling weight and divides by the total weight, which keeps the result
// in At's range. With 4 octaves and gain 0.5 the weights are 1, 0.5, 0.25 and 0.125, so norm is
// 1.875. At least one octave is needed, or the division is 0/0.
double Noise::Fbm(double x, double y, int octaves, double gain) const {
  double sum = 0, amp = 1, norm = 0;
  for (int o = 0; o < octaves; ++o) {
    sum += amp * At(x, y);
    norm += amp;
    amp *= gain;
    // Rotate between octaves so the lattice does not show.
    double nx = x * 1.6 + y * 1.2 + 17.3, ny = -x * 1.2 + y * 1.6 + 5.1;
    // The matrix (1.6, 1.2; -1.2, 1.6) has length 2, so each octave doubles the frequency as well
    // as turning. nx and ny are both computed from the old x and y before either is replaced.
    x = nx;
    y = ny;
  }
  return sum / norm;
}

void FillVertical(cairo_t* cr, int w, int h, std::initializer_list<std::pair<double, Rgb>> stops) {
  cairo_pattern_t* p = cairo_pattern_create_linear(0, 0, 0, h);
  for (const auto& [off, c] : stops) cairo_pattern_add_color_stop_rgb(p, off, c.r, c.g, c.b);
  cairo_set_source(cr, p);
  cairo_rectangle(cr, 0, 0, w, h);
  cairo_fill(cr);
  // The context holds its own reference to the source pattern, so this releases only the local
  // one.
  cairo_pattern_destroy(p);
}

// The stops fall steeply, to 45% of alpha at a quarter of the radius and 10% at 0.6, which gives a
// bright core with a long faint tail. The last stop is fully transparent, so the edge of the arc
// does not show.
void Glow(cairo_t* cr, double x, double y, double radius, const Rgb& c, double alpha) {
  cairo_pattern_t* p = cairo_pattern_create_radial(x, y, 0, x, y, radius);
  cairo_pattern_add_color_stop_rgba(p, 0, c.r, c.g, c.b, alpha);
  cairo_pattern_add_color_stop_rgba(p, 0.25, c.r, c.g, c.b, alpha * 0.45);
  cairo_pattern_add_color_stop_rgba(p, 0.6, c.r, c.g, c.b, alpha * 0.1);
  cairo_pattern_add_color_stop_rgba(p, 1, c.r, c.g, c.b, 0);
  cairo_set_source(cr, p);
  cairo_arc(cr, x, y, radius, 0, 2 * M_PI);
  cairo_fill(cr);
  cairo_pattern_destroy(p);
}

void PaintField(cairo_t* cr, int w, int h, int divisor,
                const std::function<void(double, double, double*)>& fn) {
  // Rounds up and adds one more sample, so bilinear filtering has a right and lower neighbour at
  // the edge: w = 10 with divisor 4 gives 3 + 1 = 4 columns.
  int fw = (w + divisor - 1) / divisor + 1, fh = (h + divisor - 1) / divisor + 1;
  Surface field(fw, fh);
  field.Flush();
  uint32_t* px = field.pixels();
  int stride = field.stride_pixels();
  for (int y = 0; y < fh; ++y) {
    for (int x = 0; x < fw; ++x) {
      // Reset for each sample, so a callback may return without writing anything and leave that
      // spot transparent.
      double rgba[4] = {0, 0, 0, 0};
      fn(x * divisor, y * divisor, rgba);
      double a = Clamp01(rgba[3]);
      // Cairo's ARGB32 pixels are premultiplied, so each colour is multiplied by alpha here. The
      // callback's colours are clamped first, which keeps a channel from exceeding its alpha.
      auto ch = [&](double v) { return static_cast<uint32_t>(Clamp01(v) * a * 255.0 + 0.5); };
      px[y * stride + x] = (static_cast<uint32_t>(a * 255.0 + 0.5) << 24) | (ch(rgba[0]) << 16) |
                           (ch(rgba[1]) << 8) | ch(rgba[2]);
    }
  }
  field.MarkDirty();
  // The save and restore cover the scale and source but not the operator, which stays as the
  // caller set it; additive light works through this function for that reason.
  cairo_save(cr);
  cairo_scale(cr, divisor, divisor);
  cairo_set_source_surface(cr, field.surface(), 0, 0);
  cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_BILINEAR);
  cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
  cairo_rectangle(cr, 0, 0, static_cast<double>(w) / divisor, static_cast<double>(h) / divisor);
  cairo_fill(cr);
  cairo_restore(cr);
}

void Stars(cairo_t* cr, Rng& rng, double x0, double y0, double w, double h, int count, double scale,
           const std::function<double(double)>& fade) {
  for (int i = 0; i < count; ++i) {
    // All four draws happen before the fade test, so a star that is skipped uses up as many
    // numbers as one that is drawn and the later stars keep their places.
    double x = x0 + rng.Uniform() * w, y = y0 + rng.Uniform() * h;
    double m = std::pow(rng.Uniform(), 6.0);  // most stars faint
    double tint = rng.Uniform();
    double f = fade ? fade(y) : 1.0;
    if (f <= 0.01) continue;
    Rgb c = tint < 0.2 ? Rgb{1.0, 0.88, 0.75} : (tint < 0.5 ? Rgb{0.8, 0.88, 1.0} : Rgb{1, 1, 1});
    double r = (0.55 + 1.3 * m) * scale;
    double a = (0.25 + 0.75 * std::sqrt(m)) * f * 0.85;
    // m is a sixth power, so m > 0.35 needs a draw above about 0.84: roughly one star in six gets
    // a halo.
    if (m > 0.35) Glow(cr, x, y, r * 7, c, a * 0.35);
    SetSource(cr, c, a);
    cairo_arc(cr, x, y, r, 0, 2 * M_PI);
    cairo_fill(cr);
  }
}

// Builds the lit shape as one closed path, from the round limb on the sunward side and half an
// ellipse back along the terminator. The right side is lit while phase is below 0.5 and the left
// side after that. At phase 0.125, k is about 0.71 and the ellipse curves towards the lit limb,
// leaving a crescent; at 0.375, k is about -0.71 and it curves away, giving a gibbous moon.
void Moon(cairo_t* cr, double x, double y, double radius, double phase, const Rgb& tint) {
  double lit = 0.5 - 0.5 * std::cos(phase * 2 * M_PI);  // 0 new .. 1 full
  Glow(cr, x, y, radius * (4.0 + 2.0 * lit), tint, 0.10 + 0.16 * lit);
  // The dark limb: faintly visible against the sky.
  SetSource(cr, Scale(tint, 0.10), 0.9);
  cairo_arc(cr, x, y, radius, 0, 2 * M_PI);
  cairo_fill(cr);
  // The lit part: half disc plus / minus an elliptical terminator.
  cairo_save(cr);
  cairo_arc(cr, x, y, radius, 0, 2 * M_PI);
  cairo_clip(cr);
  bool waxing = phase < 0.5;
  double k = std::cos(phase * 2 * M_PI);  // 1 new, -1 full
  cairo_new_path(cr);
  // Lit limb half.
  if (waxing)
    cairo_arc(cr, x, y, radius, -M_PI / 2, M_PI / 2);
  else
    cairo_arc(cr, x, y, radius, M_PI / 2, 3 * M_PI / 2);
  // Terminator: an ellipse of x-radius |k| r back to the top.
  cairo_save(cr);
  cairo_translate(cr, x, y);
  // At the quarters k is close to 0, and a zero scale would make the matrix singular and put the
  // cairo context into an error state.
  double ex = std::max(std::abs(k), 1e-3);
  cairo_scale(cr, ex * radius, radius);
  bool bulge_out = k < 0;  // gibbous: terminator bulges away from the lit limb
  if (waxing)
    bulge_out ? cairo_arc(cr, 0, 0, 1, M_PI / 2, 3 * M_PI / 2)
              : cairo_arc_negative(cr, 0, 0, 1, M_PI / 2, -M_PI / 2);
  else
    bulge_out ? cairo_arc(cr, 0, 0, 1, -M_PI / 2, M_PI / 2)
              : cairo_arc_negative(cr, 0, 0, 1, 3 * M_PI / 2, M_PI / 2);
  // The path is not part of the saved state, so the arc added under the squashed transform
  // survives this and is closed and filled in normal coordinates.
  cairo_restore(cr);
  cairo_close_path(cr);
  cairo_pattern_t* p =
      cairo_pattern_create_radial(x - radius * 0.3, y - radius * 0.3, 0, x, y, radius * 1.2);
  Rgb hi = Lerp(tint, Rgb{1, 1, 1}, 0.5);
  cairo_pattern_add_color_stop_rgb(p, 0, hi.r * 0.95, hi.g * 0.95, hi.b * 0.95);
  cairo_pattern_add_color_stop_rgb(p, 1, tint.r * 0.7, tint.g * 0.7, tint.b * 0.7);
  cairo_set_source(cr, p);
  cairo_fill(cr);
  cairo_pattern_destroy(p);
  // A few soft maria.
  Rng r(static_cast<uint64_t>(radius * 1000));
  // Soft-edged, so they read as shading rather than as spots.
  const Rgb dark = Scale(tint, 0.4);
  // Spots can reach past the limb, so they rely on the disc clip, which is still active until the
  // final restore. Their generator is seeded from the radius alone, so a moon of one size keeps
  // its spots through all phases.
  for (int i = 0; i < 7; ++i) {
    double mx = x + r.Range(-0.5, 0.5) * radius, my = y + r.Range(-0.5, 0.5) * radius;
    double mr = radius * r.Range(0.15, 0.34);
    cairo_pattern_t* m = cairo_pattern_create_radial(mx, my, 0, mx, my, mr);
    cairo_pattern_add_color_stop_rgba(m, 0, dark.r, dark.g, dark.b, 0.16);
    cairo_pattern_add_color_stop_rgba(m, 0.6, dark.r, dark.g, dark.b, 0.09);
    cairo_pattern_add_color_stop_rgba(m, 1, dark.r, dark.g, dark.b, 0);
    cairo_set_source(cr, m);
    cairo_arc(cr, mx, my, mr, 0, 2 * M_PI);
    cairo_fill(cr);
    cairo_pattern_destroy(m);
  }
  cairo_restore(cr);
}

void MapPixels(Surface& s, const std::function<Rgb(const Rgb&)>& fn) {
  s.Flush();
  uint32_t* px = s.pixels();
  const int stride = s.stride_pixels();
  for (int y = 0; y < s.height(); ++y) {
    for (int x = 0; x < s.width(); ++x) {
      uint32_t p = px[y * stride + x];
      uint32_t a = p >> 24;
      // A fully transparent pixel has no straight colour to recover, and dividing by its alpha
      // would be a division by zero.
      if (a == 0) continue;
      // k equals the alpha, so the division undoes the premultiplication: alpha 128 with stored
      // red 64 gives 0.5, and writing 0.5 back gives 64 again.
      double k = 255.0 * a / 255.0;
      Rgb c{((p >> 16) & 255) / k, ((p >> 8) & 255) / k, (p & 255) / k};
      Rgb o = fn(c);
      auto ch = [&](double v) { return static_cast<uint32_t>(Clamp01(v) * a + 0.5); };
      px[y * stride + x] = (a << 24) | (ch(o.r) << 16) | (ch(o.g) << 8) | ch(o.b);
    }
  }
  s.MarkDirty();
}

}  // namespace orvanti::art
