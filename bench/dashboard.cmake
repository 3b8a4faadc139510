# The dashboard's benchmarks: a probe that tells when the X screen stopped
# changing after a program was started (start-up to the full board drawn).
# Run by scripts/bench.d/50-dashboard with bench/dashboard_bench.mjs.
pkg_check_modules(ORVANTI_BENCH_X11 REQUIRED IMPORTED_TARGET x11 xdamage)

add_executable(screen_settle ${CMAKE_CURRENT_LIST_DIR}/screen_settle.cpp)
target_link_libraries(screen_settle PRIVATE PkgConfig::ORVANTI_BENCH_X11)
