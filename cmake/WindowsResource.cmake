# qx84r_windows_resource(target "description"): gives a Windows program the
# project's icon, a version resource (packaging/windows/qx84r.rc.in) and the
# manifest (packaging/windows/qx84r.manifest: UTF-8 as the code page).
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
