# The Windows layout: everything in one folder, as a Windows program ships.
#   qx84r.exe, qx84rctl.exe      the programs
#   qx84r-sim.exe                the simulated controller (--simulate), on TCP
#   Qt6*.dll, lib*.dll           the Qt and MinGW runtime libraries they load
#   platforms/qwindows.dll       Qt's Windows platform plugin (the window needs it)
#   styles/qwindowsvistastyle.dll  the native look
#   README.txt, pictures/        the user's guide and the pictures it names
#   NOTICE.txt, licenses/        the licences of what ships with the programs
# Qt finds its plugins in the program's folder, so no qt.conf is needed.
# Every .exe and .dll is stripped when installed. `cpack -G ZIP` makes
# qx84r-VERSION-windows-x64.zip; `cpack -G NSIS` an installer (needs makensis).

foreach(program qx84r qx84rctl qx84r-sim)
  if(TARGET ${program})
    install(TARGETS ${program} RUNTIME DESTINATION .)
  endif()
endforeach()

# The kit's folders: Qt's DLLs sit in <kit>/bin next to the MinGW runtime the
# kit script copies there; the licence texts in <kit>/licenses.
get_target_property(qx84r_qt_core_dll Qt6::Core IMPORTED_LOCATION_RELEASE)
if(NOT qx84r_qt_core_dll)
  get_target_property(qx84r_qt_core_dll Qt6::Core IMPORTED_LOCATION)
endif()
get_filename_component(QX84R_KIT_BIN "${qx84r_qt_core_dll}" DIRECTORY)
get_filename_component(QX84R_KIT "${QX84R_KIT_BIN}" DIRECTORY)

set(qx84r_qt_modules Core Network)
if(TARGET qx84r)
  list(APPEND qx84r_qt_modules Gui Widgets)
endif()
foreach(module ${qx84r_qt_modules})
  install(FILES $<TARGET_FILE:Qt6::${module}> DESTINATION .)
endforeach()
foreach(dll libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll)
  if(NOT EXISTS "${QX84R_KIT_BIN}/${dll}")
    message(FATAL_ERROR "${dll} is missing from ${QX84R_KIT_BIN}; rebuild the Qt piece (tools/windows/build-piece.sh qt6-base)")
  endif()
  install(FILES "${QX84R_KIT_BIN}/${dll}" DESTINATION .)
endforeach()
if(TARGET qx84r)
  install(FILES $<TARGET_FILE:Qt6::QWindowsIntegrationPlugin> DESTINATION platforms)
  install(FILES $<TARGET_FILE:Qt6::QWindowsVistaStylePlugin> DESTINATION styles)
endif()

# libgit2 and the libraries it is built on, linked into qx84rctl.exe: the
# licence texts each piece keeps in <piece>/licenses.
if(QX84R_LIBGIT2_LIBRARY)
  foreach(library LIBGIT2 PCRE2 HTTP_PARSER ZLIB)
    get_filename_component(qx84r_piece_lib "${QX84R_${library}_LIBRARY}" DIRECTORY)
    file(GLOB qx84r_piece_licenses "${qx84r_piece_lib}/../licenses/*.txt")
    install(FILES ${qx84r_piece_licenses} DESTINATION licenses/libgit2)
  endforeach()
endif()

# The user's guide (README.txt, with Windows' CRLF line ends, as Notepad
# of every Windows version shows them), the pictures it names, and the
# licences.
file(READ ${CMAKE_CURRENT_LIST_DIR}/README.txt qx84r_guide)
string(REPLACE "\r\n" "\n" qx84r_guide "${qx84r_guide}")
string(REPLACE "\n" "\r\n" qx84r_guide "${qx84r_guide}")
file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/README.txt "${qx84r_guide}")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/README.txt)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/README.txt DESTINATION .)
install(FILES ${PROJECT_SOURCE_DIR}/docs/window.png ${PROJECT_SOURCE_DIR}/docs/traffic.png
              ${PROJECT_SOURCE_DIR}/docs/window-ja.png DESTINATION pictures)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/NOTICE.txt DESTINATION .)
install(DIRECTORY "${QX84R_KIT}/licenses/qt6-base/" DESTINATION licenses/Qt
        PATTERN "LicenseRef-Qt-Commercial.txt" EXCLUDE)
# Debian's file-by-file copyright list of qt6-base. The kit is built against
# the host's Qt tools, which must be the same Qt release, so the list that
# came with the host's libqt6core6 is the list of the kit's source package.
if(EXISTS "${QX84R_KIT}/licenses/qt6-base-copyright.txt")
  install(FILES "${QX84R_KIT}/licenses/qt6-base-copyright.txt" DESTINATION licenses/Qt)
elseif(EXISTS /usr/share/doc/libqt6core6/copyright)
  install(FILES /usr/share/doc/libqt6core6/copyright DESTINATION licenses/Qt
          RENAME qt6-base-copyright.txt)
else()
  message(FATAL_ERROR "/usr/share/doc/libqt6core6/copyright is missing; install libqt6core6 (./dev windows does)")
endif()
# libstdc++ and libgcc: GPL 3 with the GCC Runtime Library Exception (both in
# Debian's copyright file of the runtime); winpthreads: the MIT (expat) and
# BSD notices in the copyright file of mingw-w64.
set(qx84r_mingw_notices
    "/usr/share/doc/gcc-mingw-w64-x86-64-posix-runtime/copyright|gcc-runtime-copyright.txt"
    "/usr/share/common-licenses/GPL-3|GPL-3.txt"
    "/usr/share/doc/mingw-w64-x86-64-dev/copyright|mingw-w64-copyright.txt")
foreach(entry ${qx84r_mingw_notices})
  string(REPLACE "|" ";" entry "${entry}")
  list(GET entry 0 from)
  list(GET entry 1 to)
  if(NOT EXISTS "${from}")
    message(FATAL_ERROR "${from} is missing; install the MinGW-w64 packages (./dev windows does)")
  endif()
  install(FILES "${from}" DESTINATION licenses/MinGW RENAME "${to}")
endforeach()

# Strip every program and library that was installed (the kit's DLLs too).
find_program(QX84R_MINGW_STRIP NAMES x86_64-w64-mingw32-strip REQUIRED)
install(CODE "
  file(GLOB_RECURSE qx84r_binaries \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/*.exe\" \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/*.dll\")
  foreach(binary \${qx84r_binaries})
    execute_process(COMMAND \"${QX84R_MINGW_STRIP}\" --strip-unneeded \"\${binary}\" RESULT_VARIABLE rc)
    if(NOT rc EQUAL 0)
      message(FATAL_ERROR \"could not strip \${binary}\")
    endif()
  endforeach()
")
# Then the programs are signed, when a certificate is given
# (QX84R_SIGN_CERT and QX84R_SIGN_KEY in the environment of cpack; see
# sign.sh); without one they stay as they are.
install(CODE "
  if(DEFINED ENV{QX84R_SIGN_CERT} AND NOT \"\$ENV{QX84R_SIGN_CERT}\" STREQUAL \"\")
    file(GLOB qx84r_programs \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/*.exe\")
    execute_process(COMMAND \"${CMAKE_CURRENT_LIST_DIR}/sign.sh\" \${qx84r_programs} RESULT_VARIABLE rc)
    if(NOT rc EQUAL 0)
      message(FATAL_ERROR \"could not sign \${qx84r_programs}\")
    endif()
  endif()
")

# The MSI's custom action that refuses a removal or an upgrade while
# qx84r.exe runs (packaging/windows/make-msi.py puts it into the package);
# linked statically, so that it needs no DLL beside it.
add_library(msi-running-check MODULE ${CMAKE_CURRENT_LIST_DIR}/msi-running-check.cpp)
set_target_properties(msi-running-check PROPERTIES PREFIX "" LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
target_link_libraries(msi-running-check PRIVATE msi)
target_link_options(msi-running-check PRIVATE -static -static-libgcc -static-libstdc++ -s)

set(CPACK_PACKAGE_NAME qx84r)
set(CPACK_PACKAGE_VENDOR "${QX84R_MAKER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Read and write QX84R pulse motor controller parameters")
set(CPACK_PACKAGE_FILE_NAME "qx84r-${PROJECT_VERSION}-windows-x64")
set(CPACK_PACKAGE_INSTALL_DIRECTORY qx84r)
set(CPACK_GENERATOR ZIP)
set(CPACK_RESOURCE_FILE_LICENSE ${CMAKE_CURRENT_LIST_DIR}/NOTICE.txt)
# The installer: a Start-menu entry for the window (in a folder "qx84r",
# without the version, so that an upgrade keeps it), a desktop icon and the
# folder on the PATH (for qx84rctl) when asked, an uninstaller, and "Run
# qx84r" at the end. Its uninstall entry, "qx84r" without the version, is
# the one a newer installer finds and removes first, so Apps shows one.
set(CPACK_PACKAGE_EXECUTABLES qx84r qx84r)
set(CPACK_CREATE_DESKTOP_LINKS qx84r)
set(CPACK_NSIS_EXECUTABLES_DIRECTORY .)
set(CPACK_NSIS_INSTALLED_ICON_NAME qx84r.exe)
set(CPACK_NSIS_MUI_ICON ${CMAKE_CURRENT_LIST_DIR}/qx84r.ico)
set(CPACK_NSIS_MUI_UNIICON ${CMAKE_CURRENT_LIST_DIR}/qx84r.ico)
set(CPACK_NSIS_MUI_FINISHPAGE_RUN qx84r.exe)
set(CPACK_NSIS_DISPLAY_NAME qx84r)
set(CPACK_NSIS_PACKAGE_NAME qx84r)
set(CPACK_NSIS_INSTALL_ROOT "$PROGRAMFILES64")
set(CPACK_NSIS_ENABLE_UNINSTALL_BEFORE_INSTALL ON)
# A 64-bit installer, like the programs it installs (and so one that a 64-bit
# Wine runs too); the PATH, the registry values, the version information and
# the uninstall are set up in NsisOptions.cmake, which CPack reads itself (no
# second escaping).
set(CPACK_NSIS_DEFINES "Target amd64-unicode")
set(CPACK_PACKAGE_INSTALL_REGISTRY_KEY qx84r)
set(CPACK_QX84R_VERSION4 "${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${PROJECT_VERSION_PATCH}.0")
set(CPACK_QX84R_COPYRIGHT "${QX84R_COPYRIGHT}")
set(CPACK_PROJECT_CONFIG_FILE "${CMAKE_CURRENT_LIST_DIR}/NsisOptions.cmake")
include(CPack)
