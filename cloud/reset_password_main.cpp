// orvanti-reset-password: completes a password reset with the code from the
// reset message in <data dir>/outbox/.
//
//   orvanti-reset-password --code CODE [--data-dir DIR]
//
// The new password is read from standard input (one line; typed without echo
// on a terminal), never from the command line. The data directory defaults
// to the app's ($ORVANTI_DATA_DIR, else $XDG_DATA_HOME/orvanti, else
// ~/.local/share/orvanti). Every session of the account is signed out.
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <string>

#include "cloud/backend.h"

namespace {
int Usage() {
  fprintf(stderr, "usage: orvanti-reset-password --code CODE [--data-dir DIR]  (new password on stdin)\n");
  return 2;
}
}  // namespace

int main(int argc, char** argv) {
  std::string code;
  std::filesystem::path dir = orvanti::cloud::DefaultDataDir();
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--code" && i + 1 < argc) {
      code = argv[++i];
    } else if (a == "--data-dir" && i + 1 < argc) {
      dir = argv[++i];
    } else {
      return Usage();
    }
  }
  if (code.empty()) return Usage();
  if (!std::filesystem::exists(dir / "cloud.sqlite3")) {
    fprintf(stderr, "orvanti-reset-password: no cloud database at %s\n", (dir / "cloud.sqlite3").c_str());
    return 1;
  }
  bool tty = isatty(STDIN_FILENO);
  termios old{};
  if (tty) {
    fprintf(stderr, "New password: ");
    tcgetattr(STDIN_FILENO, &old);
    termios quiet = old;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    tcsetattr(STDIN_FILENO, TCSANOW, &quiet);
  }
  std::string password;
  std::getline(std::cin, password);
  if (!password.empty() && password.back() == '\r') password.pop_back();
  if (tty) {
    tcsetattr(STDIN_FILENO, TCSANOW, &old);
    fprintf(stderr, "\n");
  }
  orvanti::cloud::Options opt;
  opt.data_dir = dir;
  opt.watch_other_processes = false;
  auto opened = orvanti::cloud::Backend::Open(std::move(opt));
  if (auto* err = std::get_if<orvanti::cloud::Status>(&opened)) {
    fprintf(stderr, "orvanti-reset-password: %s\n", err->message().c_str());
    return 1;
  }
  auto& backend = std::get<std::unique_ptr<orvanti::cloud::Backend>>(opened);
  std::string email;
  orvanti::cloud::Status st = backend->CompletePasswordReset(code, password, &email);
  if (!st.ok()) {
    fprintf(stderr, "orvanti-reset-password: %s\n", st.message().c_str());
    return 1;
  }
  printf("The password of %s was changed; sign in with the new one.\n", email.c_str());
  return 0;
}
