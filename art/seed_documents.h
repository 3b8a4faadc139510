// The template seed in the form the cloud backends store: the catalogue
// turned into the `templates` documents and the preview objects, once, for
// every seed (the embedded backend's and the Firebase loader's).
//
// TemplateSeed(catalogue) is a JSON object
//   {"documents": [{"id": "12", "fields": {...}}, ...],
//    "objects":   [{"path": "templates/101/preview_es.jpg", "file": "101_es.jpg"}, ...]}
// with the fields in the document store's REST value form (integers as
// {"integerValue": "<decimal>"}, texts as {"stringValue": ...}). Documents:
// the active templates in catalogue order, type 0, no preview pictures and
// their own twelve slots; then the premium ones with their type, preview
// paths and the twelve categories as slots (picture "<id>.png"). Objects: the
// Spanish then the English preview of each premium template, `file` naming a
// file under seed/previews/. The catalogue is the one ParseCatalogue accepted,
// so every id is a valid document id and every path a valid object path.
#pragma once

#include <nlohmann/json.hpp>

#include "catalogue.h"

namespace orvanti::art {

nlohmann::json TemplateSeed(const Catalogue& catalogue);

}  // namespace orvanti::art
