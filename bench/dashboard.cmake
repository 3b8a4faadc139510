# The dashboard's benchmarks: a probe that tells when the X screen stopped
# changing after a program was started (start-up to the full board drawn).
# Run by scripts/bench.d/50-dashboard with bench/dashboard_bench.mjs.
pkg_check_modules(ORVANTI_BENCH_X11 IMPORTED_TARGET x11 xdamage)
if(ORVANTI_BENCH_X11_FOUND)
  add_executable(screen_settle ${CMAKE_CURRENT_LIST_DIR}/screen_settle.cpp)
  target_link_libraries(screen_settle PRIVATE PkgConfig::ORVANTI_BENCH_X11)
else()
  message(STATUS "x11 or xdamage missing: no screen_settle, the dashboard's start-up figures cannot run")
endif()
