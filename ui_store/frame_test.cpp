/*
 * Checks DecodeFrame against frames from three sources: the packer's own compressor, a zstd
 * context set up by hand, and the zstd command-line tool. Inputs are built in memory from fixed
 * patterns and seeds, so a failure repeats. Frames are decoded with the default limit and mostly
 * again with a limit of 0, so that the preallocated and the growing buffer must agree. The last
 * test also carries the tool's frames through BuildBlob and Store, and hands a packed frame back
 * to the tool.
 */
#include "ui_store/frame.h"

#include <gtest/gtest.h>
#define ZSTD_STATIC_LINKING_ONLY  // ZSTD_getFrameHeader
#include <zstd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "ui_store/pack/pack.h"
#include "ui_store/store.h"
#include "ui_store/test_util.h"

namespace orvanti::ui_store {
namespace {

using testing::Bytes;
using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;

// The fixed seed makes the bytes the same on each run. Each 32-bit draw keeps only its low byte.
std::string RandomBytes(size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::string s(n, '\0');
  for (char& c : s) c = static_cast<char>(rng());
  return s;
}

// Lines repeat after 977 functions, so the text compresses well. The loop overshoots by part of a
// line and resize cuts the result to exactly n bytes.
std::string Text(size_t n) {
  std::string s;
  for (int i = 0; s.size() < n; ++i) s += "function f" + std::to_string(i % 977) + "(a){return a+1;}\n";
  s.resize(n);
  return s;
}

// A failure is recorded with EXPECT, since ASSERT cannot be used in a function that returns a
// value. The caller then gets an empty string, which is not a frame.
std::string Compress(const std::string& data, int level) {
  std::string error;
  auto f = pack::CompressFrame(data, level, &error);
  EXPECT_TRUE(f) << error;
  return f.value_or("");
}

// Runs `cmd` through the shell; returns its exit status.
int Shell(const std::string& cmd) { return std::system(cmd.c_str()); }

TEST(Frame, PackedFramesDeclareWindow27AndNothingElseAndRoundTrip) {
  struct Case {
    const char* name;
    std::string data;
    int level;
  };
  // A zstd block holds at most 128 KiB, so 128 * 1024 + 1 = 131073 bytes need at least two blocks.
  // The random case covers data that does not shrink.
  const Case cases[] = {
      {"empty", "", 9},
      {"one byte", "x", 9},
      {"small text", Text(1000), 9},
      {"just over one block", Text(128 * 1024 + 1), 9},
      {"3 MiB text", Text(3 << 20), 9},
      {"3 MiB random at level 1", RandomBytes(3 << 20, 1), 1},
      {"runs", std::string(1 << 20, 'a'), 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string frame = Compress(c.data, c.level);
    ZSTD_frameHeader h;
    // Zero means the whole header was parsed; a positive result would be the number of bytes it
    // still wants.
    ASSERT_EQ(ZSTD_getFrameHeader(&h, frame.data(), frame.size()), 0u);
    EXPECT_EQ(h.frameType, ZSTD_frame);
    // 2^27 is 134217728 bytes, expected even for the empty input: the declared window must not
    // follow the size of the data.
    EXPECT_EQ(h.windowSize, 1ull << 27);
    EXPECT_EQ(h.frameContentSize, ZSTD_CONTENTSIZE_UNKNOWN);
    EXPECT_EQ(h.checksumFlag, 0u);
    EXPECT_EQ(h.dictID, 0u);
    // Both decoding paths: in place, and the growing buffer.
    EXPECT_EQ(DecodeFrame(Bytes(frame)), c.data);
    // With a limit of 0, a frame whose output bound is above zero cannot be sized up front.
    EXPECT_EQ(DecodeFrame(Bytes(frame), /*upfront_limit=*/0), c.data);
  }
}

TEST(Frame, RejectsBrokenFrames) {
  const std::string data = Text(300 * 1024);
  const std::string frame = Compress(data, 9);
  // A window beyond 2^27 needs more memory than a decoder here may take.
  ZSTD_CCtx* c = ZSTD_createCCtx();
  // One step above the accepted maximum: 2^28 is 256 MiB. The frame is otherwise well formed, so
  // the window alone is the reason to refuse it.
  ZSTD_CCtx_setParameter(c, ZSTD_c_windowLog, 28);
  ZSTD_CCtx_setParameter(c, ZSTD_c_contentSizeFlag, 0);
  std::string wide(ZSTD_compressBound(data.size()) + 64, '\0');
  ZSTD_outBuffer o{wide.data(), wide.size(), 0};
  ZSTD_inBuffer in{data.data(), data.size(), 0};
  // Feeding the data before ZSTD_e_end keeps zstd from learning the total size, which would let it
  // declare a window smaller than 2^28 for these 300 KiB.
  ZSTD_compressStream2(c, &o, &in, ZSTD_e_continue);
  while (ZSTD_compressStream2(c, &o, &in, ZSTD_e_end) != 0) {
  }
  wide.resize(o.pos);
  ZSTD_freeCCtx(c);

  // A complete skippable frame: the magic number 0x184D2A50 in little-endian order, then a
  // four-byte length that stays zero. It is valid zstd data but holds no content.
  std::string skippable(8, '\0');
  skippable[0] = '\x50', skippable[1] = '\x2A', skippable[2] = '\x4D', skippable[3] = '\x18';

  struct Case {
    const char* name;
    std::string bytes;
  };
  // The cut frames end too early at different stages, while "trailing byte" and "two frames" begin
  // with a good frame, so the decoder has to notice what is left over after it.
  const Case cases[] = {
      {"empty", ""},
      {"garbage", "this is not a zstd frame at all"},
      {"cut in the header", frame.substr(0, 3)},
      {"cut in a block", frame.substr(0, frame.size() / 2)},
      {"last byte missing", frame.substr(0, frame.size() - 1)},
      {"trailing byte", frame + "x"},
      {"two frames", frame + frame},
      {"skippable frame", skippable},
      {"window log 28", wide},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    EXPECT_FALSE(DecodeFrame(Bytes(k.bytes)));
    EXPECT_FALSE(DecodeFrame(Bytes(k.bytes), 0));
  }
}

// Frames from the zstd command-line tool: with its defaults (content size,
// checksum), with those switched off, and through a pipe with --long=27,
// where the size is unknown and the frame declares the 128 MiB window.
TEST(Frame, DecodesFramesFromTheZstdCommandLineTool) {
  if (Shell(std::string(ORVANTI_ZSTD_CLI) + " --version >/dev/null 2>&1") != 0)
    GTEST_FAIL() << "the zstd command-line tool is needed (Debian package zstd)";
  TempDir dir;
  const std::string text = Text(700 * 1024);
  const std::string noise = RandomBytes(400 * 1024, 7);
  WriteFile(dir.path() / "text", text);
  WriteFile(dir.path() / "noise", noise);
  const std::string z = ORVANTI_ZSTD_CLI;
  const std::string d = dir.path().string();
  struct Case {
    const char* name;
    std::string cmd;  // writes d/out
    const std::string* data;
    bool window27;
  };
  // The commands all write the same output file, so each frame is read back before the next
  // command runs.
  const Case cases[] = {
      {"defaults", z + " -q -f -19 " + d + "/text -o " + d + "/out", &text, false},
      {"no checksum, no size", z + " -q -f --no-check --no-content-size " + d + "/noise -o " + d +
                                   "/out", &noise, false},
      {"pipe, --long=27", "cat " + d + "/text | " + z + " -q -c --long=27 > " + d + "/out", &text,
       true},
  };
  std::vector<pack::Entry> entries;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(Shell(c.cmd), 0) << c.cmd;
    std::string frame = ReadFile(dir.path() / "out");
    ZSTD_frameHeader h;
    ASSERT_EQ(ZSTD_getFrameHeader(&h, frame.data(), frame.size()), 0u);
    // Only the piped case fixes the window; in the others the tool picks it from the input size
    // and level.
    if (c.window27) {
      EXPECT_EQ(h.windowSize, 1ull << 27);
    }
    EXPECT_EQ(DecodeFrame(Bytes(frame)), *c.data);
    EXPECT_EQ(DecodeFrame(Bytes(frame), 0), *c.data);
    entries.push_back({std::string("/") + c.name, frame});
  }
  // The same frames in a store.
  std::string error;
  auto blob = pack::BuildBlob(entries, &error);
  ASSERT_TRUE(blob) << error;
  Store store(Bytes(*blob));
  // BuildBlob sorts its own copy, so entries keeps the order of cases and index i still pairs a
  // key with its data.
  for (size_t i = 0; i < entries.size(); ++i)
    EXPECT_EQ(store.Lookup(entries[i].key), *cases[i].data) << entries[i].key;

  // A checksummed frame whose payload was altered is refused.
  ASSERT_EQ(Shell(z + " -q -f --check " + d + "/noise -o " + d + "/out"), 0);
  std::string frame = ReadFile(dir.path() / "out");
  // Random bytes hardly compress, so the middle of the frame is most likely stored payload. A
  // flipped bit there can leave the frame well formed, and then only the checksum gives it away.
  frame[frame.size() / 2] ^= 0x01;
  EXPECT_FALSE(DecodeFrame(Bytes(frame)));

  // And the tool decodes what the packer writes.
  WriteFile(dir.path() / "ours.zst", Compress(text, 9));
  ASSERT_EQ(Shell(z + " -q -d -f --long=27 " + d + "/ours.zst -o " + d + "/ours"), 0);
  EXPECT_EQ(ReadFile(dir.path() / "ours"), text);
}

}  // namespace
}  // namespace orvanti::ui_store
