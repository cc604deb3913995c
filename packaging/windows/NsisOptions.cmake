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
# - Silent installs take /PATH (the folder on every user's PATH) and
#   /DESKTOP (the desktop icon): the template's own answers, which /S never
#   changes, are set from them before it reads them.
# - The uninstaller refuses while a qx84r.exe runs: it says so, and exits
#   with 2, leaving everything in place.
# - The installer carries the programs' version information and icon.
# - "Open with" offers qx84r for .txt files (the parameter files), without
#   taking .txt over: the ProgID qx84r.ParameterFile in .txt's
#   OpenWithProgids and qx84r.exe under Applications; the uninstaller takes
#   them away again.
# - Before it installs, it removes the entries of older installers, which
#   named their uninstall key with the version ("qx84r 0.1.0") and so are
#   not the one the template looks for; it stops when one of them cannot be
#   removed.
if(NOT CPACK_GENERATOR STREQUAL "NSIS")
  return()
endif()

set(CPACK_NSIS_MODIFY_PATH ON)
set(qx84r_uninstall_key
    "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\${CPACK_PACKAGE_INSTALL_REGISTRY_KEY}")
set(qx84r_vendor_key "Software\\${CPACK_PACKAGE_VENDOR}")
set(qx84r_progid_key "Software\\Classes\\qx84r.ParameterFile")
set(qx84r_app_key "Software\\Classes\\Applications\\qx84r.exe")
set(qx84r_txt_key "Software\\Classes\\.txt\\OpenWithProgids")

set(CPACK_NSIS_DEFINES "${CPACK_NSIS_DEFINES}
!include \"FileFunc.nsh\"
!define MUI_STARTMENUPAGE_DEFAULTFOLDER \"qx84r\"
VIProductVersion \"${CPACK_QX84R_VERSION4}\"
VIFileVersion \"${CPACK_QX84R_VERSION4}\"
VIAddVersionKey /LANG=0 \"ProductName\" \"qx84r\"
VIAddVersionKey /LANG=0 \"CompanyName\" \"${CPACK_PACKAGE_VENDOR}\"
VIAddVersionKey /LANG=0 \"LegalCopyright\" \"${CPACK_QX84R_COPYRIGHT}\"
VIAddVersionKey /LANG=0 \"FileDescription\" \"qx84r installer\"
VIAddVersionKey /LANG=0 \"FileVersion\" \"${CPACK_PACKAGE_VERSION}\"
VIAddVersionKey /LANG=0 \"ProductVersion\" \"${CPACK_PACKAGE_VERSION}\"
Function un.onUninstSuccess
  DeleteRegKey /ifempty HKLM \"${qx84r_vendor_key}\"
  DeleteRegKey /ifempty HKCU \"${qx84r_vendor_key}\"
FunctionEnd")

set(qx84r_uninstall_keys "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall")
set(CPACK_NSIS_EXTRA_PREINSTALL_COMMANDS "
  StrCpy $R5 0
  qx84r_legacy_next:
    EnumRegKey $R6 HKLM \"${qx84r_uninstall_keys}\" $R5
    StrCmp $R6 \"\" qx84r_legacy_done
    StrCpy $R7 $R6 6
    StrCmp $R7 \"qx84r \" 0 qx84r_legacy_skip
      ReadRegStr $R8 HKLM \"${qx84r_uninstall_keys}\\$R6\" \"UninstallString\"
      StrCpy $R7 $R8 1
      StrCmp $R7 '$\\\"' 0 +3
        StrCpy $R8 $R8 \"\" 1
        StrCpy $R8 $R8 -1
      \${GetParent} $R8 $R9
      ClearErrors
      ExecWait '\"$R8\" /S _?=$R9' $R7
      IfErrors qx84r_legacy_failed 0
      IntCmp $R7 0 0 qx84r_legacy_failed qx84r_legacy_failed
      DeleteRegKey HKLM \"${qx84r_uninstall_keys}\\$R6\"
      Delete \"$R8\"
      RMDir \"$R9\"
      Goto qx84r_legacy_next
    qx84r_legacy_skip:
    IntOp $R5 $R5 + 1
    Goto qx84r_legacy_next
  qx84r_legacy_failed:
    MessageBox MB_OK|MB_ICONSTOP \"$R6 could not be removed (is qx84r running?); nothing was installed.\" /SD IDOK
    SetErrorLevel 2
    Abort
  qx84r_legacy_done:
  \${GetParameters} $R0
  ClearErrors
  \${GetOptions} $R0 \"/PATH\" $R1
  IfErrors qx84r_no_path_switch 0
    !insertmacro MUI_INSTALLOPTIONS_WRITE \"NSIS.InstallOptions.ini\" \"Field 2\" \"State\" \"0\"
    !insertmacro MUI_INSTALLOPTIONS_WRITE \"NSIS.InstallOptions.ini\" \"Field 3\" \"State\" \"1\"
    !insertmacro MUI_INSTALLOPTIONS_WRITE \"NSIS.InstallOptions.ini\" \"Field 4\" \"State\" \"0\"
  qx84r_no_path_switch:
  ClearErrors
  \${GetOptions} $R0 \"/DESKTOP\" $R1
  IfErrors qx84r_no_desktop_switch 0
    !insertmacro MUI_INSTALLOPTIONS_WRITE \"NSIS.InstallOptions.ini\" \"Field 5\" \"State\" \"1\"
  qx84r_no_desktop_switch:")

set(CPACK_NSIS_EXTRA_INSTALL_COMMANDS "
  StrCmp $DO_NOT_ADD_TO_PATH \"1\" qx84r_path_done 0
    Push \"$INSTDIR\"
    Call AddToPath
  qx84r_path_done:
  WriteRegDWORD SHCTX \"${qx84r_uninstall_key}\" \"NoModify\" 1
  WriteRegDWORD SHCTX \"${qx84r_uninstall_key}\" \"NoRepair\" 1
  \${GetSize} \"$INSTDIR\" \"/S=0K\" $0 $1 $2
  IntFmt $0 \"0x%08X\" $0
  WriteRegDWORD SHCTX \"${qx84r_uninstall_key}\" \"EstimatedSize\" \"$0\"
  WriteRegStr SHCTX \"${qx84r_progid_key}\" \"\" \"QX84R parameter file\"
  WriteRegStr SHCTX \"${qx84r_progid_key}\\DefaultIcon\" \"\" \"$INSTDIR\\qx84r.exe,0\"
  WriteRegStr SHCTX \"${qx84r_progid_key}\\shell\\open\\command\" \"\" '\"$INSTDIR\\qx84r.exe\" \"%1\"'
  WriteRegStr SHCTX \"${qx84r_txt_key}\" \"qx84r.ParameterFile\" \"\"
  WriteRegStr SHCTX \"${qx84r_app_key}\" \"FriendlyAppName\" \"qx84r\"
  WriteRegStr SHCTX \"${qx84r_app_key}\\shell\\open\\command\" \"\" '\"$INSTDIR\\qx84r.exe\" \"%1\"'
  WriteRegStr SHCTX \"${qx84r_app_key}\\SupportedTypes\" \".txt\" \"\"
  System::Call 'shell32::SHChangeNotify(i 0x08000000, i 0, p 0, p 0)'")

# Whether qx84r.exe runs: the processes' names, from a ToolHelp snapshot
# (PROCESSENTRY32W as the 64-bit Windows lays it out: 568 bytes, the file
# name at 44; the padding spelt out).
set(CPACK_NSIS_EXTRA_UNINSTALL_COMMANDS "
  StrCpy $5 0
  System::Call 'kernel32::CreateToolhelp32Snapshot(i 2, i 0) p .r1'
  System::Call '*(i 568, i, i, i, l, i, i, i, i, i, &w260, i) p .r2'
  System::Call 'kernel32::Process32FirstW(p r1, p r2) i .r3'
  qx84r_next_process:
    StrCmp $3 0 qx84r_processes_done
    System::Call '*$2(i, i, i, i, l, i, i, i, i, i, &w260 .r4)'
    StrCmp $4 \"qx84r.exe\" 0 +3
      StrCpy $5 1
      Goto qx84r_processes_done
    System::Call 'kernel32::Process32NextW(p r1, p r2) i .r3'
    Goto qx84r_next_process
  qx84r_processes_done:
  System::Free $2
  System::Call 'kernel32::CloseHandle(p r1)'
  StrCmp $5 1 0 qx84r_not_running
    MessageBox MB_OK|MB_ICONSTOP \"qx84r is running. Close it, then uninstall again.\" /SD IDOK
    SetErrorLevel 2
    Abort
  qx84r_not_running:
  StrCmp $DO_NOT_ADD_TO_PATH \"1\" qx84r_unpath_done 0
    Push \"$INSTDIR\"
    Call un.RemoveFromPath
  qx84r_unpath_done:
  DeleteRegKey SHCTX \"${qx84r_progid_key}\"
  DeleteRegKey SHCTX \"${qx84r_app_key}\"
  DeleteRegValue SHCTX \"${qx84r_txt_key}\" \"qx84r.ParameterFile\"
  DeleteRegKey /ifempty SHCTX \"${qx84r_txt_key}\"
  System::Call 'shell32::SHChangeNotify(i 0x08000000, i 0, p 0, p 0)'")
