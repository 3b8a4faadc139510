// A disk that fills up while the backend writes: the writes that cannot be
// made fail with a clear error, and once there is space again the next start
// opens the database (its missing pages are in the write-ahead log) with
// every acknowledged write.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "cloud/backend.h"
#include "tests/cloud/full_disk_vfs.h"
#include "cloud/sqlite.h"
#include "tests/cloud/test_support.h"

namespace orvanti::cloud {
namespace {

using namespace orvanti::cloud::testing;

// Size of the database file and the size its header claims, in bytes.
std::pair<uint64_t, uint64_t> FileAndHeaderSize(const fs::path& db) {
  const std::string head = ReadFile(db).substr(0, 100);
  if (head.size() < 100) return {0, 0};
  auto u = [&](size_t i) { return static_cast<uint32_t>(static_cast<unsigned char>(head[i])); };
  uint32_t page = (u(16) << 8) | u(17);
  if (page == 1) page = 65536;
  const uint64_t pages = (u(28) << 24) | (u(29) << 16) | (u(30) << 8) | u(31);
  return {fs::file_size(db), pages * page};
}

TEST(FullDisk, TheNextStartOpensTheDatabaseWithEveryAcknowledgedWrite) {
  struct Case {
    const char* name;
    int64_t free_bytes;  // space left when the burst starts
  };
  // Space for a few log frames, and for none: the checkpoint at close then
  // stops part way through the database file.
  const Case cases[] = {{"a little space left", 40000}, {"no space left", 0}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    TempDir dir;
    const fs::path db = dir.path() / "cloud.sqlite3";
    std::set<std::string> acked;
    FullDiskVfs::Install();
    FullDiskVfs::SetFree(FullDiskVfs::kUnlimited);
    {
      auto b = OpenOrDie(TestOptions(dir.path()));
      ASSERT_TRUE(b);
      Client c(*b);
      const std::string uid = c.SignUp("ana@example.com");
      auto write = [&](int i) {
        const std::string id = "k" + std::to_string(i);
        Json r = c.Set("links/" + id, Shortcut(uid, "2026-01-01T00:00:00Z", std::string(1500, 'a' + i % 26)));
        if (r["ok"].get<bool>()) {
          acked.insert(id);
        } else {
          EXPECT_EQ(Code(r), "internal");
          EXPECT_NE(Message(r).find("full"), std::string::npos) << Message(r);
          EXPECT_EQ(Message(r).find(dir.path().string()), std::string::npos) << Message(r);
        }
      };
      for (int i = 0; i < 40; ++i) write(i);
      FullDiskVfs::SetFree(k.free_bytes);
      for (int i = 40; i < 400; ++i) write(i);
      EXPECT_GT(FullDiskVfs::refused(), 0);
    }  // closing checkpoints the log into a disk with no room for it
    FullDiskVfs::SetFree(FullDiskVfs::kUnlimited);
    FullDiskVfs::Remove();
    ASSERT_GE(acked.size(), 40u);
    ASSERT_TRUE(fs::exists(dir.path() / "cloud.sqlite3-wal")) << "the log was checkpointed: no fault to show";
    const auto [file_size, header_size] = FileAndHeaderSize(db);
    EXPECT_TRUE(file_size < header_size || file_size % 4096 != 0)
        << "the database file is whole (" << file_size << " bytes): the case shows nothing";

    auto r = Backend::Open(TestOptions(dir.path()));
    ASSERT_TRUE(std::holds_alternative<std::unique_ptr<Backend>>(r)) << std::get<Status>(r).message;
    auto& b = std::get<std::unique_ptr<Backend>>(r);
    Client c(*b);
    c.SignUp("ana@example.com");
    for (const std::string& id : acked) EXPECT_TRUE(c.Get("links/" + id)["value"]["exists"].get<bool>()) << id;
    EXPECT_EQ(Code(c.Set("links/after", Shortcut(c.SignUp("ana@example.com"), "2026-01-02T00:00:00Z"))), "");
    sqlite3* h = nullptr;
    ASSERT_EQ(sqlite3_open_v2(db.c_str(), &h, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    Db ro(h);
    Stmt ic(ro.get(), "PRAGMA integrity_check");
    ASSERT_TRUE(ic.Row());
    EXPECT_EQ(ic.Text(0), "ok");
  }
}

// A full disk at the next start: the remembered sign-in still opens the
// board for reading, every write is refused with a message that names the
// full disk and changes nothing, the new token is stored with the first
// write that succeeds once there is space, and nothing acknowledged is lost.
TEST(FullDisk, TheRememberedSignInStillOpensTheBoardForReading) {
  TempDir dir;
  FullDiskVfs::Install();
  FullDiskVfs::SetFree(FullDiskVfs::kUnlimited);
  std::string uid, first_token;
  {
    auto b = OpenOrDie(TestOptions(dir.path()));
    ASSERT_TRUE(b);
    Client c(*b);
    Json r = c.Call("auth.createUser", {{"email", "ana@example.com"}, {"password", "secret1"}, {"remember", true}});
    ASSERT_TRUE(r["ok"].get<bool>()) << r.dump();
    uid = r["value"]["uid"];
    c.token = first_token = r["value"]["refreshToken"];
    ASSERT_EQ(Code(c.Set("users/" + uid, {{"nombre", S("Ana")}})), "");
    ASSERT_EQ(Code(c.Set("links/kept", Shortcut(uid, "2026-01-01T00:00:00Z"))), "");
  }
  FullDiskVfs::SetFree(0);
  const Json links = {{"sub", 1},
                      {"collection", "links"},
                      {"where", {{"field", "id_user"}, {"op", "=="}, {"value", S(uid)}}},
                      {"orderBy", {{"field", "edit_date"}, {"direction", "desc"}}}};
  std::string token;
  {
    auto b = OpenOrDie(TestOptions(dir.path()));
    ASSERT_TRUE(b);
    Client c(*b);
    Json r = c.Call("auth.resume");
    ASSERT_TRUE(r["ok"].get<bool>()) << r.dump();
    ASSERT_TRUE(r["value"].is_object()) << "the remembered sign-in was not found: " << r.dump();
    EXPECT_EQ(r["value"]["uid"], uid);
    c.token = token = r["value"]["refreshToken"];
    EXPECT_NE(token, first_token);

    // The board reads.
    EXPECT_EQ(c.Get("users/" + uid)["value"]["fields"]["nombre"], S("Ana"));
    ASSERT_EQ(Code(c.Call("store.listenQuery", links)), "");
    std::vector<Json> first = c.log.Take();
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(Ids(first[0]), std::vector<std::string>{"kept"});

    // Every write is refused, naming the full disk, and changes nothing.
    const std::string before = DumpDatabase(dir.path() / "cloud.sqlite3");
    const std::vector<std::pair<std::string, Json>> writes = {
        {"store.set", {{"path", "links/new"}, {"fields", Shortcut(uid, "2026-02-02T00:00:00Z")}}},
        {"store.set", {{"path", "users/" + uid}, {"fields", {{"nombre", S("Bea")}}}, {"merge", true}}},
        {"store.delete", {{"path", "links/kept"}}},
        {"storage.upload", {{"path", "users/" + uid + "1"}, {"base64", "AAAA"}}},
        {"auth.signOut", Json::object()},
        {"auth.signIn", {{"email", "ana@example.com"}, {"password", "secret1"}, {"remember", true}}},
    };
    for (const auto& [method, args] : writes) {
      SCOPED_TRACE(method);
      Json w = c.Call(method, args);
      EXPECT_EQ(Code(w), "internal");
      EXPECT_NE(Message(w).find("The disk is full"), std::string::npos) << Message(w);
      EXPECT_EQ(Message(w).find(dir.path().string()), std::string::npos) << Message(w);
    }
    EXPECT_GT(FullDiskVfs::refused(), 0);
    EXPECT_EQ(DumpDatabase(dir.path() / "cloud.sqlite3"), before);
    EXPECT_EQ(c.log.Take().size(), 0u) << "a refused write notified";
    EXPECT_EQ(Code(c.Call("auth.restore", {{"refreshToken", token}})), "") << "the new token still works";

    // Space again: the first write that succeeds stores the new token too.
    FullDiskVfs::SetFree(FullDiskVfs::kUnlimited);
    ASSERT_EQ(Code(c.Set("links/after", Shortcut(uid, "2026-03-03T00:00:00Z"))), "");
    std::vector<Json> after = c.log.Take();
    ASSERT_EQ(after.size(), 1u);
    EXPECT_EQ(Ids(after[0]), (std::vector<std::string>{"after", "kept"}));
  }
  FullDiskVfs::Remove();

  auto b = OpenOrDie(TestOptions(dir.path()));
  ASSERT_TRUE(b);
  Client c(*b);
  EXPECT_EQ(Code(c.Call("auth.restore", {{"refreshToken", token}})), "") << "the new token was not stored";
  EXPECT_EQ(Code(c.Call("auth.restore", {{"refreshToken", first_token}})), "auth/user-token-expired");
  c.token = token;
  ASSERT_EQ(Code(c.Call("store.listenQuery", links)), "");
  std::vector<Json> stored = c.log.Take();
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(Ids(stored[0]), (std::vector<std::string>{"after", "kept"}));
  EXPECT_EQ(c.Get("users/" + uid)["value"]["fields"]["nombre"], S("Ana"));
  Json resumed = c.Call("auth.resume");
  EXPECT_EQ(resumed["value"]["uid"], uid) << "the session is still the remembered one";
}

}  // namespace
}  // namespace orvanti::cloud
