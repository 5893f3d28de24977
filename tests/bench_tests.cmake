# The bench's picture writer: pure code, built here so it is tested without the bench.
add_executable(bench_plot_tests bench/ErrorPlotTest.cpp ${CMAKE_SOURCE_DIR}/bench/ErrorPlot.cpp
                                ${CMAKE_SOURCE_DIR}/bench/Stats.cpp)
target_include_directories(bench_plot_tests PRIVATE ${CMAKE_SOURCE_DIR})
target_link_libraries(bench_plot_tests PRIVATE Qt6::Core GTest::gtest_main)
vadazu_warnings(bench_plot_tests)
gtest_discover_tests(bench_plot_tests DISCOVERY_TIMEOUT 30)
