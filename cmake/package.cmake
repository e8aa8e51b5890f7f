# The Debian package: `cmake --build build --target package` (or `make package`) writes
# druvo_<version>_<arch>.deb into the build folder from what `cmake --install` installs.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME druvo)
set(CPACK_PACKAGE_VENDOR Druvo)
set(CPACK_PACKAGE_CONTACT "Druvo developers <dev@druvo.app>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "find and remove regenerable build artifacts")
set(CPACK_PACKAGE_DESCRIPTION
    "Druvo finds the build artifacts that software development leaves behind
and that a build can make again: Rust target folders, node_modules, build
outputs, package-manager and compiler caches, and Rust toolchains that no
project pins. It tells how much space they take and removes what you
choose, or what has not been touched for a number of days.

This package holds the druvo command and the druvo_menu tray application.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "jq")
if(TARGET druvo_menu)
  # Theme icons are mostly SVG, read by a Qt plugin that no binary links against.
  set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libqt6svg6")
endif()
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
include(CPack)
