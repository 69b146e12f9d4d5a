# Builds the Debian package with cpack, unpacks it into a scratch folder and
# checks its files, its Depends and that the unpacked alinor-format runs.
# Usage: cmake -DBUILD_DIR=... -DSCRATCH=... -DWITH_UI=ON|OFF -DVERSION=... -P check_package.cmake
include(${CMAKE_CURRENT_LIST_DIR}/manual_pages.cmake)

file(REMOVE_RECURSE "${SCRATCH}")
file(MAKE_DIRECTORY "${SCRATCH}")
execute_process(COMMAND cpack -G DEB --config "${BUILD_DIR}/CPackConfig.cmake" -B "${SCRATCH}"
                WORKING_DIRECTORY "${SCRATCH}" RESULT_VARIABLE result OUTPUT_VARIABLE output
                ERROR_VARIABLE output)
file(GLOB packages "${SCRATCH}/alinor_*.deb")
list(LENGTH packages count)
if(NOT result EQUAL 0 OR NOT count EQUAL 1)
  message(FATAL_ERROR "cpack -G DEB failed: ${result}\n${output}")
endif()

execute_process(COMMAND dpkg-deb -f "${packages}" Package Version Depends
                OUTPUT_VARIABLE fields RESULT_VARIABLE result)
set(needed "Package: alinor" "Version: ${VERSION}" "libc6 (" "libstdc++6 (" "libicu")
if(WITH_UI)
  list(APPEND needed "qt6-translations-l10n" "libqt6widgets6 (" "libpng16-16 (")
endif()
foreach(text IN LISTS needed)
  string(FIND "${fields}" "${text}" at)
  if(NOT result EQUAL 0 OR at EQUAL -1)
    message(FATAL_ERROR "the package lacks ${text}:\n${fields}")
  endif()
endforeach()

set(root "${SCRATCH}/root")
execute_process(COMMAND dpkg-deb -x "${packages}" "${root}" RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "dpkg-deb -x failed: ${result}")
endif()
file(GLOB_RECURSE files RELATIVE "${root}" "${root}/*")
list(SORT files)
set(expected usr/bin/alinor-format usr/share/man/man1/alinor-format.1.gz)
if(WITH_UI)
  list(APPEND expected usr/bin/alinor usr/share/applications/alinor.desktop
       usr/share/icons/hicolor/scalable/apps/alinor.svg usr/share/man/man1/alinor.1.gz)
  foreach(size 16 24 32 48 128)
    list(APPEND expected usr/share/icons/hicolor/${size}x${size}/apps/alinor.png)
  endforeach()
endif()
list(SORT expected)
if(NOT files STREQUAL expected)
  message(FATAL_ERROR "the package holds\n  ${files}\ninstead of\n  ${expected}")
endif()

execute_process(COMMAND "${root}/usr/bin/alinor-format" --version
                OUTPUT_VARIABLE version RESULT_VARIABLE result)
if(NOT result EQUAL 0 OR NOT version STREQUAL "alinor-format ${VERSION}\n")
  message(FATAL_ERROR "the unpacked alinor-format --version: ${result} ${version}")
endif()
check_manual_pages("${root}/usr/share/man" "${root}/usr/bin/alinor-format" ${WITH_UI})
file(REMOVE_RECURSE "${SCRATCH}")
