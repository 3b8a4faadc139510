// Runs the real generator into a temporary folder once, then reads every
// file back with the image libraries.
#include "generate.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <string_view>

#include <nlohmann/json.hpp>

#include "catalogue.h"
#include "contact_sheet.h"
#include "image.h"
#include "marks.h"
#include "scenes.h"
#include "seed_documents.h"

namespace orvanti::art {
namespace {

namespace fs = std::filesystem;

enum class Format { kPng, kJpeg, kIco, kIcns, kSvg, kJson, kText };

struct Expected {
  std::string path;  // relative to the run's folder: public/... or icons/...
  Format format;
  int width = 0, height = 0;  // 0: square of any size from 128 up
};

const char* const kTemplates[] = {"0", "1", "2", "12", "17", "18", "28"};

// Every picture of the interface's file store, with its format and size.
std::vector<Expected> ExpectedFiles() {
  std::vector<Expected> e = {
      {"public/img/logo.png", Format::kPng, 226, 76},
      {"public/img/bg-login.jpg", Format::kJpeg, 4400, 4400},
      {"public/img/bg-login-1280.jpg", Format::kJpeg, 1280, 1280},
      {"public/img/bg-login-1920.jpg", Format::kJpeg, 1920, 1920},
      {"public/img/bg-login-2560.jpg", Format::kJpeg, 2560, 2560},
      {"public/img/bg-login-3840.jpg", Format::kJpeg, 3840, 3840},
      {"public/img/lang/es.png", Format::kPng, 512, 512},
      {"public/img/lang/en.png", Format::kPng, 512, 512},
      {"public/img/accesos/carpeta.png", Format::kPng, 318, 268},
      {"public/img/accesos/nofavicon.png", Format::kPng, 512, 512},
      {"public/img/accesos/file.png", Format::kPng, 0, 0},
      {"public/favicon.ico", Format::kIco, 0, 0},
      {"public/logo192.png", Format::kPng, 192, 192},
      {"public/logo512.png", Format::kPng, 512, 512},
      {"public/manifest.json", Format::kJson, 0, 0},
      {"public/robots.txt", Format::kText, 0, 0},
      {"public/seed/template-documents.json", Format::kJson, 0, 0},
      {"icons/32x32.png", Format::kPng, 32, 32},
      {"icons/128x128.png", Format::kPng, 128, 128},
      {"icons/128x128@2x.png", Format::kPng, 256, 256},
      {"icons/icon.icns", Format::kIcns, 0, 0},
      {"icons/icon.ico", Format::kIco, 0, 0},
      {"icons/icon.svg", Format::kSvg, 0, 0},
  };
  for (const char* id : kTemplates) {
    std::string dir = std::string("public/templates/") + id + "/images/";
    for (int day = 1; day <= 31; ++day)
      e.push_back({dir + "backgrounds/" + std::to_string(day) + ".jpg", Format::kJpeg, 2560, 1440});
    int first = (std::string(id) == "2" || std::string(id) == "12") ? 1 : 0;
    for (int n = first; n < first + 12; ++n)
      e.push_back({dir + "folders/" + std::to_string(n) + ".png", Format::kPng, 0, 0});
  }
  return e;
}

Catalogue LoadShipped(std::string* text) {
  Bytes b;
  EXPECT_TRUE(ReadFile(ORVANTI_ART_CATALOGUE, &b));
  text->assign(b.begin(), b.end());
  Catalogue c;
  std::string error;
  EXPECT_TRUE(ParseCatalogue(*text, &c, &error)) << error;
  return c;
}

int RunGenerator(const fs::path& dir, const std::string& extra) {
  std::string cmd = std::string("'") + ORVANTI_ART_BIN + "' --quiet --catalogue '" +
                    ORVANTI_ART_CATALOGUE + "' --public '" + (dir / "public").string() +
                    "' --icons '" + (dir / "icons").string() + "' " + extra;
  return std::system(cmd.c_str());
}

uint32_t Le(const Bytes& b, size_t at, int n) {
  uint32_t v = 0;
  for (int i = n - 1; i >= 0; --i) v = (v << 8) | b[at + i];
  return v;
}
uint32_t Be32(const Bytes& b, size_t at) {
  return (uint32_t{b[at]} << 24) | (uint32_t{b[at + 1]} << 16) | (uint32_t{b[at + 2]} << 8) |
         b[at + 3];
}

// Checks an icon file's directory and that each entry is a PNG of the size
// the directory claims. Returns the sizes.
std::set<int> CheckIco(const Bytes& b) {
  std::set<int> sizes;
  EXPECT_GE(b.size(), 6u);
  if (b.size() < 6) return sizes;
  EXPECT_EQ(Le(b, 0, 2), 0u);
  EXPECT_EQ(Le(b, 2, 2), 1u);
  size_t n = Le(b, 4, 2);
  EXPECT_GE(b.size(), 6 + 16 * n);
  for (size_t i = 0; i < n && 6 + 16 * (i + 1) <= b.size(); ++i) {
    size_t d = 6 + 16 * i;
    int w = b[d] == 0 ? 256 : b[d], h = b[d + 1] == 0 ? 256 : b[d + 1];
    size_t len = Le(b, d + 8, 4), off = Le(b, d + 12, 4);
    EXPECT_LE(off + len, b.size());
    if (off + len > b.size()) continue;
    ImageInfo info;
    EXPECT_TRUE(DecodePng(Bytes(b.begin() + off, b.begin() + off + len), &info, nullptr));
    EXPECT_EQ(info.width, w);
    EXPECT_EQ(info.height, h);
    sizes.insert(w);
  }
  return sizes;
}

std::set<int> CheckIcns(const Bytes& b) {
  std::set<int> sizes;
  EXPECT_GE(b.size(), 8u);
  if (b.size() < 8) return sizes;
  EXPECT_EQ(std::string(b.begin(), b.begin() + 4), "icns");
  EXPECT_EQ(Be32(b, 4), b.size());
  const std::map<std::string, int> types = {{"icp4", 16},  {"icp5", 32},  {"icp6", 64},
                                            {"ic07", 128}, {"ic08", 256}, {"ic09", 512},
                                            {"ic10", 1024}};
  for (size_t at = 8; at + 8 <= b.size();) {
    std::string type(b.begin() + at, b.begin() + at + 4);
    size_t len = Be32(b, at + 4);
    EXPECT_GE(len, 8u);
    EXPECT_LE(at + len, b.size());
    if (len < 8 || at + len > b.size()) break;
    EXPECT_TRUE(types.count(type)) << type;
    ImageInfo info;
    EXPECT_TRUE(DecodePng(Bytes(b.begin() + at + 8, b.begin() + at + len), &info, nullptr)) << type;
    if (types.count(type)) {
      EXPECT_EQ(info.width, types.at(type));
      EXPECT_EQ(info.height, types.at(type));
      sizes.insert(info.width);
    }
    at += len;
  }
  return sizes;
}

class GenerateTest : public ::testing::Test {
 protected:
  // The full run is made once: by the test runner's fixture (its folder in
  // ORVANTI_ART_RUN_DIR) or, without one, here.
  static void SetUpTestSuite() {
    char tmpl[] = "/tmp/orvanti-art-test-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = new fs::path(tmpl);
    const char* shared = std::getenv("ORVANTI_ART_RUN_DIR");
    if (shared && *shared) {
      run_ = new fs::path(shared);
    } else {
      run_ = new fs::path(*dir_ / "a");
      ASSERT_EQ(RunGenerator(*run_, ""), 0);
    }
  }
  static void TearDownTestSuite() {
    std::error_code ec;
    if (dir_) fs::remove_all(*dir_, ec);
    delete dir_;
    delete run_;
    dir_ = run_ = nullptr;
  }
  static const fs::path& Run() { return *run_; }
  static fs::path* dir_;  // this process's scratch folder
  static fs::path* run_;  // the full run's folder
};
fs::path* GenerateTest::dir_ = nullptr;
fs::path* GenerateTest::run_ = nullptr;

TEST_F(GenerateTest, EveryFileHasItsFormatAndSize) {
  for (const Expected& e : ExpectedFiles()) {
    SCOPED_TRACE(e.path);
    Bytes b;
    ASSERT_TRUE(ReadFile((Run() / e.path).string(), &b));
    ASSERT_FALSE(b.empty());
    ImageInfo info;
    switch (e.format) {
      case Format::kPng:
      case Format::kJpeg: {
        bool ok =
            e.format == Format::kPng ? DecodePng(b, &info, nullptr) : DecodeJpeg(b, &info, nullptr);
        ASSERT_TRUE(ok);
        if (e.width) {
          EXPECT_EQ(info.width, e.width);
          EXPECT_EQ(info.height, e.height);
        } else {
          EXPECT_EQ(info.width, info.height);
          EXPECT_GE(info.width, 128);
        }
        break;
      }
      case Format::kIco:
        EXPECT_TRUE(CheckIco(b).count(32));
        EXPECT_TRUE(CheckIco(b).count(16));
        break;
      case Format::kIcns:
        EXPECT_EQ(CheckIcns(b), std::set<int>({16, 32, 64, 128, 256, 512, 1024}));
        break;
      case Format::kSvg: {
        // Drawn at 256 pixels it is the 256-pixel icon: same shape (clear
        // corners), same colours (a small mean difference, from edge
        // anti-aliasing).
        Surface drawn(256, 256);
        ASSERT_TRUE(RenderSvg(b, &drawn));
        drawn.Flush();
        Bytes png;
        std::vector<uint32_t> want;
        ASSERT_TRUE(ReadFile((Run() / "icons/128x128@2x.png").string(), &png));
        ASSERT_TRUE(DecodePng(png, &info, &want));
        ASSERT_EQ(info.width, 256);
        // The surface holds premultiplied colour; the file does not.
        auto pre = [](uint32_t v, int shift) { return ((v >> shift) & 255) * (v >> 24) / 255.0; };
        double diff = 0;
        for (int y = 0; y < 256; ++y)
          for (int x = 0; x < 256; ++x) {
            uint32_t p = drawn.pixels()[y * drawn.stride_pixels() + x], q = want[y * 256 + x];
            if ((x == 0 || x == 255) && (y == 0 || y == 255)) {
              EXPECT_EQ(p >> 24, 0u) << "corner " << x << "," << y;
            }
            diff += std::abs(static_cast<double>(p >> 24) - (q >> 24));
            for (int shift : {16, 8, 0}) diff += std::abs(((p >> shift) & 255) - pre(q, shift));
          }
        EXPECT_LT(diff / (256 * 256 * 4), 2.0);
        break;
      }
      case Format::kJson:
        EXPECT_FALSE(nlohmann::json::parse(b.begin(), b.end(), nullptr, false).is_discarded());
        break;
      case Format::kText:
        EXPECT_NE(std::string(b.begin(), b.end()).find("User-agent: *"), std::string::npos);
        break;
    }
  }
}

// Pictures shown over other pictures or cut to circles need their alpha; the
// logo's corners must be transparent so it sits on any background.
TEST_F(GenerateTest, TransparencyWhereThePictureHasNoBackground) {
  for (const char* p : {"public/img/logo.png", "public/img/accesos/carpeta.png",
                        "public/img/accesos/nofavicon.png", "icons/32x32.png"}) {
    SCOPED_TRACE(p);
    Bytes b;
    ASSERT_TRUE(ReadFile((Run() / p).string(), &b));
    ImageInfo info;
    std::vector<uint32_t> px;
    ASSERT_TRUE(DecodePng(b, &info, &px));
    EXPECT_TRUE(info.alpha);
    EXPECT_EQ(px[0] >> 24, 0u);
    EXPECT_EQ(px.back() >> 24, 0u);
    // ... and something is drawn.
    size_t opaque = 0;
    for (uint32_t v : px) opaque += (v >> 24) > 128;
    EXPECT_GT(opaque, px.size() / 20);
  }
}

TEST_F(GenerateTest, SlotPictureNamesMatchTheCatalogue) {
  std::string text;
  Catalogue c = LoadShipped(&text);
  for (const ActiveTemplate& t : c.active) {
    std::set<std::string> want, have;
    for (const Slot& s : t.folders) want.insert(s.img);
    for (const auto& f :
         fs::directory_iterator(Run() / "public/templates" / t.id / "images/folders"))
      have.insert(f.path().filename().string());
    EXPECT_EQ(have, want) << "template " << t.id;
  }
  // No picture folders for templates the catalogue does not list.
  std::set<std::string> dirs;
  for (const auto& f : fs::directory_iterator(Run() / "public/templates"))
    dirs.insert(f.path().filename().string());
  EXPECT_EQ(dirs, std::set<std::string>(std::begin(kTemplates), std::end(kTemplates)));
}

// A slot's picture shows the slot's category whatever its file is called:
// in templates 2 and 12 "1.png" belongs to slot 0. Each file must be the
// picture of its slot id, and differ from its neighbours.
TEST_F(GenerateTest, SlotPicturesShowTheirSlotsCategory) {
  std::string text;
  Catalogue c = LoadShipped(&text);
  for (const ActiveTemplate& t : c.active) {
    Bytes previous;
    for (const Slot& s : t.folders) {
      SCOPED_TRACE("template " + t.id + " slot " + std::to_string(s.id));
      Surface want(kSlotPictureSize, kSlotPictureSize);
      ASSERT_TRUE(PaintSlotPicture(want, ThemeOf(t.id), s.id));
      Bytes file;
      ASSERT_TRUE(
          ReadFile((Run() / "public/templates" / t.id / "images/folders" / s.img).string(), &file));
      EXPECT_TRUE(file == EncodePng(want, true));
      EXPECT_FALSE(file == previous);
      previous = file;
    }
  }
}

TEST_F(GenerateTest, SeedCarriesTheCatalogueAndEveryPreview) {
  std::string text;
  Catalogue c = LoadShipped(&text);
  Bytes documents;
  ASSERT_TRUE(ReadFile((Run() / "public/seed/template-documents.json").string(), &documents));
  EXPECT_EQ(nlohmann::json::parse(documents.begin(), documents.end()), TemplateSeed(c));
  std::set<std::string> want, have;
  for (const PremiumTemplate& p : c.premium) {
    for (const std::string& f : {p.preview_es, p.preview_en}) {
      want.insert(f);
      Bytes b;
      ASSERT_TRUE(ReadFile((Run() / "public/seed/previews" / f).string(), &b)) << f;
      ImageInfo info;
      ASSERT_TRUE(DecodeJpeg(b, &info, nullptr)) << f;
      EXPECT_EQ(info.width, kPreviewWidth);
      EXPECT_EQ(info.height, kPreviewHeight);
    }
  }
  for (const auto& f : fs::directory_iterator(Run() / "public/seed/previews"))
    have.insert(f.path().filename().string());
  EXPECT_EQ(have, want);
}

// The contact sheets read what the run wrote: one per template and one of
// the marks; a missing picture is an error that names it.
TEST_F(GenerateTest, ContactSheetsOfTheRun) {
  std::string text, error;
  Catalogue c = LoadShipped(&text);
  const fs::path out = *dir_ / "sheets";
  ASSERT_TRUE(WriteContactSheets(c, (Run() / "public").string(), (Run() / "icons").string(),
                                 out.string(), &error))
      << error;
  std::set<std::string> names;
  for (const auto& f : fs::directory_iterator(out)) {
    names.insert(f.path().filename().string());
    Bytes b;
    ASSERT_TRUE(ReadFile(f.path().string(), &b));
    ImageInfo info;
    EXPECT_TRUE(DecodePng(b, &info, nullptr)) << f.path();
  }
  std::set<std::string> want = {"marks.png"};
  for (const char* id : kTemplates) want.insert(std::string("template-") + id + ".png");
  EXPECT_EQ(names, want);

  // Without the icons folder the marks sheet cannot be made.
  EXPECT_FALSE(WriteContactSheets(c, (Run() / "public").string(), (*dir_ / "no-icons").string(),
                                  (*dir_ / "sheets2").string(), &error));
  EXPECT_NE(error.find("32x32.png"), std::string::npos) << error;
}

// 31 distinct pictures per template, one for every day of the month, all
// dark enough behind the board's white labels: the mean luma of the left
// band where the labels sit and of the whole picture stays low.
TEST_F(GenerateTest, BackgroundsAreDistinctAndCalm) {
  std::set<size_t> seen;  // hashes of the files' bytes
  for (const char* id : kTemplates) {
    for (int day = 1; day <= 31; ++day) {
      std::string p = std::string("public/templates/") + id + "/images/backgrounds/" +
                      std::to_string(day) + ".jpg";
      SCOPED_TRACE(p);
      Bytes b;
      ASSERT_TRUE(ReadFile((Run() / p).string(), &b));
      size_t h = std::hash<std::string_view>()(
          std::string_view(reinterpret_cast<const char*>(b.data()), b.size()));
      EXPECT_TRUE(seen.insert(h).second) << "same bytes as another background";
      ImageInfo info;
      std::vector<uint32_t> px;
      ASSERT_TRUE(DecodeJpeg(b, &info, &px));
      double left = 0, all = 0;
      size_t nleft = 0;
      for (int y = 0; y < info.height; y += 4)
        for (int x = 0; x < info.width; x += 4) {
          uint32_t v = px[static_cast<size_t>(y) * info.width + x];
          double l =
              (0.2126 * ((v >> 16) & 255) + 0.7152 * ((v >> 8) & 255) + 0.0722 * (v & 255)) / 255;
          all += l;
          if (x < info.width * 3 / 10) {
            left += l;
            ++nleft;
          }
        }
      all /= (info.width / 4) * (info.height / 4);
      left /= nleft;
      EXPECT_LT(left, 0.3);
      EXPECT_LT(all, 0.3);
      EXPECT_GT(all, 0.01) << "a picture, not a black frame";
    }
  }
}

// A second run with a different number of threads writes the same bytes, for
// at least one output of every kind.
TEST_F(GenerateTest, SameBytesOnEveryRun) {
  const fs::path b = *dir_ / "b";
  const std::vector<std::string> only = {"templates/0/images/backgrounds/7.jpg",
                                         "templates/28/images/backgrounds/30.jpg",
                                         "templates/12/images/backgrounds/31.jpg",
                                         "templates/18/images/backgrounds/1.jpg",
                                         "templates/2/images/folders/",
                                         "img/",
                                         "favicon.ico",
                                         "logo192.png",
                                         "manifest.json",
                                         "seed/",
                                         "icon.icns",
                                         "icon.ico",
                                         "128x128@2x.png",
                                         "icon.svg"};
  std::string extra = "--jobs 1";
  for (const std::string& o : only) extra += " --only '" + o + "'";
  ASSERT_EQ(RunGenerator(b, extra), 0);
  size_t compared = 0;
  for (const auto& f : fs::recursive_directory_iterator(b)) {
    if (!f.is_regular_file()) continue;
    fs::path rel = fs::relative(f.path(), b);
    Bytes x, y;
    ASSERT_TRUE(ReadFile(f.path().string(), &x));
    ASSERT_TRUE(ReadFile((Run() / rel).string(), &y)) << rel;
    EXPECT_TRUE(x == y) << rel << " differs between runs";
    ++compared;
  }
  std::string text;
  const size_t previews = 2 * LoadShipped(&text).premium.size();
  // 4 backgrounds, 12 slot pictures, 11 under img/ (the login picture and
  // its 4 sized copies among them), favicon, logo, manifest, the seed
  // documents and the previews, 4 packaging icons.
  EXPECT_EQ(compared, 4 + 12 + 11 + 3 + 1 + previews + 4);
}

// Usage errors exit with 2, a catalogue that cannot be used with 1, and
// neither writes anything.
TEST(CommandLineTest, RefusesBadArgumentsAndCatalogues) {
  char tmpl[] = "/tmp/orvanti-art-cli-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const fs::path dir(tmpl);
  ASSERT_TRUE(WriteFile((dir / "broken.json").string(), Bytes{'{', '"'}));
  const std::string out =
      " --public '" + (dir / "public").string() + "' --icons '" + (dir / "icons").string() + "'";
  struct Case {
    std::string args;
    int status;
  };
  const Case cases[] = {
      {"--jobs 0", 2},
      {"--jobs many", 2},
      {"--frobnicate", 2},
      {"--only", 2},
      {"--catalogue '" + (dir / "missing.json").string() + "'", 1},
      {"--catalogue '" + (dir / "broken.json").string() + "'", 1},
  };
  for (const Case& k : cases) {
    std::string cmd = std::string("'") + ORVANTI_ART_BIN + "' " + k.args + out + " 2>/dev/null";
    int rc = std::system(cmd.c_str());
    ASSERT_TRUE(WIFEXITED(rc)) << k.args;
    EXPECT_EQ(WEXITSTATUS(rc), k.status) << k.args;
  }
  EXPECT_FALSE(fs::exists(dir / "public"));
  EXPECT_FALSE(fs::exists(dir / "icons"));
  std::error_code ec;
  fs::remove_all(dir, ec);
}

// The runner on a small plan of its own: unchanged files are not rewritten,
// stale generated files go, a failed producer is reported by path.
TEST(RunPlanTest, RewritesOnlyWhatChangedAndReportsFailures) {
  char tmpl[] = "/tmp/orvanti-art-plan-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const fs::path dir(tmpl);
  RunOptions opt;
  opt.public_dir = (dir / "public").string();
  opt.icons_dir = (dir / "icons").string();
  opt.threads = 2;
  std::string body = "one";
  std::vector<Output> plan = {
      {Root::kPublic, "templates/9/images/folders/0.png", 1,
       [&] { return Bytes(body.begin(), body.end()); }},
      {Root::kIcons, "x.ico", 1,
       [] {
         return Bytes{1, 2, 3};
       }},
  };
  std::string error;
  ASSERT_TRUE(RunPlan(plan, opt, &error)) << error;
  const fs::path slot = dir / "public/templates/9/images/folders/0.png";
  const fs::path stale = dir / "public/templates/9/images/folders/1.png";
  const fs::path other = dir / "public/img/keep.png";
  ASSERT_TRUE(WriteFile(stale.string(), Bytes{9}));
  ASSERT_TRUE(WriteFile(other.string(), Bytes{9}));
  // Back-date the slot picture; an unchanged run must leave it alone.
  struct timespec old[2] = {{1000000, 0}, {1000000, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, slot.c_str(), old, 0), 0);
  ASSERT_TRUE(RunPlan(plan, opt, &error)) << error;
  struct stat st;
  ASSERT_EQ(stat(slot.c_str(), &st), 0);
  EXPECT_EQ(st.st_mtim.tv_sec, 1000000);
  EXPECT_FALSE(fs::exists(stale));
  EXPECT_TRUE(fs::exists(other));  // outside the folders the generator owns
  Bytes got;
  ASSERT_TRUE(ReadFile((dir / "icons/x.ico").string(), &got));
  EXPECT_EQ(got, (Bytes{1, 2, 3}));

  body = "two";
  ASSERT_TRUE(RunPlan(plan, opt, &error)) << error;
  ASSERT_TRUE(ReadFile(slot.string(), &got));
  EXPECT_EQ(std::string(got.begin(), got.end()), "two");

  // A folder that cannot be made is reported, not passed over.
  RunOptions blocked = opt;
  blocked.icons_dir = (dir / "public/templates/9/images/folders/0.png/icons").string();
  EXPECT_FALSE(RunPlan(plan, blocked, &error));
  EXPECT_NE(error.find("could not write"), std::string::npos) << error;

  plan.push_back({Root::kPublic, "img/broken.png", 1, [] { return Bytes{}; }});
  EXPECT_FALSE(RunPlan(plan, opt, &error));
  EXPECT_NE(error.find("img/broken.png"), std::string::npos) << error;
  std::error_code ec;
  fs::remove_all(dir, ec);
}

}  // namespace
}  // namespace orvanti::art
