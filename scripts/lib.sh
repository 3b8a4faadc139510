# shellcheck shell=bash disable=SC2034
# Shell helpers shared by the suite and benchmark scripts; source it:
#   . "$(dirname "$0")/../lib.sh"
# Functions that can fail return non-zero and leave the reason in lib_reason,
# for the caller's own failure line.

lib_reason=""

# Prints FILE without terminal colour sequences.
strip_ansi() {
  sed 's/\x1b\[[0-9;]*m//g' "$1"
}

# Stops PID: SIGTERM, up to SECONDS for it to exit, then SIGKILL; reaps it.
# Does nothing for an empty PID or one that is already gone.
stop_pid() {
  local pid="$1" wait_s="$2"
  [ -n "$pid" ] || return 0
  kill -TERM "$pid" 2>/dev/null || return 0
  for _ in $(seq $((wait_s * 10))); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  kill -KILL "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
  return 0
}

# Starts an Xvfb on the first display between FIRST and LAST that nobody uses
# (no socket and no lock file) and waits for its socket. Sets xvfb_pid (for the
# caller's clean-up: it stays set while the server may still be running) and
# exports DISPLAY; unsets WAYLAND_DISPLAY.
start_xvfb() {
  local first="$1" last="$2" n display=""
  for n in $(seq "$first" "$last"); do
    if [ ! -e "/tmp/.X11-unix/X$n" ] && [ ! -e "/tmp/.X$n-lock" ]; then display="$n"; break; fi
  done
  if [ -z "$display" ]; then
    lib_reason="no free X display between :$first and :$last"
    return 1
  fi
  Xvfb ":$display" -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 50); do
    [ -e "/tmp/.X11-unix/X$display" ] && break
    if ! kill -0 "$xvfb_pid" 2>/dev/null; then
      wait "$xvfb_pid" 2>/dev/null
      xvfb_pid=""
      break
    fi
    sleep 0.1
  done
  if [ ! -e "/tmp/.X11-unix/X$display" ]; then
    lib_reason="Xvfb :$display did not start"
    return 1
  fi
  export DISPLAY=":$display"
  unset WAYLAND_DISPLAY
}

# Sets the array `runner` to the node:test command for the test files under
# DIR (or the files and folders given): one file at a time, a per-test timeout, node's line-per-test reporter, inside one
# private session bus when dbus-run-session is there (it ends with the run,
# instead of the one GLib would start on demand for the display and leave
# behind).
node_test_runner() {
  runner=(node --test --test-concurrency=1 --test-timeout=120000 --test-reporter=spec "$@")
  if command -v dbus-run-session >/dev/null; then runner=(dbus-run-session -- "${runner[@]}"); fi
}

# Reads node:test's closing counts from the log FILE into test_pass,
# test_fail and test_todo (0 when a count is missing).
node_test_counts() {
  local plain
  plain="$(strip_ansi "$1")"
  test_pass="$(grep -E '^ℹ pass [0-9]+' <<<"$plain" | tail -n1 | grep -Eo '[0-9]+' || echo 0)"
  test_fail="$(grep -E '^ℹ fail [0-9]+' <<<"$plain" | tail -n1 | grep -Eo '[0-9]+' || echo 0)"
  test_todo="$(grep -E '^ℹ todo [0-9]+' <<<"$plain" | tail -n1 | grep -Eo '[0-9]+' || echo 0)"
}

# Prints Vitest's summary from the log FILE without its label: "N passed (N)",
# "P passed | S skipped (N)" or "F failed | P passed (N)"; nothing when the
# log has none.
vitest_summary() {
  strip_ansi "$1" | grep -E '^ +Tests +' | tail -n 1 | sed 's/^ *Tests *//'
}

# Prints the number of tests Vitest's log FILE reports as passed (0 if none).
vitest_passed() {
  vitest_summary "$1" | grep -Eo '[0-9]+ passed' | grep -Eo '[0-9]+' || echo 0
}

# Waits for deploy/firebase/emulators.mjs (process PID, started with
# --env-out ENV_FILE) to write its ready line, at most SECONDS. Returns 0 when
# ready, 1 when the process exited first, 2 on the time limit; lib_reason says
# which.
wait_for_emulators() {
  local env_file="$1" pid="$2" seconds="$3"
  for _ in $(seq $((seconds * 10))); do
    grep -q '^ORVANTI_EMULATORS_READY=1$' "$env_file" 2>/dev/null && return 0
    if ! kill -0 "$pid" 2>/dev/null; then
      # It may have written the ready line just before it went.
      grep -q '^ORVANTI_EMULATORS_READY=1$' "$env_file" 2>/dev/null && return 0
      lib_reason="the emulators did not start"
      return 1
    fi
    sleep 0.1
  done
  grep -q '^ORVANTI_EMULATORS_READY=1$' "$env_file" 2>/dev/null && return 0
  lib_reason="the emulators were not ready within $seconds s"
  return 2
}

# Runs a libFuzzer target: FUZZER LOG [fuzzer options and corpus dirs...].
# Crash inputs go to build/fuzz/artifacts/ under ORVANTI_ROOT ($root), which
# outlives the caller's temp dir. Returns the fuzzer's status; on a failure
# fuzz_artifact names the input it wrote (empty when none).
run_fuzzer() {
  local fuzzer="$1" log="$2" status
  shift 2
  local artifacts="${root:?}/build/fuzz/artifacts/"
  mkdir -p "$artifacts"
  fuzz_artifact=""
  "$fuzzer" -artifact_prefix="$artifacts" "$@" >"$log" 2>&1
  status=$?
  if [ "$status" -ne 0 ]; then
    fuzz_artifact="$(grep -Eo 'Test unit written to [^ ]+' "$log" | tail -n1 | sed 's/^Test unit written to //')"
  fi
  return "$status"
}
