# The engine in real time: on the program's clock, and beside libcw's keyer.
find_package(PkgConfig REQUIRED)
# The same engine on the real clock: one character, its edges against the timing table.
add_executable(realclock_tests engine/RealClockTest.cpp)
target_link_libraries(realclock_tests PRIVATE vadazu_platform vadazu_test_support GTest::gtest_main)
vadazu_warnings(realclock_tests)
gtest_discover_tests(realclock_tests DISCOVERY_TIMEOUT 30 PROPERTIES RUN_SERIAL TRUE LABELS realtime)

# The iambic keyer against libcw's, which keys in real time on its own thread.
pkg_check_modules(LIBCW REQUIRED IMPORTED_TARGET libcw)
add_executable(libcw_oracle_tests engine/LibcwOracleTest.cpp)
target_link_libraries(libcw_oracle_tests PRIVATE vadazu_test_support PkgConfig::LIBCW GTest::gtest_main)
vadazu_warnings(libcw_oracle_tests)
gtest_discover_tests(libcw_oracle_tests DISCOVERY_TIMEOUT 30 PROPERTIES RUN_SERIAL TRUE LABELS realtime)
