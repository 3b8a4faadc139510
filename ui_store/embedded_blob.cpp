#include "ui_store/embedded_blob.h"

// Defined in the generated embedded_blob.S.
extern "C" const std::byte orvanti_ui_blob_begin[];
extern "C" const std::byte orvanti_ui_blob_end[];

namespace orvanti::ui_store {

std::span<const std::byte> EmbeddedBlob() {
  return {orvanti_ui_blob_begin, orvanti_ui_blob_end};
}

}  // namespace orvanti::ui_store
