# The embedded backend's benchmarks: the data path (own listener, durable
# reply, a second process), the board's shortcut query in a large store and
# the sign-in cost. Run by scripts/bench.d/30-cloud.
pkg_check_modules(ORVANTI_BENCH_SQLITE3 REQUIRED IMPORTED_TARGET sqlite3)

add_executable(cloud_bench ${CMAKE_CURRENT_LIST_DIR}/cloud_bench.cpp)
target_link_libraries(cloud_bench PRIVATE orvanti_cloud_client PkgConfig::ORVANTI_BENCH_SQLITE3 benchmark::benchmark
                                          Threads::Threads)
