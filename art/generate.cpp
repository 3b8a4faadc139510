#include "generate.h"

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

#include "marks.h"
#include "paint.h"
#include "scenes.h"
#include "seed_documents.h"

namespace orvanti::art {
namespace {

namespace fs = std::filesystem;

// JPEG qualities, chosen by looking at the pictures: the backgrounds are
// dark, smooth gradients with fine stars, where 84 keeps the stars crisp and
// shows no blocks in the gradients; the login picture is mostly black and
// large; the previews are shown a tenth of the strip wide.
constexpr int kBackgroundQuality = 84;
constexpr int kLoginQuality = 80;
constexpr int kPreviewQuality = 86;
// The login picture's sized copies: at 80 their single-pixel stars ring;
// from 95 up a 1:1 crop matches the full picture scaled in the page (RMSE
// 0.6%, under the JPEG's own noise), compared on screen shots of the page.
constexpr int kLoginCopyQuality = 95;

// A picture painted at its first use and shared by the outputs made from
// it, one at a time.
class SharedPicture {
 public:
  SharedPicture(int w, int h, std::function<void(Surface&)> paint) : w_(w), h_(h), paint_(std::move(paint)) {}
  Bytes Use(const std::function<Bytes(const Surface&)>& use) {
    std::lock_guard<std::mutex> lock(mu_);
    if (!surface_) {
      surface_ = std::make_unique<Surface>(w_, h_);
      paint_(*surface_);
      surface_->Flush();
    }
    return use(*surface_);
  }

 private:
  int w_, h_;
  std::function<void(Surface&)> paint_;
  std::mutex mu_;
  std::unique_ptr<Surface> surface_;
};

Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }

Bytes Png(int w, int h, bool alpha, const std::function<void(Surface&)>& paint) {
  Surface s(w, h);
  paint(s);
  return EncodePng(s, alpha);
}

Bytes SlotPicture(Theme theme, int category) {
  Surface s(kSlotPictureSize, kSlotPictureSize);
  if (!PaintSlotPicture(s, theme, category)) return {};
  return EncodePng(s, true);
}

Bytes AppIconPng(int size) {
  return Png(size, size, true, [](Surface& s) { PaintAppIcon(s); });
}

std::vector<SizedPng> AppIconSet(std::initializer_list<int> sizes) {
  std::vector<SizedPng> out;
  for (int n : sizes) out.push_back({n, AppIconPng(n)});
  return out;
}

Theme SceneTheme(const std::string& name) {
  const auto& names = SceneNames();
  for (size_t i = 0; i < names.size(); ++i)
    if (names[i] == name) return static_cast<Theme>(i);
  return Theme::kSpace;
}

const char kManifest[] = R"({
  "short_name": "Orvanti",
  "name": "Orvanti",
  "icons": [
    {
      "src": "favicon.ico",
      "sizes": "64x64 48x48 32x32 24x24 16x16",
      "type": "image/x-icon"
    },
    {
      "src": "logo192.png",
      "type": "image/png",
      "sizes": "192x192"
    },
    {
      "src": "logo512.png",
      "type": "image/png",
      "sizes": "512x512"
    }
  ],
  "start_url": ".",
  "display": "standalone",
  "theme_color": "#000000",
  "background_color": "#000000"
}
)";

const char kRobots[] = "# https://www.robotstxt.org/robotstxt.html\nUser-agent: *\nDisallow:\n";

bool Wanted(const Output& o, const RunOptions& opt) {
  if (opt.only.empty()) return true;
  for (const std::string& p : opt.only)
    if (o.path.compare(0, p.size(), p) == 0) return true;
  return false;
}

std::string Target(const Output& o, const RunOptions& opt) {
  return (fs::path(o.root == Root::kPublic ? opt.public_dir : opt.icons_dir) / o.path).string();
}

// Removes files under `dir` that are not in `keep` (absolute, normalised).
void RemoveStale(const fs::path& dir, const std::set<std::string>& keep) {
  std::error_code ec;
  if (!fs::is_directory(dir, ec)) return;
  std::vector<fs::path> stale;
  for (auto it = fs::recursive_directory_iterator(dir, ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    if (it->is_regular_file(ec) &&
        !keep.count(fs::absolute(it->path()).lexically_normal().string()))
      stale.push_back(it->path());
  }
  for (const fs::path& p : stale) fs::remove(p, ec);
}

}  // namespace

int DefaultThreads() {
  unsigned n = std::thread::hardware_concurrency();
  return n == 0 ? 1 : static_cast<int>(n);
}

std::vector<Output> PlanOutputs(const Catalogue& cat) {
  std::vector<Output> plan;
  auto add = [&](Root root, std::string path, double cost, std::function<Bytes()> make) {
    plan.push_back({root, std::move(path), cost, std::move(make)});
  };

  // Template pictures.
  for (const ActiveTemplate& t : cat.active) {
    const Theme theme = ThemeOf(t.id);
    const uint64_t seed = HashString("template:" + t.id);
    const std::string dir = "templates/" + t.id + "/images/";
    for (int day = 1; day <= kDays; ++day)
      add(Root::kPublic, dir + "backgrounds/" + std::to_string(day) + ".jpg", 40,
          [theme, seed, day] {
            Surface s(kBackgroundWidth, kBackgroundHeight);
            PaintBackground(s, theme, seed, day);
            return EncodeJpeg(s, kBackgroundQuality);
          });
    for (const Slot& slot : t.folders) {
      int category = slot.id;
      add(Root::kPublic, dir + "folders/" + slot.img, 1,
          [theme, category] { return SlotPicture(theme, category); });
    }
  }

  // Pictures under /img.
  add(Root::kPublic, "img/logo.png", 1, [] { return Png(226, 76, true, PaintLogo); });
  // The login picture is painted once; its sized copies are scaled from it.
  auto login = std::make_shared<SharedPicture>(kLoginSize, kLoginSize, PaintLoginBackground);
  add(Root::kPublic, "img/bg-login.jpg", 160, [login] {
    return login->Use([](const Surface& s) { return EncodeJpeg(s, kLoginQuality); });
  });
  for (int size : kLoginVariants)
    add(Root::kPublic, "img/bg-login-" + std::to_string(size) + ".jpg", 20, [login, size] {
      Surface small(size, size);
      login->Use([&](const Surface& s) {
        DrawScaled(s, &small);
        return Bytes{};
      });
      return EncodeJpeg(small, kLoginCopyQuality);
    });
  add(Root::kPublic, "img/lang/es.png", 1, [] { return Png(512, 512, false, PaintFlagSpain); });
  add(Root::kPublic, "img/lang/en.png", 1,
      [] { return Png(512, 512, false, PaintFlagUnitedStates); });
  add(Root::kPublic, "img/accesos/carpeta.png", 1,
      [] { return Png(318, 268, true, PaintFolderOutline); });
  add(Root::kPublic, "img/accesos/nofavicon.png", 1,
      [] { return Png(512, 512, true, PaintGlobe); });
  add(Root::kPublic, "img/accesos/file.png", 1, [] { return Png(512, 512, true, PaintFileIcon); });

  // The web app's own icons and files.
  add(Root::kPublic, "favicon.ico", 1, [] { return MakeIco(AppIconSet({16, 24, 32, 48, 64})); });
  add(Root::kPublic, "logo192.png", 1, [] { return AppIconPng(192); });
  add(Root::kPublic, "logo512.png", 2, [] { return AppIconPng(512); });
  add(Root::kPublic, "manifest.json", 0, [] { return Text(kManifest); });
  add(Root::kPublic, "robots.txt", 0, [] { return Text(kRobots); });

  // The cloud seed: the documents and objects made of the catalogue (what
  // every seed stores) and the premium previews.
  const std::string seed_documents = TemplateSeed(cat).dump() + "\n";
  add(Root::kPublic, "seed/template-documents.json", 0,
      [seed_documents] { return Text(seed_documents); });
  for (const PremiumTemplate& p : cat.premium) {
    const Theme theme = SceneTheme(p.scene);
    const uint64_t seed = HashString("premium:" + p.id);
    const double hue = p.hue;
    const int day = p.day;
    struct Lang {
      std::string file, name, badge;
    };
    for (const Lang& l : {Lang{p.preview_es, p.name_es, "Próximamente"},
                          Lang{p.preview_en, p.name_en, "Coming soon"}})
      add(Root::kPublic, "seed/previews/" + l.file, 4, [theme, seed, hue, day, l] {
        Surface s(kPreviewWidth, kPreviewHeight);
        PaintPreview(s, theme, hue, seed, day, l.name, l.badge);
        return EncodeJpeg(s, kPreviewQuality);
      });
  }

  // Packaging icons.
  add(Root::kIcons, "32x32.png", 1, [] { return AppIconPng(32); });
  add(Root::kIcons, "128x128.png", 1, [] { return AppIconPng(128); });
  add(Root::kIcons, "128x128@2x.png", 1, [] { return AppIconPng(256); });
  // The scalable one, for the desktop's icon theme: the same drawing as paths.
  add(Root::kIcons, "icon.svg", 1, [] {
    return DrawSvg(256, 256, [](cairo_t* cr) { PaintAppIcon(cr, 256); });
  });
  add(Root::kIcons, "icon.icns", 6, [] {
    return MakeIcns(AppIconSet({16, 32, 64, 128, 256, 512, 1024}));
  });
  add(Root::kIcons, "icon.ico", 2, [] {
    return MakeIco(AppIconSet({16, 24, 32, 48, 64, 128, 256}));
  });
  return plan;
}

bool RunPlan(const std::vector<Output>& plan, const RunOptions& opt, std::string* error) {
  std::vector<const Output*> work;
  for (const Output& o : plan)
    if (Wanted(o, opt)) work.push_back(&o);
  // Longest first, so the big pictures do not end up alone at the end.
  std::stable_sort(work.begin(), work.end(),
                   [](const Output* a, const Output* b) { return a->cost > b->cost; });

  std::atomic<size_t> next{0};
  std::mutex mu;
  std::string first_error;
  auto worker = [&] {
    for (size_t i; (i = next.fetch_add(1)) < work.size();) {
      const Output& o = *work[i];
      Bytes bytes = o.make();
      std::string target = Target(o, opt), why;
      if (bytes.empty()) {
        why = "could not draw " + o.path;
      } else {
        Bytes old;
        if (!(ReadFile(target, &old) && old == bytes) && !WriteFile(target, bytes))
          why = "could not write " + target;
      }
      if (!why.empty()) {
        std::lock_guard<std::mutex> lock(mu);
        if (first_error.empty()) first_error = why;
      }
    }
  };
  int n = std::max(1, std::min<int>(opt.threads, static_cast<int>(work.size())));
  std::vector<std::thread> threads;
  for (int i = 1; i < n; ++i) threads.emplace_back(worker);
  worker();
  for (std::thread& t : threads) t.join();
  if (!first_error.empty()) {
    *error = first_error;
    return false;
  }

  if (opt.only.empty()) {
    std::set<std::string> keep;
    for (const Output& o : plan)
      keep.insert(fs::absolute(Target(o, opt)).lexically_normal().string());
    RemoveStale(fs::path(opt.public_dir) / "templates", keep);
    RemoveStale(fs::path(opt.public_dir) / "seed", keep);
  }
  return true;
}

}  // namespace orvanti::art
