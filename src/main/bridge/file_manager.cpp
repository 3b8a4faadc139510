#include "bridge/file_manager.h"

#include <sys/stat.h>

#include <string>

#include <gio/gio.h>

namespace orvanti::bridge {
namespace {

constexpr char kService[] = "org.freedesktop.FileManager1";
constexpr char kObject[] = "/org/freedesktop/FileManager1";

// Asks the session bus's file manager to show `uri`. A connection of its own
// for each call: the shared one would end the process if the bus went away,
// and it would keep the bus address of the first call. False when there is
// no bus, no such service, or it answered an error.
bool ShowItems(const std::string& uri) {
  GError* error = nullptr;
  char* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (address == nullptr) {
    g_clear_error(&error);
    return false;
  }
  GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
      address,
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, &error);
  g_free(address);
  if (bus == nullptr) {
    g_clear_error(&error);
    return false;
  }
  GVariantBuilder uris;
  g_variant_builder_init(&uris, G_VARIANT_TYPE("as"));
  g_variant_builder_add(&uris, "s", uri.c_str());
  GVariant* reply = g_dbus_connection_call_sync(
      bus, kService, kObject, kService, "ShowItems", g_variant_new("(ass)", &uris, ""), nullptr,
      G_DBUS_CALL_FLAGS_NONE, static_cast<int>(kShowItemsTimeout.count()), nullptr, &error);
  const bool shown = reply != nullptr;
  if (reply != nullptr) g_variant_unref(reply);
  g_clear_error(&error);
  g_dbus_connection_close_sync(bus, nullptr, nullptr);
  g_object_unref(bus);
  return shown;
}

}  // namespace

std::optional<HostError> ShowInFileManager(std::string_view text) {
  auto local = LocalPath(text);
  if (auto* e = std::get_if<HostError>(&local)) return *e;
  const std::string& path = std::get<std::string>(local);
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0)
    return HostError{"host/not-found", "Nothing is at " + path + "."};
  if (ShowItems(FileUri(path))) return std::nullopt;
  char* parent = g_path_get_dirname(path.c_str());
  const std::string folder = parent;
  g_free(parent);
  return OpenUri(FileUri(folder), "the folder of " + path);
}

}  // namespace orvanti::bridge
