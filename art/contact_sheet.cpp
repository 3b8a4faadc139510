/*
 * Draws the contact sheets from the generated files on disk, so they show what was really written.
 * WriteContactSheets shares the sheets out among threads, each sheet being one run of
 * TemplateSheet for an active template or of MarksSheet for the other pictures. Both load files
 * through Picture, lay them out with Place and finish in Save. Each sheet has its own surface and
 * error string, while the lock in Label is common to all threads. A picture that fails to load
 * ends its own sheet, which is then not saved.
 */
#include "contact_sheet.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <filesystem>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "generate.h"
#include "image.h"
#include "paint.h"

namespace orvanti::art {
namespace {

namespace fs = std::filesystem;

// A decoded picture as a Cairo surface (premultiplied ARGB32).
class Picture {
 public:
  // `shrink` (1, 2, 4, 8): JPEG files are decoded at that fraction.
  bool Load(const std::string& path, std::string* error, int shrink = 1) {
    Bytes bytes;
    if (!ReadFile(path, &bytes)) {
      *error = "cannot read " + path;
      return false;
    }
    ImageInfo info;
    std::vector<uint32_t> px;
    // The type is taken from the first bytes, not the file name: ff d8 opens a JPEG, and anything
    // else goes to the PNG decoder, where shrink has no effect.
    bool jpeg = bytes.size() > 2 && bytes[0] == 0xff && bytes[1] == 0xd8;
    if (!(jpeg ? DecodeJpeg(bytes, &info, &px, shrink) : DecodePng(bytes, &info, &px))) {
      *error = "cannot decode " + path;
      return false;
    }
    surface_ = std::make_unique<Surface>(info.width, info.height);
    // Cairo wants pending drawing flushed before its pixels are written directly and the surface
    // marked dirty afterwards; without the second step it may go on using stale contents.
    surface_->Flush();
    uint32_t* dst = surface_->pixels();
    const int stride = surface_->stride_pixels();
    for (int y = 0; y < info.height; ++y)
      for (int x = 0; x < info.width; ++x) {
        uint32_t p = px[static_cast<size_t>(y) * info.width + x], a = p >> 24;
        // Multiplies a channel by alpha with rounding, as Cairo's format needs: 200 at alpha 128
        // becomes (25600 + 127) / 255 = 100, and at alpha 255 the channel is unchanged.
        auto ch = [&](int shift) { return ((((p >> shift) & 255) * a + 127) / 255) << shift; };
        dst[y * stride + x] = (a << 24) | ch(16) | ch(8) | ch(0);
      }
    surface_->MarkDirty();
    return true;
  }
  // Only for use after Load has returned true; before that there is no surface to refer to.
  const Surface& surface() const { return *surface_; }

 private:
  std::unique_ptr<Surface> surface_;
};

// Draws `pic` scaled to fit (x, y, w, h), centred; clipped to a circle when
// `circle`.
void Place(cairo_t* cr, const Picture& pic, double x, double y, double w, double h,
           bool circle = false) {
  const Surface& s = pic.surface();
  // The smaller ratio keeps the whole picture inside the box: 512 by 512 in a box of 256 by 216 is
  // drawn 216 wide, with 20 left free on each side.
  double k = std::min(w / s.width(), h / s.height());
  double dw = s.width() * k, dh = s.height() * k;
  cairo_save(cr);
  if (circle) {
    cairo_arc(cr, x + w / 2, y + h / 2, std::min(w, h) / 2, 0, 2 * M_PI);
    cairo_clip(cr);
  }
  cairo_translate(cr, x + (w - dw) / 2, y + (h - dh) / 2);
  cairo_scale(cr, k, k);
  cairo_set_source_surface(cr, s.surface(), 0, 0);
  cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
  cairo_paint(cr);
  cairo_restore(cr);
}

void Label(cairo_t* cr, double x, double y, double size, const std::string& text,
           const Rgb& colour) {
  // Sheets are drawn on several threads; text goes through Cairo's shared
  // font caches one call at a time.
  static std::mutex mu;
  std::lock_guard<std::mutex> lock(mu);
  cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(cr, size);
  SetSource(cr, colour);
  cairo_move_to(cr, x, y);
  cairo_show_text(cr, text.c_str());
}

bool Save(const Surface& s, const std::string& path, std::string* error) {
  if (!WriteFile(path, EncodePng(s, false, 3))) {
    *error = "cannot write " + path;
    return false;
  }
  return true;
}

bool TemplateSheet(const ActiveTemplate& t, const fs::path& pub, const fs::path& out,
                   std::string* error) {
  const int cols = 6, tw = 384, th = 216, gap = 12, margin = 24, head = 56;
  const int slot = 96, slot_rows_h = slot + 48;
  const int W = margin * 2 + cols * tw + (cols - 1) * gap;
  const int rows = (kDays + cols - 1) / cols;
  const int H = head + rows * (th + gap) + slot_rows_h + margin;
  Surface sheet(W, H);
  cairo_t* cr = sheet.cr();
  SetSource(cr, Hex(0x141418));
  cairo_paint(cr);
  Label(cr, margin, 38, 24, "Template " + t.id + ": " + t.name_en + " / " + t.name_es,
        Rgb{1, 1, 1});
  const fs::path dir = pub / "templates" / t.id / "images";
  for (int day = 1; day <= kDays; ++day) {
    Picture p;
    if (!p.Load((dir / "backgrounds" / (std::to_string(day) + ".jpg")).string(), error, 4))
      return false;
    // Day 8 has i = 7, so column 1 and row 1, and lands at x = 24 + 396 = 420 and y = 56 + 228 =
    // 284.
    int i = day - 1, x = margin + (i % cols) * (tw + gap), y = head + (i / cols) * (th + gap);
    Place(cr, p, x, y, tw, th);
    // A sample of the board's white text over the picture, as a check.
    Label(cr, x + 8, y + 20, 14, std::to_string(day), Rgb{1, 1, 1});
  }
  // Each slot gets 2364 / 12 = 197 pixels, and its 96-pixel picture is centred in them, the first
  // one starting at x = 24 + 50.5.
  const double step = static_cast<double>(W - 2 * margin) / 12;
  const int sy = head + rows * (th + gap) + 4;
  for (size_t i = 0; i < t.folders.size(); ++i) {
    Picture p;
    if (!p.Load((dir / "folders" / t.folders[i].img).string(), error)) return false;
    double x = margin + i * step + (step - slot) / 2;
    Place(cr, p, x, sy, slot, slot, true);
    Label(cr, x, sy + slot + 20, 13, t.folders[i].img + " " + t.folders[i].label_en, Hex(0xffe14a));
  }
  return Save(sheet, (out / ("template-" + t.id + ".png")).string(), error);
}

bool MarksSheet(const Catalogue& cat, const fs::path& pub, const fs::path& icons,
                const fs::path& out, std::string* error) {
  const int W = 2400, H = 1500;
  Surface sheet(W, H);
  cairo_t* cr = sheet.cr();
  SetSource(cr, Hex(0x3a3a40));
  cairo_paint(cr);
  auto load = [&](const fs::path& path, Picture* p) { return p->Load(path.string(), error); };

  // The login picture with the logo over it, and the logo on black and on white.
  Picture login, logo;
  if (!login.Load((pub / "img/bg-login.jpg").string(), error, 4) ||
      !load(pub / "img/logo.png", &logo))
    return false;
  Place(cr, login, 24, 24, 640, 640);
  Place(cr, logo, 24 + 320 - 226, 24 + 200, 452, 152);
  SetSource(cr, Rgb{0, 0, 0});
  cairo_rectangle(cr, 700, 24, 500, 180);
  cairo_fill(cr);
  // The 452 by 152 box leaves 24 pixels left and right and 14 above and below in a panel of 500 by
  // 180.
  Place(cr, logo, 700 + 24, 24 + 14, 452, 152);
  SetSource(cr, Rgb{1, 1, 1});
  cairo_rectangle(cr, 700, 220, 500, 180);
  cairo_fill(cr);
  Place(cr, logo, 700 + 24, 220 + 14, 452, 152);
  Place(cr, logo, 700 + 137, 420, 226, 76);  // actual size, on the sheet's grey

  // Flags as circles, shortcut icons, at two sizes each.
  const char* const round[] = {"img/lang/es.png", "img/lang/en.png"};
  for (int i = 0; i < 2; ++i) {
    Picture p;
    if (!load(pub / round[i], &p)) return false;
    Place(cr, p, 1240 + i * 280, 24, 256, 256, true);
    Place(cr, p, 1240 + i * 280, 300, 48, 48, true);
  }
  const char* const plain[] = {"img/accesos/carpeta.png", "img/accesos/nofavicon.png",
                               "img/accesos/file.png"};
  SetSource(cr, Rgb{0.05, 0.05, 0.08});
  cairo_rectangle(cr, 1240, 380, 1136, 300);
  cairo_fill(cr);
  for (int i = 0; i < 3; ++i) {
    Picture p;
    if (!load(pub / plain[i], &p)) return false;
    Place(cr, p, 1260 + i * 300, 400, 256, 216);
    Place(cr, p, 1260 + i * 300, 624, 64, 48);
  }

  // Application icons at the sizes they ship in.
  double x = 24;
  const char* const icon_files[] = {"32x32.png", "128x128.png", "128x128@2x.png"};
  for (const char* f : icon_files) {
    Picture p;
    if (!load(icons / f, &p)) return false;
    const Surface& s = p.surface();
    // The box is the picture's own size, so the scale in Place is 1 and the icon is shown pixel
    // for pixel.
    Place(cr, p, x, 700, s.width(), s.height());
    x += s.width() + 24;
  }
  // The scalable icon, drawn at 256 pixels beside its 256-pixel PNG.
  {
    Bytes svg;
    Surface drawn(256, 256);
    if (!ReadFile((icons / "icon.svg").string(), &svg) || !RenderSvg(svg, &drawn)) {
      *error = "cannot draw " + (icons / "icon.svg").string();
      return false;
    }
    cairo_set_source_surface(cr, drawn.surface(), x, 700);
    cairo_paint(cr);
    x += 256 + 24;
  }
  Picture l192, l512;
  if (!load(pub / "logo192.png", &l192) || !load(pub / "logo512.png", &l512)) return false;
  Place(cr, l192, x, 700, 192, 192);
  x += 216;
  Place(cr, l512, x, 700, 256, 256);

  // Premium previews, both languages.
  double px = 24, py = 1000;
  for (const PremiumTemplate& t : cat.premium) {
    for (const std::string* f : {&t.preview_es, &t.preview_en}) {
      Picture p;
      if (!load(pub / "seed/previews" / *f, &p)) return false;
      // Seven previews fit in a row: the seventh starts at 24 + 6 * 336 = 2040 and ends at 2360,
      // while an eighth would end at 2696 and so opens the next row.
      if (px + 320 > W) {
        px = 24;
        py += 200;
      }
      Place(cr, p, px, py, 320, 180);
      px += 336;
    }
  }
  return Save(sheet, (out / "marks.png").string(), error);
}

}  // namespace

bool WriteContactSheets(const Catalogue& cat, const std::string& public_dir,
                        const std::string& icons_dir, const std::string& out_dir,
                        std::string* error) {
  // One sheet per worker; the first error in sheet order is reported.
  const size_t sheets = cat.active.size() + 1;
  std::vector<std::string> errors(sheets);
  // char rather than bool because threads may write neighbouring entries at the same time: a
  // vector of bool packs them as bits of one word, which would be a data race.
  std::vector<char> ok(sheets, 0);
  std::atomic<size_t> next{0};
  auto worker = [&] {
    // fetch_add gives each index to exactly one thread, and the index after the last template
    // stands for the marks sheet. A failed sheet does not stop the others.
    for (size_t i; (i = next.fetch_add(1)) < sheets;)
      ok[i] = i < cat.active.size() ? TemplateSheet(cat.active[i], public_dir, out_dir, &errors[i])
                                    : MarksSheet(cat, public_dir, icons_dir, out_dir, &errors[i]);
  };
  // hardware_concurrency may return 0, hence the lower bound of 1. The calling thread works too,
  // so only n - 1 threads are started.
  size_t n = std::max<size_t>(1, std::min<size_t>(std::thread::hardware_concurrency(), sheets));
  std::vector<std::thread> threads;
  for (size_t i = 1; i < n; ++i) threads.emplace_back(worker);
  worker();
  for (std::thread& t : threads) t.join();
  // Read only after every join, so the results are complete and the choice of error does not
  // depend on which thread failed first.
  for (size_t i = 0; i < sheets; ++i) {
    if (!ok[i]) {
      *error = errors[i];
      return false;
    }
  }
  return true;
}

}  // namespace orvanti::art
