# Engine behaviour in virtual time: no Qt, no hardware.
add_executable(engine_tests
  engine/SenderTest.cpp engine/PaddleTest.cpp engine/EventLoopTest.cpp
  engine/OperatorInputTest.cpp engine/ReliabilityTest.cpp engine/TranslateTest.cpp
  engine/MorseTest.cpp engine/KeyerModesTest.cpp engine/ControlProtocolTest.cpp
  engine/ControlRequestsTest.cpp
  engine/MessagesTest.cpp engine/IdleTest.cpp engine/SendBufferTest.cpp engine/OnAirTest.cpp
  engine/ScheduleTest.cpp engine/PaddleSourceTest.cpp)
target_link_libraries(engine_tests PRIVATE vadazu_test_support GTest::gtest_main)
vadazu_warnings(engine_tests)
gtest_discover_tests(engine_tests DISCOVERY_TIMEOUT 30)
