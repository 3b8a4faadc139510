// The native file choosers behind WindowShell::ShowOpenDialog and
// ShowSaveDialog, on GTK. Each is modal to `parent` and does not block the
// loop: `done` is called once, on the main thread, with the absolute path
// chosen or nullopt (cancelled, closed, or no window to be modal to). Files
// are offered through one filter, the union of the request's extensions in
// any letter case, with no filter names shown; a folder request offers
// folders. The save chooser starts in the home folder with the suggested
// name and asks before it lets the user pick a file that exists.
//
// The chooser adds every chosen file to the account's list of recently used
// files (recently-used.xbel, shared by all programs). The choice takes its
// own entry back when it was not in the list as the chooser opened; every
// other entry stays.
//
// Threads: main thread.

#ifndef ORVANTI_MAIN_SHELL_GTK_FILE_CHOOSER_H_
#define ORVANTI_MAIN_SHELL_GTK_FILE_CHOOSER_H_

#include <gtk/gtk.h>

#include <functional>
#include <optional>
#include <string>

#include "shell/window_shell.h"

namespace orvanti::shell {

// `parent` may be null: `done` then gets nullopt at once.
void ShowFileChooser(GtkWindow* parent, OpenDialogRequest request,
                     std::function<void(std::optional<std::string>)> done);
void ShowSaveChooser(GtkWindow* parent, SaveDialogRequest request,
                     std::function<void(std::optional<std::string>)> done);

}  // namespace orvanti::shell

#endif  // ORVANTI_MAIN_SHELL_GTK_FILE_CHOOSER_H_
