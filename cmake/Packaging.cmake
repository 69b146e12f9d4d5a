# `cpack -G DEB` in the build folder makes a Debian package of everything that
# `cmake --install` installs, under /usr. Its dependencies are computed from
# the libraries the programs link (dpkg-shlibdeps), plus ICU's, which the
# programs open when first needed, and Qt's translations, which the desktop
# program loads at start.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME alinor)
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_CONTACT "Alinor developers <alinor@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "PureBasic source formatter")
set(CPACK_PACKAGE_DESCRIPTION
    "Alinor reformats PureBasic source files: indentation from keyword tables, one blank or none between tokens, comment markers; literals, comment text and letter case stay as written, and each file keeps its encoding. alinor is a small French desktop program, alinor-format its command-line twin.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION devel)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
string(REGEX MATCH "^[0-9]+" ALINOR_ICU_MAJOR "${ICU_VERSION}")
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libicu${ALINOR_ICU_MAJOR}")
if(ALINOR_BUILD_UI)
  string(APPEND CPACK_DEBIAN_PACKAGE_DEPENDS ", qt6-translations-l10n")
endif()
include(CPack)
