#include "shell/gtk/file_chooser.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "bridge/host_calls.h"

namespace orvanti::shell {
namespace {

// GTK's file chooser adds every chosen file to the account's list of recently
// used files (recently-used.xbel, shared by all programs, outside the app's
// data folder). Turning recent files off in GtkSettings does not stop that:
// GTK then rewrites the shared list empty, losing every other program's
// entries. So the shell leaves the setting alone and takes back only what
// its own choice added: an entry that was not in the list when the dialog
// opened is removed once GTK has added it (the add is asynchronous).
class RecentChoiceUndo {
 public:
  // Remembers the entries of the list as it is now.
  RecentChoiceUndo() {
    GList* items = gtk_recent_manager_get_items(gtk_recent_manager_get_default());
    for (GList* l = items; l != nullptr; l = l->next) {
      auto* info = static_cast<GtkRecentInfo*>(l->data);
      before_.emplace_back(gtk_recent_info_get_uri(info));
      gtk_recent_info_unref(info);
    }
    g_list_free(items);
  }
  RecentChoiceUndo(const RecentChoiceUndo&) = delete;
  RecentChoiceUndo& operator=(const RecentChoiceUndo&) = delete;

  // `path` was chosen: if its entry is new, remove it now or when it appears.
  void Chosen(const std::string& path) const {
    char* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
    if (uri == nullptr) return;
    const bool known = std::find(before_.begin(), before_.end(), uri) != before_.end();
    if (!known) Forget(uri);
    g_free(uri);
  }

 private:
  struct Pending {
    std::string uri;
    gulong handler = 0;
    guint timeout = 0;
  };

  // Removes the entry for `uri` if present; otherwise waits for the manager's
  // next changes (at most 10 s) and removes it then.
  static void Forget(const char* uri) {
    GtkRecentManager* recent = gtk_recent_manager_get_default();
    if (gtk_recent_manager_has_item(recent, uri)) {
      gtk_recent_manager_remove_item(recent, uri, nullptr);
      return;
    }
    auto* pending = new Pending{uri};
    pending->handler = g_signal_connect(
        recent, "changed", G_CALLBACK(+[](GtkRecentManager* manager, gpointer data) {
          auto* p = static_cast<Pending*>(data);
          if (!gtk_recent_manager_has_item(manager, p->uri.c_str())) return;
          gtk_recent_manager_remove_item(manager, p->uri.c_str(), nullptr);
          Finish(p);
        }),
        pending);
    pending->timeout = g_timeout_add_seconds(10, +[](gpointer data) -> gboolean {
      auto* p = static_cast<Pending*>(data);
      p->timeout = 0;
      Finish(p);
      return G_SOURCE_REMOVE;
    }, pending);
  }

  static void Finish(Pending* p) {
    g_signal_handler_disconnect(gtk_recent_manager_get_default(), p->handler);
    if (p->timeout != 0) g_source_remove(p->timeout);
    delete p;
  }

  std::vector<std::string> before_;
};

// One open chooser: who is told, and what to take back from the recent list.
struct Choice {
  std::function<void(std::optional<std::string>)> done;
  RecentChoiceUndo recent;
};

void OnResponse(GtkNativeDialog* dialog, gint response, gpointer data) {
  auto* c = static_cast<Choice*>(data);
  std::optional<std::string> path;
  if (response == GTK_RESPONSE_ACCEPT) {
    char* name = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog));
    if (name != nullptr) path = std::string(name);
    g_free(name);
  }
  if (path) c->recent.Chosen(*path);
  c->done(std::move(path));
  delete c;
  g_object_unref(dialog);
}

}  // namespace

namespace {

// One filter, the union of every list, set as the current filter without
// being offered in a list: the chooser shows no filter names.
void FilterByExtensions(GtkFileChooser* chooser, const std::vector<std::string>& extensions) {
  if (extensions.empty()) return;
  GtkFileFilter* filter = GTK_FILE_FILTER(g_object_ref_sink(gtk_file_filter_new()));
  for (const auto& ext : extensions) {
    gtk_file_filter_add_pattern(filter, bridge::CaseInsensitivePattern(ext).c_str());
  }
  gtk_file_chooser_set_filter(chooser, filter);
  g_object_unref(filter);
}

void Show(GtkFileChooserNative* chooser, std::function<void(std::optional<std::string>)> done) {
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(chooser), TRUE);
  gtk_file_chooser_set_local_only(GTK_FILE_CHOOSER(chooser), TRUE);
  auto* choice = new Choice{std::move(done), {}};
  g_signal_connect(chooser, "response", G_CALLBACK(OnResponse), choice);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
}

}  // namespace

void ShowFileChooser(GtkWindow* parent, OpenDialogRequest request,
                     std::function<void(std::optional<std::string>)> done) {
  if (parent == nullptr) {
    done(std::nullopt);
    return;
  }
  GtkFileChooserNative* chooser = gtk_file_chooser_native_new(
      request.directory ? "Choose a folder" : "Choose a file", parent,
      request.directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN,
      "_Open", "_Cancel");
  if (!request.directory) FilterByExtensions(GTK_FILE_CHOOSER(chooser), request.extensions);
  Show(chooser, std::move(done));
}

void ShowSaveChooser(GtkWindow* parent, SaveDialogRequest request,
                     std::function<void(std::optional<std::string>)> done) {
  if (parent == nullptr) {
    done(std::nullopt);
    return;
  }
  GtkFileChooserNative* chooser =
      gtk_file_chooser_native_new("Save a file", parent, GTK_FILE_CHOOSER_ACTION_SAVE, "_Save", "_Cancel");
  GtkFileChooser* fc = GTK_FILE_CHOOSER(chooser);
  gtk_file_chooser_set_do_overwrite_confirmation(fc, TRUE);
  gtk_file_chooser_set_current_folder(fc, g_get_home_dir());
  if (!request.suggested_name.empty()) gtk_file_chooser_set_current_name(fc, request.suggested_name.c_str());
  FilterByExtensions(fc, request.extensions);
  Show(chooser, std::move(done));
}

}  // namespace orvanti::shell
