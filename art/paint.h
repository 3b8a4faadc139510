// Drawing helpers shared by the painters: a fixed PRNG, value noise,
// colours, low-resolution fields, stars and the moon.
#pragma once

#include <cairo.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <string>

#include "image.h"

namespace orvanti::art {

// SplitMix64: small, fast, and the same sequence on every platform.
class Rng {
 public:
  explicit Rng(uint64_t seed) : state_(seed) {}
  uint64_t Next() {
    uint64_t z = (state_ += 0x9e3779b97f4a7c15ull);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    return z ^ (z >> 31);
  }
  // Uniform in [0, 1).
  double Uniform() { return static_cast<double>(Next() >> 11) * (1.0 / 9007199254740992.0); }
  double Range(double lo, double hi) { return lo + (hi - lo) * Uniform(); }
  int Int(int lo, int hi_inclusive) {
    return lo + static_cast<int>(Next() % static_cast<uint64_t>(hi_inclusive - lo + 1));
  }

 private:
  uint64_t state_;
};

uint64_t HashString(const std::string& s, uint64_t seed = 1469598103934665603ull);
uint64_t Mix(uint64_t a, uint64_t b);

struct Rgb {
  double r = 0, g = 0, b = 0;
};
inline Rgb Hex(uint32_t v) {
  return {((v >> 16) & 255) / 255.0, ((v >> 8) & 255) / 255.0, (v & 255) / 255.0};
}
inline Rgb Lerp(const Rgb& a, const Rgb& b, double t) {
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}
inline Rgb Scale(const Rgb& a, double k) { return {a.r * k, a.g * k, a.b * k}; }
// Rotates the hue by `degrees` keeping luma (YIQ rotation).
Rgb HueRotate(const Rgb& c, double degrees);
inline void SetSource(cairo_t* cr, const Rgb& c, double alpha = 1.0) {
  cairo_set_source_rgba(cr, c.r, c.g, c.b, alpha);
}
inline double Clamp01(double v) { return v < 0 ? 0 : (v > 1 ? 1 : v); }
inline double Smoothstep(double a, double b, double x) {
  double t = Clamp01((x - a) / (b - a));
  return t * t * (3 - 2 * t);
}

// 2-D value noise in [0, 1] with a per-seed lattice, and its fractal sum.
class Noise {
 public:
  explicit Noise(uint64_t seed);
  double At(double x, double y) const;
  double Fbm(double x, double y, int octaves, double gain = 0.5) const;

 private:
  uint8_t perm_[512];
  float values_[256];
};

// A vertical gradient through `stops` (offset, colour) filling the surface.
void FillVertical(cairo_t* cr, int w, int h, std::initializer_list<std::pair<double, Rgb>> stops);
// A radial glow of `color` at (x, y), fading to transparent at `radius`.
void Glow(cairo_t* cr, double x, double y, double radius, const Rgb& color, double alpha);

// Calls `fn(u, v, rgba)` for each pixel of a field 1/`divisor` the size of
// the target (u, v in target pixels), then paints it over the target,
// scaled up with bilinear filtering. rgba is straight (not premultiplied).
void PaintField(cairo_t* cr, int w, int h, int divisor,
                const std::function<void(double u, double v, double* rgba)>& fn);

// A field of stars: `count` stars over the rectangle, brightness by a
// power law, a few with a soft halo; density fades by `fade(y)` (0..1).
void Stars(cairo_t* cr, Rng& rng, double x0, double y0, double w, double h, int count, double scale,
           const std::function<double(double y)>& fade);

// A moon disc of `radius` at (x, y) lit by `phase` (0 new, 0.5 full, 1 new),
// with a halo.
void Moon(cairo_t* cr, double x, double y, double radius, double phase, const Rgb& tint);

// Applies fn to every pixel's straight RGB in place (alpha kept).
void MapPixels(Surface& s, const std::function<Rgb(const Rgb&)>& fn);

}  // namespace orvanti::art
