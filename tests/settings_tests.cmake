# The settings file layer: profile functions, safe saving, readers, LoadSettings, SaveSettings.
add_executable(settings_tests
  settings/ProfileTest.cpp settings/SafeSaveTest.cpp settings/ReadersTest.cpp
  settings/LoadSettingsTest.cpp settings/HostileFilesTest.cpp settings/SaveSettingsTest.cpp
  settings/FuzzRegressionTest.cpp settings/KeyingSettingsTest.cpp
  settings/SettingsLocationTest.cpp settings/SerialNumberTest.cpp
  fuzz/ProfileCheck.cpp)
target_link_libraries(settings_tests PRIVATE vadazu_settings vadazu_test_support GTest::gtest_main)
target_compile_definitions(settings_tests PRIVATE
  VADAZU_FUZZ_DIR="${CMAKE_CURRENT_SOURCE_DIR}/fuzz")
vadazu_warnings(settings_tests)
gtest_discover_tests(settings_tests DISCOVERY_TIMEOUT 30 PROPERTIES TIMEOUT 120)

# The profile layer under libFuzzer. Built by clang whatever compiler builds the rest, so the
# fuzzer also runs from a GCC build; new inputs go to the build folder, crashes too (copy a
# crash into tests/fuzz/regressions/ and the replay test keeps it checked).
if(VADAZU_FUZZ)
  find_program(VADAZU_CLANGXX NAMES clang++-14 clang++ REQUIRED)
  set(fuzz_sources
    ${CMAKE_SOURCE_DIR}/tests/fuzz/ProfileFuzz.cpp
    ${CMAKE_SOURCE_DIR}/tests/fuzz/ProfileCheck.cpp
    ${CMAKE_SOURCE_DIR}/settings/Profile.cpp
    ${CMAKE_SOURCE_DIR}/settings/SafeFile.cpp
    ${CMAKE_SOURCE_DIR}/settings/SettingsFile.cpp
    ${CMAKE_SOURCE_DIR}/engine/KeyerModes.cpp
    ${CMAKE_SOURCE_DIR}/engine/Text.cpp
    ${CMAKE_SOURCE_DIR}/engine/Translate.cpp)
  set(fuzz_headers
    ${CMAKE_SOURCE_DIR}/tests/fuzz/ProfileCheck.h
    ${CMAKE_SOURCE_DIR}/settings/Profile.h
    ${CMAKE_SOURCE_DIR}/settings/SafeFile.h
    ${CMAKE_SOURCE_DIR}/settings/SettingsFile.h
    ${CMAKE_SOURCE_DIR}/engine/KeyerModes.h
    ${CMAKE_SOURCE_DIR}/engine/Text.h
    ${CMAKE_SOURCE_DIR}/engine/Translate.h)
  # The project's warnings, less those only GCC knows.
  set(fuzz_warnings ${VADAZU_WARNINGS})
  list(REMOVE_ITEM fuzz_warnings -Wno-restrict)
  set(fuzz_exe ${CMAKE_CURRENT_BINARY_DIR}/profile_fuzz)
  add_custom_command(OUTPUT ${fuzz_exe}
    COMMAND ${VADAZU_CLANGXX} -std=c++20 -g -O1 -fno-omit-frame-pointer
            -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined
            ${fuzz_warnings}
            -I${CMAKE_SOURCE_DIR} ${fuzz_sources} -o ${fuzz_exe}
    DEPENDS ${fuzz_sources} ${fuzz_headers}
    COMMENT "Building the profile fuzzer with clang"
    VERBATIM)
  add_custom_target(profile_fuzz ALL DEPENDS ${fuzz_exe})

  set(fuzz_work ${CMAKE_CURRENT_BINARY_DIR}/fuzz-corpus)
  file(MAKE_DIRECTORY ${fuzz_work} ${CMAKE_CURRENT_BINARY_DIR}/fuzz-crashes)
  add_test(NAME settings_profile_fuzz
    COMMAND ${fuzz_exe} -max_total_time=60 -timeout=10 -rss_limit_mb=2048 -max_len=8192
            -artifact_prefix=${CMAKE_CURRENT_BINARY_DIR}/fuzz-crashes/
            ${fuzz_work} ${CMAKE_SOURCE_DIR}/tests/fuzz/corpus
            ${CMAKE_SOURCE_DIR}/tests/fuzz/regressions)
  set_tests_properties(settings_profile_fuzz PROPERTIES TIMEOUT 180 LABELS fuzz)
endif()
