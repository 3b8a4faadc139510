// The template seed: the generated template documents (SeedSource,
// backend.h; the artwork generator makes them of the catalogue) stored as the
// `templates` documents with the fields they give, and their preview objects,
// once per database (meta.templates_seeded). Layered on rows and objects.
//
// A missing or malformed documents text (an id that is no document id, fields
// not in the stored value form, a path that is no object path included) seeds
// nothing and is reported; the next start tries again. A missing preview
// skips that object and is reported too. Everything else is one transaction,
// committed through the one write path: all of it is stored or none.
#ifndef ORVANTI_CLOUD_SEED_H_
#define ORVANTI_CLOUD_SEED_H_

#include <cstdint>
#include <functional>

#include "cloud/options.h"
#include "cloud/database.h"
#include "cloud/live.h"

namespace orvanti::cloud {

// Seeds the templates unless they were seeded (or no source is given).
// Answers what went wrong: failed-precondition for missing or malformed
// documents (nothing stored), not-found naming the previews that were missing
// (everything else stored), or the database's error (nothing stored).
Status Seed(Database& db, LiveQueries& live, const SeedSource& seed, const std::function<int64_t()>& now)
    REQUIRES(db.mu);

}  // namespace orvanti::cloud

#endif  // ORVANTI_CLOUD_SEED_H_
