#include "cloud/query.h"

#include <algorithm>
#include <string_view>

#include "cloud/rows.h"

namespace orvanti::cloud {

namespace {

// SQLite JSON path of a field, or empty when a segment cannot be quoted.
// SQLite compares a quoted path label with the stored label's text as it is
// written, escapes and all, and ends the path at a NUL: a name holding a
// quote, a backslash or a control character (stored escaped, as \n or
// \u001f) would match nothing, so such names are looked up in C++ instead.
std::string SqlJsonPath(const std::vector<std::string>& path) {
  std::string p = "$";
  for (size_t i = 0; i < path.size(); ++i) {
    for (unsigned char c : path[i])
      if (c < 0x20 || c == '"' || c == '\\') return {};
    if (i) p += ".mapValue.fields";
    p += ".\"" + path[i] + "\"";
  }
  return p;
}



// One order value of one document, ready for sorting: texts and
// timestamps (canonical timestamps order as their text) are compared as
// bytes without building a JSON value; everything else as a value.
struct SortValue {
  int rank = 0;
  std::string text;  // rank kRankString or kRankTimestamp
  Json value;        // any other rank
};

// `{"stringValue":"..."}` or `{"timestampValue":"..."}` without escapes,
// as json_extract renders a stored value, read without a JSON parser.
bool QuickText(std::string_view t, SortValue* out) {
  static constexpr std::string_view kStr = "{\"stringValue\":\"", kTs = "{\"timestampValue\":\"";
  std::string_view head;
  if (t.substr(0, kStr.size()) == kStr) {
    head = kStr;
    out->rank = kRankString;
  } else if (t.substr(0, kTs.size()) == kTs) {
    head = kTs;
    out->rank = kRankTimestamp;
  } else {
    return false;
  }
  if (t.size() < head.size() + 2 || t.substr(t.size() - 2) != "\"}") return false;
  std::string_view body = t.substr(head.size(), t.size() - head.size() - 2);
  if (body.find_first_of("\\\"") != std::string_view::npos) return false;
  out->text.assign(body);
  return true;
}

SortValue ToSortValue(Json v) {
  SortValue k;
  k.rank = TypeRank(v);
  if (k.rank == kRankString || k.rank == kRankTimestamp)
    k.text = v.begin().value().get<std::string>();
  else
    k.value = std::move(v);
  return k;
}

int CompareSortValues(const SortValue& a, const SortValue& b) {
  if (a.rank != b.rank) return a.rank < b.rank ? -1 : 1;
  if (a.rank == kRankString || a.rank == kRankTimestamp) {
    int c = a.text.compare(b.text);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
  }
  return Compare(a.value, b.value);
}

// The query's filter on the value of its field (present in the document).
// "!=" leaves out null values, as the store does.
bool Matches(const QuerySpec& q, const Json& v) {
  if (q.where_ne) return !v.contains("nullValue") && !Equal(v, q.where_value);
  return Equal(v, q.where_value);
}

// A document of the result on its way: its id, its stored text and one
// sort value per order that is not the document id.
struct Row {
  std::string id;
  std::string text;
  std::vector<SortValue> keys;
};

// Step 1, the plan: the paths the query needs out of each document (the
// filter, unless the owner index answers it, then every order field) and the
// statement that reads them. A path SQLite cannot address makes every row be
// parsed in C++ instead.
struct QueryPlan {
  std::vector<const std::vector<std::string>*> paths;
  bool filter_in_cpp = false;
  bool full_parse = false;
  std::vector<std::string> json_paths;  // bound as ?3, ?4, ...
  std::string sql;                      // columns: id, fields, their validity, then the paths
};

QueryPlan Plan(const QuerySpec& q) {
  QueryPlan p;
  p.filter_in_cpp = q.has_where && !q.owner;
  if (p.filter_in_cpp) p.paths.push_back(&q.where_path);
  for (const Order& o : q.orders)
    if (!o.path.empty()) p.paths.push_back(&o.path);
  for (auto* path : p.paths) {
    std::string jp = SqlJsonPath(*path);
    if (jp.empty()) p.full_parse = true;
    p.json_paths.push_back(jp);
  }
  p.sql = std::string("SELECT id, fields, ") + kStoredFieldsValid;
  if (!p.full_parse)
    for (size_t i = 0; i < p.json_paths.size(); ++i) p.sql += ", json_extract(fields, ?" + std::to_string(i + 3) + ")";
  p.sql += " FROM documents WHERE collection = ?1";
  if (q.owner) p.sql += " AND owner = ?2";
  return p;
}

// Step 2, the read: the documents that have every needed field and pass the
// filter, with their sort values; `*size` grows by the text each will take.
// internal for a stored row that is not a JSON object or one SQLite could
// not read (never answered as a shorter result).
Status ReadRows(Database& db, const QuerySpec& q, const QueryPlan& plan, std::vector<Row>* rows, size_t* size)
    REQUIRES(db.mu) {
  Stmt s(db.get(), plan.sql);
  s.Bind(1, q.collection);
  if (q.owner) s.Bind(2, *q.owner);
  if (!plan.full_parse)
    for (size_t i = 0; i < plan.json_paths.size(); ++i) s.Bind(static_cast<int>(i + 3), plan.json_paths[i]);
  const size_t first_order = plan.filter_in_cpp ? 1 : 0;
  while (s.Row()) {
    Row r;
    bool missing = false;
    if (s.Int(2) != 1) return DamagedRow(q.collection, std::string(s.Text(0)));
    if (plan.full_parse) {
      Json fields = Json::parse(s.Text(1));
      std::vector<Json> vals;
      for (auto* p : plan.paths) {
        const Json* v = FieldAt(fields, *p);
        if (!v) {
          missing = true;
          break;
        }
        vals.push_back(*v);
      }
      if (missing) continue;
      if (plan.filter_in_cpp && !Matches(q, vals[0])) continue;
      for (size_t i = first_order; i < vals.size(); ++i) r.keys.push_back(ToSortValue(std::move(vals[i])));
    } else {
      for (size_t i = 0; i < plan.paths.size() && !missing; ++i) missing = s.IsNull(static_cast<int>(i + 3));
      if (missing) continue;
      if (plan.filter_in_cpp && !Matches(q, Json::parse(s.Text(3)))) continue;
      for (size_t i = first_order; i < plan.paths.size(); ++i) {
        std::string_view t = s.Text(static_cast<int>(i + 3));
        SortValue k;
        if (!QuickText(t, &k)) k = ToSortValue(Json::parse(t));
        r.keys.push_back(std::move(k));
      }
    }
    r.id = std::string(s.Text(0));
    r.text = std::string(s.Text(1));
    *size += r.id.size() + r.text.size() + 24;
    rows->push_back(std::move(r));
  }
  // A row SQLite could not read ends the loop early.
  if (s.rc() != SQLITE_DONE)
    return Internal("reading the documents of " + q.collection + " failed in the cloud database: " + db.errmsg());
  return Status::Ok();
}

// Step 3, the sort: the query's orders in turn, the document id last.
void SortRows(const QuerySpec& q, std::vector<Row>* rows) {
  std::sort(rows->begin(), rows->end(), [&q](const Row& a, const Row& b) {
    size_t k = 0;
    for (const Order& o : q.orders) {
      int c;
      if (o.path.empty()) {
        c = a.id.compare(b.id);
        c = c < 0 ? -1 : (c > 0 ? 1 : 0);
      } else {
        c = CompareSortValues(a.keys[k], b.keys[k]);
        ++k;
      }
      if (c) return o.desc ? c > 0 : c < 0;
    }
    return false;
  });
}

// Step 4, the render: `"docs":[{id, fields}, ...]` with each stored text as it is.
template <typename Doc>
std::string Render(const std::vector<Doc>& docs, size_t size) {
  std::string out;
  out.reserve(size);
  out += "\"docs\":[";
  for (size_t i = 0; i < docs.size(); ++i) {
    if (i) out += ',';
    out += "{\"id\":";
    out += Dump(Json(docs[i].id));
    out += ",\"fields\":";
    out += docs[i].text;
    out += '}';
  }
  out += ']';
  return out;
}

Status SortedRows(Database& db, const QuerySpec& q, std::vector<Row>* rows, size_t* size) REQUIRES(db.mu) {
  const QueryPlan plan = Plan(q);
  Status st = ReadRows(db, q, plan, rows, size);
  if (!st.ok()) return st;
  SortRows(q, rows);
  return Status::Ok();
}

}  // namespace

Status QueryBody(Database& db, const QuerySpec& q, std::string* body) {
  std::vector<Row> rows;
  size_t size = 16;
  if (Status st = SortedRows(db, q, &rows, &size); !st.ok()) return st;
  *body = Render(rows, size);
  return Status::Ok();
}

Status QueryDocs(Database& db, const QuerySpec& q, std::vector<ResultDoc>* docs) {
  std::vector<Row> rows;
  size_t size = 16;
  if (Status st = SortedRows(db, q, &rows, &size); !st.ok()) return st;
  docs->clear();
  docs->reserve(rows.size());
  for (Row& r : rows) docs->push_back({std::move(r.id), std::move(r.text)});
  return Status::Ok();
}

std::string RenderDocs(const std::vector<ResultDoc>& docs) {
  size_t size = 16;
  for (const ResultDoc& d : docs) size += d.id.size() + d.text.size() + 24;
  return Render(docs, size);
}

bool ParseQuery(Args& a, QuerySpec* q) {
  if (!a.Str("collection", &q->collection)) return false;
  if (Status st = CheckId(q->collection, "the collection id"); !st.ok()) return a.Fail(st.message);
  const Json* w = a.Get("where");
  if (w && !w->is_null()) {
    if (!w->is_object() || !w->contains("field") || !(*w)["field"].is_string() || !w->contains("op") ||
        !(*w)["op"].is_string() || !w->contains("value"))
      return a.Fail("where must be {field, op, value}");
    std::string field = (*w)["field"].get<std::string>();
    std::string op = (*w)["op"].get<std::string>();
    if (op != "==" && op != "!=") return a.Fail("where.op must be \"==\" or \"!=\"");
    q->where_path = SplitFieldPath(field);
    if (q->where_path.empty()) return a.Fail("where.field is not a field path");
    if (field == "__name__") return a.Fail("filters on the document id are not supported");
    if (Status st = Canonicalize((*w)["value"], "where.value", &q->where_value); !st.ok())
      return a.Fail(st.message);
    q->has_where = true;
    q->where_ne = op == "!=";
    if (!q->where_ne && q->where_path.size() == 1 && q->where_path[0] == "id_user" &&
        q->where_value.contains("stringValue"))
      q->owner = q->where_value["stringValue"].get<std::string>();
  }
  const Json* o = a.Get("orderBy");
  if (o && !o->is_null()) {
    if (!o->is_object() || !o->contains("field") || !(*o)["field"].is_string())
      return a.Fail("orderBy must be {field, direction}");
    std::string field = (*o)["field"].get<std::string>();
    Order ord;
    if (field != "__name__") {
      ord.path = SplitFieldPath(field);
      if (ord.path.empty()) return a.Fail("orderBy.field is not a field path");
    }
    auto d = o->find("direction");
    if (d != o->end() && !d->is_null()) {
      if (!d->is_string() || (*d != "asc" && *d != "desc")) return a.Fail("orderBy.direction must be \"asc\" or \"desc\"");
      ord.desc = *d == "desc";
    }
    q->orders.push_back(ord);
  }
  // The store's normal form: explicit orders, then an inequality field not
  // already ordered, then the document id, each in the last order's direction.
  bool last_desc = q->orders.empty() ? false : q->orders.back().desc;
  if (q->has_where && q->where_ne) {
    bool present = false;
    for (const Order& ord : q->orders) present |= ord.path == q->where_path;
    if (!present) q->orders.push_back({q->where_path, last_desc});
  }
  bool has_id = false;
  for (const Order& ord : q->orders) has_id |= ord.path.empty();
  if (!has_id) q->orders.push_back({{}, last_desc});
  return true;
}

}  // namespace orvanti::cloud
