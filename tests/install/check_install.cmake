# Installs the build into a scratch prefix and checks that the programs, the
# desktop entry, the icon set and the manual pages land where a desktop and
# man look for them, and that the manual page of alinor-format describes
# every option of its --help.
# Usage: cmake -DBUILD_DIR=... -DPREFIX=... -DWITH_UI=ON|OFF -P check_install.cmake
include(${CMAKE_CURRENT_LIST_DIR}/manual_pages.cmake)

file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${PREFIX}"
                RESULT_VARIABLE result OUTPUT_QUIET)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${result}")
endif()
set(expected bin/alinor-format share/man/man1/alinor-format.1.gz)
if(WITH_UI)
  list(APPEND expected bin/alinor share/applications/alinor.desktop
       share/icons/hicolor/scalable/apps/alinor.svg share/man/man1/alinor.1.gz)
  foreach(size 16 24 32 48 128)
    list(APPEND expected share/icons/hicolor/${size}x${size}/apps/alinor.png)
  endforeach()
endif()
foreach(path IN LISTS expected)
  if(NOT EXISTS "${PREFIX}/${path}")
    message(FATAL_ERROR "not installed: ${path}")
  endif()
endforeach()
execute_process(COMMAND "${PREFIX}/bin/alinor-format" --version RESULT_VARIABLE result
                OUTPUT_QUIET)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "the installed alinor-format does not run: ${result}")
endif()
check_manual_pages("${PREFIX}/share/man" "${PREFIX}/bin/alinor-format" ${WITH_UI})
file(REMOVE_RECURSE "${PREFIX}")
