// The template catalogue: art/catalogue.json, shared with the cloud seeds.
//
// LoadCatalogue parses the file and checks the shape every reader relies on:
// twelve categories with ids 0..11, the seven active templates each with
// twelve slots (ids 0..11, unique, a picture name and both labels), and
// premium templates with a non-zero type, decimal ids disjoint from the
// active ones and a known scene name when one is given. On failure it returns
// false and puts a one-line reason in *error.
#pragma once

#include <string>
#include <vector>

namespace orvanti::art {

struct Slot {
  int id = 0;
  std::string img;  // file name under images/folders/, e.g. "0.png"
  std::string label_es;
  std::string label_en;
};

struct ActiveTemplate {
  std::string id;  // decimal document id, e.g. "12"
  std::string name_es;
  std::string name_en;
  std::string theme;
  std::vector<Slot> folders;  // board order
};

struct PremiumTemplate {
  std::string id;
  int type = 0;
  std::string name_es;
  std::string name_en;
  std::string theme;
  std::string img_es, img_en;          // cloud storage paths
  std::string preview_es, preview_en;  // file names under seed/previews/
  // How the preview is drawn: a scene name ("space", "ocean", "mountains",
  // "forest", "dunes", "aurora", "city"; default "space"), a hue turn in
  // degrees (default 0) and the day of the scene.
  std::string scene = "space";
  double hue = 0;
  int day = 1;  // which day's picture of the scene (1..30)
};

struct Catalogue {
  std::vector<Slot> categories;  // id, label_es, label_en (img unused)
  std::vector<ActiveTemplate> active;
  std::vector<PremiumTemplate> premium;
};

// The scene names a premium template may name, in Theme order.
const std::vector<std::string>& SceneNames();

// The seven template ids whose pictures the interface's file store carries.
const std::vector<std::string>& ActiveTemplateIds();

bool ParseCatalogue(const std::string& json_text, Catalogue* out, std::string* error);
bool LoadCatalogue(const std::string& path, Catalogue* out, std::string* error);

}  // namespace orvanti::art
