// Document rows: ids, the owner column, loading and storing a document, and
// the snapshot body of one document. Layered on database.h; knows nothing of
// access rules or subscriptions.
//
// A stored `fields` text is pasted into events as it is, so every read checks
// it is a JSON object first: a row that is not (written by something else, or
// damaged) makes the read throw std::runtime_error (DamagedRow), which the
// request or the subscription turns into `internal`.
#ifndef ORVANTI_CLOUD_ROWS_H_
#define ORVANTI_CLOUD_ROWS_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

#include "cloud/database.h"
#include "cloud/value.h"

namespace orvanti::cloud {

inline constexpr size_t kMaxIdBytes = 1500;

// JSON text in one line; invalid UTF-8 replaced, never throws for it.
std::string Dump(const Json& j);

// Collection and document ids: non-empty, at most 1500 bytes of UTF-8, no
// slash, not "." or "..", not of the reserved form __x__. Empty when `s` is
// a valid id, else why not, starting with `what`.
std::string CheckId(const std::string& s, const char* what);

// links, folders and archivos: the documents an account owns by id_user.
bool IsShortcutCollection(const std::string& c);

// The text of the top-level `id_user` string field (the owner column).
std::optional<std::string> OwnerOf(const Json& fields);

// SQL expression: 1 when a row's `fields` is well-formed JSON holding an
// object. CASE keeps json_type from seeing malformed text.
inline constexpr const char* kStoredFieldsValid =
    "CASE WHEN json_valid(fields) THEN json_type(fields) = 'object' ELSE 0 END";
std::runtime_error DamagedRow(const std::string& coll, const std::string& id);

// Loads a document; false when it does not exist. Throws DamagedRow when the
// stored text is not a JSON object. Either output may be null.
bool LoadDoc(Database& db, const std::string& coll, const std::string& id, Json* fields, std::string* text)
    REQUIRES(db.mu);

// Writes a document whole (owner column from `fields`), inside the caller's
// transaction. invalid-argument over kMaxDocumentBytes.
Status PutDoc(Database& db, const std::string& coll, const std::string& id, const Json& fields, int64_t now_us)
    REQUIRES(db.mu);

// The snapshot body of document `id` from its stored text as LoadDoc gave
// it (null: the document does not exist). Built from the very text the
// access check saw, never from a second read.
std::string DocBody(const std::string& id, const std::string* text);

}  // namespace orvanti::cloud

#endif  // ORVANTI_CLOUD_ROWS_H_
