# The window on the offscreen platform.
add_executable(console_tests console/QtTestMain.cpp console/MainWindowTest.cpp
                             console/SettingsWindowTest.cpp console/TranslationsTest.cpp
                             console/MessageBoxesTest.cpp console/PanelCacheTest.cpp)
target_link_libraries(console_tests PRIVATE vadazu_console vadazu_test_support GTest::gtest
                                            Qt6::Test)
vadazu_warnings(console_tests)
gtest_discover_tests(console_tests DISCOVERY_TIMEOUT 60
                     PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
