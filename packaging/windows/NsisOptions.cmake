# Read by CPack when it packs (CPACK_PROJECT_CONFIG_FILE): what the NSIS
# installer does beyond CPack's template.
#
# - The PATH: CPack's template offers to put "$INSTDIR\bin" on it, which is
#   not there (and so left out); the programs' folder is added instead, and
#   taken off again by the uninstaller.
# - The template writes NoModify and NoRepair as strings: they are written
#   again as the DWORDs Windows reads, with EstimatedSize (KiB) beside them.
# - The Start-menu folder is "qx84r", without the version, so that an
#   upgrade keeps it.
# - The template's uninstaller leaves the empty vendor key behind in the
#   registry: it is removed once the uninstall has succeeded.
if(NOT CPACK_GENERATOR STREQUAL "NSIS")
  return()
endif()

set(CPACK_NSIS_MODIFY_PATH ON)
set(qx84r_uninstall_key
    "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\${CPACK_PACKAGE_INSTALL_REGISTRY_KEY}")
set(qx84r_vendor_key "Software\\${CPACK_PACKAGE_VENDOR}")

set(CPACK_NSIS_DEFINES "${CPACK_NSIS_DEFINES}
!include \"FileFunc.nsh\"
!define MUI_STARTMENUPAGE_DEFAULTFOLDER \"qx84r\"
Function un.onUninstSuccess
  DeleteRegKey /ifempty HKLM \"${qx84r_vendor_key}\"
  DeleteRegKey /ifempty HKCU \"${qx84r_vendor_key}\"
FunctionEnd")

set(CPACK_NSIS_EXTRA_INSTALL_COMMANDS "
  StrCmp $DO_NOT_ADD_TO_PATH \"1\" qx84r_path_done 0
    Push \"$INSTDIR\"
    Call AddToPath
  qx84r_path_done:
  WriteRegDWORD SHCTX \"${qx84r_uninstall_key}\" \"NoModify\" 1
  WriteRegDWORD SHCTX \"${qx84r_uninstall_key}\" \"NoRepair\" 1
  \${GetSize} \"$INSTDIR\" \"/S=0K\" $0 $1 $2
  IntFmt $0 \"0x%08X\" $0
  WriteRegDWORD SHCTX \"${qx84r_uninstall_key}\" \"EstimatedSize\" \"$0\"")

set(CPACK_NSIS_EXTRA_UNINSTALL_COMMANDS "
  StrCmp $DO_NOT_ADD_TO_PATH \"1\" qx84r_unpath_done 0
    Push \"$INSTDIR\"
    Call un.RemoveFromPath
  qx84r_unpath_done:")
