# qx84r_windows_resource(target "description"): gives a Windows program the
# project's icon, a version resource (packaging/windows/qx84r.rc.in) and the
# manifest (packaging/windows/qx84r.manifest: UTF-8 as the code page).
# The maker and the copyright, as the programs' version information and the
# packages name them (the MSI takes its Manufacturer from qx84r.exe).
set(QX84R_MAKER "qx84r developers")
set(QX84R_COPYRIGHT "Copyright (C) 2026-2027 qx84r developers")

function(qx84r_windows_resource target description)
  set(QX84R_ICON "${PROJECT_SOURCE_DIR}/packaging/windows/qx84r.ico")
  set(QX84R_MANIFEST "${PROJECT_SOURCE_DIR}/packaging/windows/qx84r.manifest")
  set(QX84R_DESCRIPTION "${description}")
  set(QX84R_PROGRAM "${target}")
  set(rc "${CMAKE_CURRENT_BINARY_DIR}/${target}.rc")
  configure_file("${PROJECT_SOURCE_DIR}/packaging/windows/qx84r.rc.in" "${rc}" @ONLY)
  target_sources(${target} PRIVATE "${rc}")
  set_property(SOURCE "${rc}" APPEND PROPERTY OBJECT_DEPENDS "${QX84R_MANIFEST}" "${QX84R_ICON}")
endfunction()
