# The Debian package: `cpack -G DEB` in the build directory makes velmora_<version>_<arch>.deb.
set(CPACK_PACKAGE_NAME velmora)
set(CPACK_PACKAGE_VENDOR "Velmora developers")
set(CPACK_PACKAGE_CONTACT "Velmora developers <dev@velmora.example.org>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "compute and verify file checksums")
# Lines under 80 characters, as Debian wants the long description. Algorithms and tools are named as
# examples: the table of algorithms (src/hashing) is the one list of them.
string(CONCAT CPACK_PACKAGE_DESCRIPTION
  "Velmora collects files in a list, one by one or a whole folder tree at once,\n"
  "computes the checksum of each with SHA-256, BLAKE3, xxHash or one of many\n"
  "other algorithms and marks in red every file whose checksum changed since\n"
  "the previous run. The list can be exported to a text file and imported later\n"
  "to verify the files.\n"
  ".\n"
  "From the shell, velmora --check verifies the files named by the lists that\n"
  "checksum tools such as sha256sum, b3sum and xxhsum write, SFV files, tagged\n"
  "lists and its own, without a display; velmora --create writes such lists.")
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Velmora developers <dev@velmora.example.org>")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${PROJECT_HOMEPAGE_URL})
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Qt loads the SVG icon plugins at run time, and the program libcrypto when a digest needs it, so
# no linked library names their packages.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libqt6svg6 (>= 6.4), libssl3 (>= 3.0.0)")
# The web address opens through the desktop's default browser.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xdg-utils, fonts-dejavu-extra")

include(CPack)
