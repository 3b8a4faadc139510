// The template seed: the generated template documents (SeedSource,
// backend.h; the artwork generator makes them of the catalogue) stored as the
// `templates` documents with the fields they give, and their preview objects,
// once per database (meta.templates_seeded). Layered on rows and objects.
//
// A missing or malformed documents text (an id that is no document id, fields
// not in the stored value form, a path that is no object path included) seeds
// nothing and writes one line to stderr; the next start tries again. A
// missing preview skips that object. Everything else is one transaction: all
// of it is stored or none.
#ifndef ORVANTI_CLOUD_SEED_H_
#define ORVANTI_CLOUD_SEED_H_

#include <cstdint>
#include <functional>

#include "cloud/options.h"
#include "cloud/database.h"

namespace orvanti::cloud {

// Seeds the templates unless they were seeded. May throw for a stored row
// it cannot read; the transaction is then rolled back.
void Seed(Database& db, const SeedSource& seed, const std::function<int64_t()>& now) REQUIRES(db.mu);

}  // namespace orvanti::cloud

#endif  // ORVANTI_CLOUD_SEED_H_
