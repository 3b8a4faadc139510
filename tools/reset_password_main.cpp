// orvanti-reset-password: completes a password reset with the code from the
// reset message in <data dir>/outbox/.
//
//   orvanti-reset-password [--data-dir DIR]
//
// Standard input holds two lines: the reset code, then the new password
// (on a terminal both are asked for and typed without echo). Neither is ever
// taken from the command line, where other local users could read it and
// the shell would keep it in its history. The data directory defaults to the
// app's ($ORVANTI_DATA_DIR, else $XDG_DATA_HOME/orvanti, else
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
  fprintf(stderr,
          "usage: orvanti-reset-password [--data-dir DIR]  (reset code, then new password, one line each on stdin)\n");
  return 2;
}

// Turns terminal echo off for its lifetime when standard input is a terminal.
class QuietInput {
 public:
  QuietInput() : tty_(isatty(STDIN_FILENO) != 0) {
    if (tty_ && tcgetattr(STDIN_FILENO, &old_) == 0) {
      termios quiet = old_;
      quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
      tcsetattr(STDIN_FILENO, TCSANOW, &quiet);
    } else {
      tty_ = false;
    }
  }
  ~QuietInput() {
    if (tty_) tcsetattr(STDIN_FILENO, TCSANOW, &old_);
  }
  QuietInput(const QuietInput&) = delete;
  QuietInput& operator=(const QuietInput&) = delete;

  // Reads one line, prompting first on a terminal. False at end of input.
  bool ReadLine(const char* prompt, std::string* line) {
    if (tty_) fprintf(stderr, "%s", prompt);
    bool got = static_cast<bool>(std::getline(std::cin, *line));
    if (tty_) fprintf(stderr, "\n");
    if (!line->empty() && line->back() == '\r') line->pop_back();
    return got;
  }

 private:
  bool tty_;
  termios old_{};
};
}  // namespace

int main(int argc, char** argv) {
  std::string no_dir;
  std::filesystem::path dir = orvanti::cloud::DefaultDataDir(&no_dir);
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--data-dir" && i + 1 < argc) {
      dir = argv[++i];
    } else {
      return Usage();
    }
  }
  if (dir.empty()) {
    fprintf(stderr, "orvanti-reset-password: %s (or give --data-dir)\n", no_dir.c_str());
    return 1;
  }
  if (!std::filesystem::exists(dir / "cloud.sqlite3")) {
    fprintf(stderr, "orvanti-reset-password: no cloud database at %s\n", (dir / "cloud.sqlite3").c_str());
    return 1;
  }
  std::string code, password;
  {
    QuietInput in;
    if (!in.ReadLine("Reset code: ", &code) || code.empty()) {
      fprintf(stderr, "orvanti-reset-password: no reset code on standard input\n");
      return 2;
    }
    if (!in.ReadLine("New password: ", &password)) {
      fprintf(stderr, "orvanti-reset-password: no new password on standard input\n");
      return 2;
    }
  }
  orvanti::cloud::Options opt;
  opt.data_dir = dir;
  opt.watch_other_processes = false;
  auto opened = orvanti::cloud::Backend::Open(std::move(opt));
  if (auto* err = std::get_if<orvanti::cloud::Status>(&opened)) {
    fprintf(stderr, "orvanti-reset-password: %s\n", err->message.c_str());
    return 1;
  }
  auto& backend = std::get<std::unique_ptr<orvanti::cloud::Backend>>(opened);
  std::string email;
  orvanti::cloud::Status st = backend->CompletePasswordReset(code, password, &email);
  if (!st.ok()) {
    fprintf(stderr, "orvanti-reset-password: %s\n", st.message.c_str());
    return 1;
  }
  printf("The password of %s was changed; sign in with the new one.\n", email.c_str());
  return 0;
}
