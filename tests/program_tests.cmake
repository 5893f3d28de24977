# The whole program from outside: each test starts its own Xvfb and runs the built vadazu in a
# folder of its own, with xdotool for the mouse and keyboard (label "program").
find_package(X11 REQUIRED)
add_library(program_harness STATIC program/Harness.cpp)
target_include_directories(program_harness PUBLIC ${CMAKE_SOURCE_DIR})
target_compile_definitions(program_harness PRIVATE
  VADAZU_PROGRAM="$<TARGET_FILE:vadazu>"
  VADAZU_LSAN_SUPPRESSIONS="${CMAKE_CURRENT_SOURCE_DIR}/program/lsan-suppressions.txt")
target_link_libraries(program_harness PUBLIC GTest::gtest Qt6::Gui X11::X11 Threads::Threads)
add_dependencies(program_harness vadazu)
if(VADAZU_ASAN)
  target_compile_definitions(program_harness PUBLIC VADAZU_PROGRAM_SANITIZED=1)
endif()
vadazu_warnings(program_harness)

add_executable(program_tests
  program/TxTest.cpp program/SettingsFilesTest.cpp program/ScreenshotTest.cpp
  program/SettingsWindowTest.cpp program/CommandLineTest.cpp
  program/WindowManagerTest.cpp program/KeyboardPaddleTest.cpp program/ConfigFolderTest.cpp
  program/LanguageTest.cpp program/TlfTest.cpp program/ControlPortTest.cpp
  program/FailSafeTest.cpp program/MessagesTest.cpp)
target_link_libraries(program_tests PRIVATE program_harness GTest::gtest_main)
vadazu_warnings(program_tests)
gtest_discover_tests(program_tests DISCOVERY_TIMEOUT 30 NO_PRETTY_VALUES
                     PROPERTIES LABELS program TIMEOUT 60)

# Their bounds hold the test's own observation lag: they run alone.
add_executable(program_timing_tests program/TimingTest.cpp program/LongTextTest.cpp
  program/KeyerModeTest.cpp program/PaddleInputTest.cpp)
target_link_libraries(program_timing_tests PRIVATE program_harness GTest::gtest_main)
# A serial port that exists only in the program it is preloaded into: the bench's shim.
add_library(program_serial_shim MODULE ${CMAKE_SOURCE_DIR}/bench/SerialShim.cpp)
target_include_directories(program_serial_shim PRIVATE ${CMAKE_SOURCE_DIR})
target_link_libraries(program_serial_shim PRIVATE ${CMAKE_DL_LIBS})
add_dependencies(program_timing_tests program_serial_shim)
target_compile_definitions(program_timing_tests PRIVATE
  VADAZU_SERIAL_SHIM="$<TARGET_FILE:program_serial_shim>")
vadazu_warnings(program_timing_tests)
gtest_discover_tests(program_timing_tests DISCOVERY_TIMEOUT 30 NO_PRETTY_VALUES
                     PROPERTIES LABELS program RUN_SERIAL TRUE TIMEOUT 60)

# RealtimeKit for real: a private system bus, rtkit-daemon and polkitd on it, the program as an
# unprivileged user.
find_package(PkgConfig REQUIRED)
pkg_check_modules(SYSTEMD REQUIRED IMPORTED_TARGET libsystemd)
add_executable(program_rtkit_tests program/RealtimeKitTest.cpp)
target_link_libraries(program_rtkit_tests PRIVATE program_harness PkgConfig::SYSTEMD
                      GTest::gtest_main)
vadazu_warnings(program_rtkit_tests)
gtest_discover_tests(program_rtkit_tests DISCOVERY_TIMEOUT 30 NO_PRETTY_VALUES
                     PROPERTIES LABELS program TIMEOUT 60)

# README's and the man page's options against --help; the keyer's classes in their files.
target_sources(program_tests PRIVATE program/DocumentationTest.cpp program/SourceLayoutTest.cpp)
target_compile_definitions(program_tests PRIVATE VADAZU_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
