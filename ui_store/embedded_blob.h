// The packed UI file store linked into the executable (library
// orvanti_ui_blob). The bytes come from ${CMAKE_BINARY_DIR}/ui_store/
// ui_files.blob, made by orvanti-pack from the interface's build output and
// pulled in with .incbin; nothing is read from the disk at run time.

#ifndef ORVANTI_UI_STORE_EMBEDDED_BLOB_H_
#define ORVANTI_UI_STORE_EMBEDDED_BLOB_H_

#include <cstddef>
#include <span>

namespace orvanti::ui_store {

// The embedded blob, valid for the whole process. Pass it to Store's
// constructor. It may be empty when the build had no interface files (the
// fuzz build); Store then reports it invalid and serves nothing.
std::span<const std::byte> EmbeddedBlob();

}  // namespace orvanti::ui_store

#endif  // ORVANTI_UI_STORE_EMBEDDED_BLOB_H_
