// Contact sheets: overview pictures of what the generator wrote, for people
// to look at (never shipped).
//
// WriteContactSheets reads the generated files under `public_dir` and
// `icons_dir` and writes into `out_dir` one PNG per active template
// ("template-<id>.png": its day backgrounds and twelve slot pictures
// as thumbnails, the slot pictures cut to circles as the board shows them)
// and "marks.png" (the logo on black and on the login picture, the flags,
// the shortcut icons, the application icons (the scalable one drawn
// at 256 pixels) and the premium previews).
// The sheets are drawn in parallel. Returns false with a reason in *error
// when a file is missing or unreadable.
#pragma once

#include <string>

#include "catalogue.h"

namespace orvanti::art {

bool WriteContactSheets(const Catalogue& catalogue, const std::string& public_dir,
                        const std::string& icons_dir, const std::string& out_dir,
                        std::string* error);

}  // namespace orvanti::art
