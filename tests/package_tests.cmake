# The Debian package: built from this build, validated, lintian, and the program it installs
# run under Xvfb as an unprivileged user (label "package"). Needs lintian, desktop-file-utils,
# appstream, dpkg-dev and librsvg2-bin.
add_test(NAME package_installs
  COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/package/check.sh ${CMAKE_BINARY_DIR}
          $<TARGET_FILE:program_tests>)
set_tests_properties(package_installs PROPERTIES LABELS package TIMEOUT 300)
