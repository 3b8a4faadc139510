// The build step that turns the interface's build output into the UI file
// store blob (layout in ui_store/blob_format.h). Used by the orvanti-pack
// tool and by tests that need small fixture stores.
//
// Errors are values: functions that can fail return nullopt (or false) and
// put a one-line reason into *error.

#ifndef ORVANTI_UI_STORE_PACK_PACK_H_
#define ORVANTI_UI_STORE_PACK_PACK_H_

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvanti::ui_store::pack {

struct File {
  std::string key;   // "/" + path relative to the build output, '/'-separated
  std::string data;  // the file's bytes
};

// Compresses `data` into one zstd frame that declares window log 27 and has
// no content-size field, no checksum and no dictionary id, whatever the size
// of `data` (the empty string included). `level` is a zstd level.
std::optional<std::string> CompressFrame(std::string_view data, int level,
                                         std::string* error);

// The level the packer uses for a file: low for bytes that are already
// compressed (JPEG, PNG, GIF, WebP, WOFF, WOFF2), where a high level only
// costs time, and a middling one for text.
int LevelFor(std::string_view data);

// Builds a blob from (key, frame) pairs in any order. Fails on an empty key,
// a key not beginning with '/', a duplicate key, or a key or frame of 4 GiB
// or more. Frames are stored as given.
struct Entry {
  std::string key;
  std::string frame;
};
std::optional<std::string> BuildBlob(std::vector<Entry> entries, std::string* error);

// Compresses every file (on up to `threads` threads; 0 = one per core) and
// builds the blob.
std::optional<std::string> PackFiles(const std::vector<File>& files, unsigned threads,
                                     std::string* error);

// Every regular file under `dir` (recursively; symbolic links to regular
// files count, links to directories are not followed), keyed by "/" + its
// relative path, read, compressed on `threads` threads and packed. Fails when
// `dir` is not a directory or a file cannot be read.
std::optional<std::string> PackDirectory(const std::filesystem::path& dir, unsigned threads,
                                         std::string* error);

// Writes `blob` to `path` (through a temporary file and a rename) unless the
// file there already holds exactly these bytes, in which case it is left
// untouched, modification time included. Sets *written accordingly.
bool WriteIfChanged(const std::filesystem::path& path, std::string_view blob,
                    bool* written, std::string* error);

}  // namespace orvanti::ui_store::pack

#endif  // ORVANTI_UI_STORE_PACK_PACK_H_
