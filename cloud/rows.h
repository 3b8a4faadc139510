// Document rows: ids, the owner column, loading and storing a document, and
// the snapshot body of one document. Layered on database.h; knows nothing of
// access rules or subscriptions.
//
// A stored `fields` text is pasted into events as it is, so every read checks
// it is a JSON object first: a row that is not (written by something else, or
// damaged) fails the read with `internal` (DamagedRow), which the request
// answers or which ends the subscription.
#ifndef ORVANTI_CLOUD_ROWS_H_
#define ORVANTI_CLOUD_ROWS_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "cloud/database.h"
#include "cloud/value.h"

namespace orvanti::cloud {

inline constexpr size_t kMaxIdBytes = 1500;

// JSON text in one line; invalid UTF-8 replaced, never throws for it.
std::string Dump(const Json& j);

// Collection and document ids: non-empty, at most 1500 bytes of UTF-8, no
// slash, not "." or "..", not of the reserved form __x__. Else
// invalid-argument saying why, starting with `what`.
Status CheckId(const std::string& s, const char* what);

// links, folders and archivos: the documents an account owns by id_user.
bool IsShortcutCollection(const std::string& c);

// The text of the top-level `id_user` string field (the owner column).
std::optional<std::string> OwnerOf(const Json& fields);

// SQL expression: 1 when a row's `fields` is well-formed JSON holding an
// object. CASE keeps json_type from seeing malformed text.
inline constexpr const char* kStoredFieldsValid =
    "CASE WHEN json_valid(fields) THEN json_type(fields) = 'object' ELSE 0 END";
// internal: the stored fields of coll/id are not a JSON object.
Status DamagedRow(const std::string& coll, const std::string& id);

// Loads a document: `*exists` tells whether it does, and then `*fields` and
// `*text` (either may be null) hold it. DamagedRow when the stored text is
// not a JSON object.
Status LoadDoc(Database& db, const std::string& coll, const std::string& id, bool* exists, Json* fields,
               std::string* text) REQUIRES(db.mu);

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
