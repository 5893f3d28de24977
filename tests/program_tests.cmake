# The whole program from outside: each test starts its own Xvfb and runs build/console/vadazu
# in a folder of its own, with xdotool for the mouse and keyboard.
find_package(X11 REQUIRED)
add_executable(program_tests
  program/Harness.cpp program/KeyingTest.cpp program/SettingsFilesTest.cpp
  program/LongTextTest.cpp)
target_include_directories(program_tests PRIVATE ${CMAKE_SOURCE_DIR})
target_compile_definitions(program_tests PRIVATE VADAZU_PROGRAM="$<TARGET_FILE:vadazu>")
target_link_libraries(program_tests PRIVATE GTest::gtest_main Qt6::Gui X11::X11 Threads::Threads)
add_dependencies(program_tests vadazu)
vadazu_warnings(program_tests)
gtest_discover_tests(program_tests DISCOVERY_TIMEOUT 30 PROPERTIES LABELS program TIMEOUT 60)
