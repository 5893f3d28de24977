# The parallel and serial devices on a Linux kernel's own drivers (parport_pc, ppdev, 8250),
# inside a QEMU guest booted from Debian's kernel package. See tests/guest/run-guest.sh.
add_executable(guest_device_tests
  guest/GuestHardware.cpp guest/ParportGuestTest.cpp guest/SerialGuestTest.cpp)
target_link_libraries(guest_device_tests PRIVATE vadazu_platform vadazu_test_support GTest::gtest_main)
vadazu_warnings(guest_device_tests)

# Kernel, modules and initramfs are built from Debian's packages at test time and kept here.
set(VADAZU_GUEST_IMAGE ${CMAKE_BINARY_DIR}/guest-image)
set(VADAZU_RUN_GUEST ${CMAKE_CURRENT_SOURCE_DIR}/guest/run-guest.sh)

add_test(NAME guest_devices
  COMMAND ${VADAZU_RUN_GUEST} --cache ${VADAZU_GUEST_IMAGE}
          --work ${CMAKE_CURRENT_BINARY_DIR}/guest-devices --timeout 120
          --env VADAZU_TEST_GUEST=1 -- $<TARGET_FILE:guest_device_tests> --gtest_color=no)
# 77: the kernel package could not be downloaded and no image is cached.
set_tests_properties(guest_devices PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 180 LABELS guest)

# The whole program in the guest, its lines read from outside through QEMU's monitor.
if(TARGET vadazu)
  add_executable(guest_program_tests guest/GuestProgramTest.cpp)
  target_link_libraries(guest_program_tests PRIVATE GTest::gtest_main)
  target_compile_definitions(guest_program_tests PRIVATE
    VADAZU_RUN_GUEST="${VADAZU_RUN_GUEST}"
    VADAZU_GUEST_IMAGE="${VADAZU_GUEST_IMAGE}"
    VADAZU_GUEST_WORK="${CMAKE_CURRENT_BINARY_DIR}/guest-program"
    VADAZU_PROGRAM_JOB="${CMAKE_CURRENT_SOURCE_DIR}/guest/program-job.sh"
    VADAZU_FAILSAFE_JOB="${CMAKE_CURRENT_SOURCE_DIR}/guest/failsafe-job.sh"
    VADAZU_USB_JOB="${CMAKE_CURRENT_SOURCE_DIR}/guest/usb-job.sh"
    VADAZU_PROGRAM="$<TARGET_FILE:vadazu>")
  vadazu_warnings(guest_program_tests)
  add_dependencies(guest_program_tests vadazu)
  gtest_discover_tests(guest_program_tests DISCOVERY_TIMEOUT 30 TEST_PREFIX guest_program.
    PROPERTIES TIMEOUT 180 LABELS guest SKIP_REGULAR_EXPRESSION "\\[  SKIPPED \\]")
endif()
