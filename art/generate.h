// The generator's plan and its runner.
//
// PlanOutputs turns the catalogue into the list of every file the generator
// writes: where it goes (the interface's public folder or the packaging
// icons folder), its path there, and a function that produces its bytes.
// Every producer depends only on the catalogue, so the same catalogue gives
// the same bytes whatever the thread, the order or the machine's core count.
//
// RunPlan produces the outputs on `threads` workers (at least 1) and writes
// each one through a temporary file and a rename. A file whose bytes are
// already on disk is left untouched, so an unchanged picture keeps its time
// stamp. Under the folders the generator alone fills (templates/ and seed/
// of the public folder) files that are not in the plan are removed, so a
// picture dropped from the catalogue does not linger. Returns false with a
// one-line reason in *error when a producer fails or a file cannot be
// written; files already written stay.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "catalogue.h"
#include "image.h"

namespace orvanti::art {

enum class Root { kPublic, kIcons };

struct Output {
  Root root = Root::kPublic;
  std::string path;             // relative to its root, "/"-separated
  double cost = 1;              // rough relative work, for scheduling
  std::function<Bytes()> make;  // empty result means failure
};

// Pixel sizes of the pictures the interface shows.
constexpr int kBackgroundWidth = 2560, kBackgroundHeight = 1440;
constexpr int kSlotPictureSize = 256;
constexpr int kLoginSize = 4400;
// Sized copies of the login picture, "img/bg-login-<size>.jpg", for windows
// whose longer side (in device pixels) is at most that size; the page picks
// the smallest that covers its window (ui/src/pages/auth/loginBackground.ts).
constexpr int kLoginVariants[] = {1280, 1920, 2560, 3840};
constexpr int kPreviewWidth = 640, kPreviewHeight = 360;
// One background per day of the month, 31 so that no day of any month is
// without its picture.
constexpr int kDays = 31;

// Every file the catalogue asks for, the seed's template documents among them.
std::vector<Output> PlanOutputs(const Catalogue& catalogue);

struct RunOptions {
  std::string public_dir;
  std::string icons_dir;
  int threads = 1;
  // When non-empty, only outputs whose path starts with one of these are
  // produced, and nothing is removed.
  std::vector<std::string> only;
};
bool RunPlan(const std::vector<Output>& plan, const RunOptions& options, std::string* error);

// std::thread::hardware_concurrency, at least 1.
int DefaultThreads();

}  // namespace orvanti::art
