// Queries: the query spec a listenQuery call carries, parsed into the
// store's normal form, and its result rendered in the store's order.
// Layered on rows.h.
//
// A result is the whole list in the query's order: explicit order, then the
// `!=` field when not already ordered, then the document id, each tie broken
// in the direction of the last order; documents lacking a filtered or
// ordered field are left out, `!=` also leaves out null; values of different
// types order as value.h's TypeRank says and integers and doubles compare by
// value.
#ifndef ORVANTI_CLOUD_QUERY_H_
#define ORVANTI_CLOUD_QUERY_H_

#include <optional>
#include <string>
#include <vector>

#include "cloud/args.h"
#include "cloud/database.h"
#include "cloud/value.h"

namespace orvanti::cloud {

struct Order {
  std::vector<std::string> path;  // empty: the document id
  bool desc = false;
};

struct QuerySpec {
  std::string collection;
  bool has_where = false;
  std::vector<std::string> where_path;
  bool where_ne = false;
  Json where_value;
  std::vector<Order> orders;  // normalized, ends with the document id
  std::optional<std::string> owner;  // set when the filter is id_user == "<text>"
};

// Reads `collection`, `where` and `orderBy` from the arguments into `*q` in
// normal form. False with `a.err` set when they are malformed.
bool ParseQuery(Args& a, QuerySpec* q);

// One document of a result: its id and its stored fields' JSON text.
struct ResultDoc {
  std::string id;
  std::string text;
  bool operator==(const ResultDoc&) const = default;
};

// Runs a query and renders `"docs":[...]` in its order into `*body`, in four
// steps: plan, read, sort, render. internal for a stored row that is not a
// JSON object or one SQLite could not read (never answered as a shorter
// result).
Status QueryBody(Database& db, const QuerySpec& q, std::string* body) REQUIRES(db.mu);

// The same result unrendered: its documents in the query's order, and the
// same errors.
Status QueryDocs(Database& db, const QuerySpec& q, std::vector<ResultDoc>* docs) REQUIRES(db.mu);

// `"docs":[...]` of a result, as QueryBody renders it.
std::string RenderDocs(const std::vector<ResultDoc>& docs);

}  // namespace orvanti::cloud

#endif  // ORVANTI_CLOUD_QUERY_H_
