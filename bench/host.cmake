# The host's benchmarks: the bare GTK + WebKitGTK window that the cold-start
# and memory figures are compared with, and the bridge's own costs (envelope
# parsing, the router's round trip, readFileBytes of a large file).
# Run by scripts/bench.d/10-host.
pkg_check_modules(ORVANTI_BENCH_GTK REQUIRED IMPORTED_TARGET gtk+-3.0 webkit2gtk-4.1)

add_executable(host_bare_window ${CMAKE_CURRENT_LIST_DIR}/host_bare_window.cpp)
target_compile_options(host_bare_window PRIVATE -Wno-deprecated-declarations)
target_link_libraries(host_bare_window PRIVATE PkgConfig::ORVANTI_BENCH_GTK)

add_executable(host_bridge_bench ${CMAKE_CURRENT_LIST_DIR}/host_bridge_bench.cpp)
target_link_libraries(host_bridge_bench PRIVATE orvanti_bridge benchmark::benchmark)
