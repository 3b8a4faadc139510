// The access rules as pure functions, case by case against
// deploy/firebase/firestore.rules and storage.rules.
#include "cloud/rules.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace orvanti::cloud {
namespace {

// Puts tables of callers, paths and document fields through the access rule functions and compares
// each answer with the expected one, without opening a backend. An empty uid stands for a
// signed-out caller. Ownership is carried by the id_user field, which Owned sets and kUnowned
// lacks.
Json Owned(const std::string& uid) { return Json{{"id_user", {{"stringValue", uid}}}}; }
const Json kUnowned = Json{{"url", {{"stringValue", "x"}}}};

TEST(Rules, DocumentsReadWriteAndDeleteAsTheDeployedRules) {
  const Json ana = Owned("ana"), bea = Owned("bea");
  struct Case {
    const char* name;
    std::string uid, coll, id;
    const Json* stored;  // null: missing
    const Json* incoming;
    bool read, write, del;
  };
  // Reading and deleting look at the stored document alone, while writing needs both the stored
  // and the incoming fields to name the caller. So a shortcut given from ana to bea may be read
  // and deleted but not written. In the signed-out case uid and id are both empty: their being
  // equal must not count as ownership.
  const std::vector<Case> cases = {
      {"own user document", "ana", "users", "ana", &kUnowned, &kUnowned, true, true, true},
      {"another's user document", "ana", "users", "bea", &kUnowned, &kUnowned, false, false, false},
      {"signed out, own id", "", "users", "", &kUnowned, &kUnowned, false, false, false},
      {"own shortcut kept own", "ana", "links", "k", &ana, &ana, true, true, true},
      {"own shortcut given away", "ana", "folders", "k", &ana, &bea, true, false, true},
      {"another's shortcut taken over", "ana", "archivos", "k", &bea, &ana, false, false, false},
      {"new shortcut of its own", "ana", "links", "k", nullptr, &ana, false, true, false},
      {"new shortcut for another", "ana", "links", "k", nullptr, &bea, false, false, false},
      {"shortcut without owner", "ana", "links", "k", &kUnowned, &kUnowned, false, false, false},
      {"signed out shortcut", "", "links", "k", &ana, &ana, false, false, false},
      {"template", "ana", "templates", "t1", &kUnowned, &kUnowned, true, false, false},
      {"template signed out", "", "templates", "t1", &kUnowned, &kUnowned, false, false, false},
      {"other collection", "ana", "secrets", "ana", &ana, &ana, false, false, false},
  };
  // The incoming fields are dereferenced for every case, so only stored may be null in the table.
  for (const Case& k : cases) {
    EXPECT_EQ(CanRead(k.uid, k.coll, k.id, k.stored), k.read) << k.name;
    EXPECT_EQ(CanWrite(k.uid, k.coll, k.id, k.stored, *k.incoming), k.write) << k.name;
    EXPECT_EQ(CanDelete(k.uid, k.coll, k.id, k.stored), k.del) << k.name;
  }
}

TEST(Rules, QueriesMustFilterOnTheCallersOwnId) {
  // An owner of nullopt is a query without an owner filter.
  auto query = [](const std::string& coll, std::optional<std::string> owner) {
    QuerySpec q;
    q.collection = coll;
    q.owner = std::move(owner);
    return q;
  };
  EXPECT_TRUE(CanQuery("ana", query("links", "ana")));
  EXPECT_FALSE(CanQuery("ana", query("links", "bea")));
  EXPECT_FALSE(CanQuery("ana", query("folders", std::nullopt)));
  EXPECT_TRUE(CanQuery("ana", query("templates", std::nullopt)));
  EXPECT_FALSE(CanQuery("", query("templates", std::nullopt)));
  // A user may read the own user document by its id, but the collection cannot be queried, even
  // with the caller's own id as filter.
  EXPECT_FALSE(CanQuery("ana", query("users", "ana")));
}

TEST(Rules, ObjectsAreTheOwnAvatarsAndTheTemplatePreviews) {
  struct Case {
    std::string uid, path;
    bool upload, download;
  };
  // An avatar path is the uid followed directly by a number from 0 to 99, without leading zero or
  // extension: ana99 passes, ana100 and ana05 do not. With an empty uid users/1 would fit that
  // form, so being signed out has to be refused first.
  const std::vector<Case> cases = {
      {"ana", "users/ana0", true, true},       {"ana", "users/ana99", true, true},
      {"ana", "users/ana100", false, false},   {"ana", "users/ana05", false, false},
      {"ana", "users/ana", false, false},      {"ana", "users/ana1.png", false, false},
      {"ana", "users/bea1", false, false},     {"", "users/1", false, false},
      {"ana", "templates/p.png", false, true}, {"ana", "templates/a/b.jpg", false, true},
      {"", "templates/p.png", false, false},   {"ana", "templates/", false, false},
      {"ana", "other/ana1", false, false},
  };
  for (const Case& k : cases) {
    EXPECT_EQ(CanUpload(k.uid, k.path), k.upload) << k.uid << " " << k.path;
    EXPECT_EQ(CanDownload(k.uid, k.path), k.download) << k.uid << " " << k.path;
  }
}

}  // namespace
}  // namespace orvanti::cloud
