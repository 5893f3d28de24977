# Engine behaviour in virtual time: no Qt, no hardware.
add_executable(engine_tests
  engine/SenderTest.cpp engine/PaddleTest.cpp engine/EventLoopTest.cpp
  engine/OperatorInputTest.cpp engine/ReliabilityTest.cpp engine/TranslateTest.cpp
  engine/MorseTest.cpp engine/KeyerModesTest.cpp engine/ControlProtocolTest.cpp
  engine/IdleTest.cpp engine/SendBufferTest.cpp)
target_link_libraries(engine_tests PRIVATE vadazu_engine GTest::gtest_main)
vadazu_warnings(engine_tests)
gtest_discover_tests(engine_tests DISCOVERY_TIMEOUT 30)

# The same engine on the real clock: one character, its edges against the timing table.
add_executable(realclock_tests engine/RealClockTest.cpp)
target_link_libraries(realclock_tests PRIVATE vadazu_engine vadazu_platform GTest::gtest_main)
vadazu_warnings(realclock_tests)
gtest_discover_tests(realclock_tests DISCOVERY_TIMEOUT 30 PROPERTIES RUN_SERIAL TRUE LABELS realtime)

# The iambic keyer against libcw's, which keys in real time on its own thread.
pkg_check_modules(LIBCW REQUIRED IMPORTED_TARGET libcw)
add_executable(libcw_oracle_tests engine/LibcwOracleTest.cpp)
target_link_libraries(libcw_oracle_tests PRIVATE vadazu_engine PkgConfig::LIBCW GTest::gtest_main)
vadazu_warnings(libcw_oracle_tests)
gtest_discover_tests(libcw_oracle_tests DISCOVERY_TIMEOUT 30 PROPERTIES RUN_SERIAL TRUE LABELS realtime)
