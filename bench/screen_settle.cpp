// screen_settle: starts a command and tells when the X screen stopped
// changing, for start-up benchmarks of a program that cannot report its own
// "everything drawn" moment (the full board appears in steps, as its data
// arrives, long after the entry document was drawn).
//
//   screen_settle [--quiet-ms N] [--timeout-ms N] [--after-file F] -- COMMAND [ARG...]
//
// Watches the whole screen of $DISPLAY through the DAMAGE extension, from
// just before COMMAND is started (fork + exec; the clock starts before the
// fork). The screen counts as settled once F exists (when given; the caller
// creates it when it knows the program has everything it needs, e.g. every
// picture it asked for was answered) and nothing was drawn for N ms
// (default 1000). Then prints one line on standard output:
//
//   drawn_ms=<exec to the last drawing before the quiet period> events=<count> after_ms=<exec to F seen>
//
// sends COMMAND SIGTERM, waits for it (SIGKILL after 15 s) and exits 0.
// Exits 1, after stopping COMMAND, when COMMAND ends first, the time limit
// (default 60000 ms) passes, or the display has no DAMAGE extension.
#include <X11/Xlib.h>
#include <X11/extensions/Xdamage.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

double NowMs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

bool Exists(const std::string& path) {
  struct stat st;
  return !path.empty() && stat(path.c_str(), &st) == 0;
}

// SIGTERM, then SIGKILL after 15 s; reaps the child. True when it was still running.
void Stop(pid_t pid) {
  kill(pid, SIGTERM);
  for (int i = 0; i < 150; ++i) {
    if (waitpid(pid, nullptr, WNOHANG) == pid) return;
    usleep(100000);
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
}

int Usage() {
  std::fprintf(stderr,
               "usage: screen_settle [--quiet-ms N] [--timeout-ms N] [--after-file F] -- COMMAND [ARG...]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  double quiet_ms = 1000;
  double timeout_ms = 60000;
  std::string after_file;
  int i = 1;
  for (; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--") {
      ++i;
      break;
    }
    if (i + 1 >= argc) return Usage();
    if (a == "--quiet-ms") {
      quiet_ms = std::atof(argv[++i]);
    } else if (a == "--timeout-ms") {
      timeout_ms = std::atof(argv[++i]);
    } else if (a == "--after-file") {
      after_file = argv[++i];
    } else {
      return Usage();
    }
  }
  if (i >= argc) return Usage();

  Display* dpy = XOpenDisplay(nullptr);
  if (dpy == nullptr) {
    std::fprintf(stderr, "screen_settle: cannot open the display\n");
    return 1;
  }
  int damage_event = 0;
  int damage_error = 0;
  if (!XDamageQueryExtension(dpy, &damage_event, &damage_error)) {
    std::fprintf(stderr, "screen_settle: the display has no DAMAGE extension\n");
    return 1;
  }
  // Damage on the root window covers everything drawn on the screen.
  Damage damage = XDamageCreate(dpy, DefaultRootWindow(dpy), XDamageReportNonEmpty);
  XSync(dpy, False);

  const double t0 = NowMs();
  const pid_t child = fork();
  if (child < 0) {
    std::perror("screen_settle: fork");
    return 1;
  }
  if (child == 0) {
    close(ConnectionNumber(dpy));
    execvp(argv[i], argv + i);
    std::perror("screen_settle: exec");
    _exit(127);
  }

  double last_draw = -1;
  double after_seen = after_file.empty() ? 0 : -1;
  long events = 0;
  const int fd = ConnectionNumber(dpy);
  for (;;) {
    while (XPending(dpy) > 0) {
      XEvent ev;
      XNextEvent(dpy, &ev);
      if (ev.type == damage_event + XDamageNotify) {
        last_draw = NowMs() - t0;
        ++events;
        // Clears the damage so that the next drawing reports again.
        XDamageSubtract(dpy, damage, None, None);
      }
    }
    const double now = NowMs() - t0;
    if (after_seen < 0 && Exists(after_file)) after_seen = now;
    if (after_seen >= 0 && last_draw >= 0 && now - last_draw >= quiet_ms && now - after_seen >= quiet_ms) {
      std::printf("drawn_ms=%.1f events=%ld after_ms=%.1f\n", last_draw, events, after_seen);
      std::fflush(stdout);
      Stop(child);
      return 0;
    }
    if (waitpid(child, nullptr, WNOHANG) == child) {
      std::fprintf(stderr, "screen_settle: the command ended before the screen settled\n");
      return 1;
    }
    if (now >= timeout_ms) {
      std::fprintf(stderr, "screen_settle: the screen did not settle within %.0f ms\n", timeout_ms);
      Stop(child);
      return 1;
    }
    pollfd p = {fd, POLLIN, 0};
    poll(&p, 1, 10);
  }
}
