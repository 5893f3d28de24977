# The platform back ends: devices against a fake of their system calls, the side tone's
# samples, the keying record, the keying thread's clock and the signals.
add_executable(platform_tests
  platform/ParportDeviceTest.cpp platform/SerialDeviceTest.cpp platform/LineDeviceTest.cpp
  platform/FactoriesTest.cpp platform/DeviceKindsTest.cpp platform/SerialPaddleTest.cpp
  platform/PcSpeakerToneTest.cpp platform/FileRecorderTest.cpp
  platform/SideToneGeneratorTest.cpp platform/SideToneTimelineTest.cpp platform/SystemTest.cpp
  platform/ControlSocketTest.cpp platform/GuardianWatchTest.cpp platform/RealtimeKitTest.cpp)
target_link_libraries(platform_tests PRIVATE vadazu_platform vadazu_test_support GTest::gtest_main)
vadazu_warnings(platform_tests)
gtest_discover_tests(platform_tests DISCOVERY_TIMEOUT 30 NO_PRETTY_VALUES)

# The sound card for real: a private PulseAudio server, its null sink's monitor recorded while
# vadazu plays, and the samples checked (pitch, silence of 40000 Hz, element lengths, and
# multimon-ng decoding PARIS). Fails, never skips, when the sound tools are missing.
add_executable(sound_player platform/SoundPlayer.cpp)
target_link_libraries(sound_player PRIVATE vadazu_platform)
vadazu_warnings(sound_player)
add_executable(sound_analysis_tests platform/SoundAnalysisTest.cpp)
target_link_libraries(sound_analysis_tests PRIVATE GTest::gtest_main)
vadazu_warnings(sound_analysis_tests)
add_test(NAME SoundCard.RecordedSideTone
         COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/platform/sound_card_test.sh
                 $<TARGET_FILE:sound_player> $<TARGET_FILE:sound_analysis_tests>
                 ${CMAKE_CURRENT_BINARY_DIR}/sound-card)
# The audio library's plugins leave allocations that LeakSanitizer reports as leaks. The
# element lengths are measured in real time, so nothing else runs beside it.
set_tests_properties(SoundCard.RecordedSideTone PROPERTIES
                     ENVIRONMENT "ASAN_OPTIONS=detect_leaks=0" TIMEOUT 120 RUN_SERIAL TRUE)
