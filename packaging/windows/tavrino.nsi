# SPDX-License-Identifier: GPL-2.0-or-later
# The Windows installer, built by scripts/package.sh --windows with Debian's makensis:
#   makensis -DVERSION=4.06 -DVERSION4=4.6.0.0 -DSTAGE=<folder of the files> -DOUTFILE=<setup.exe>
# It installs the programs into Program Files, a Start-menu entry, opens .17 files in
# tavrino.exe, and registers an uninstaller in Apps & features. The uninstaller removes what
# the installer put there and nothing else: the user's records, backups and run reports
# (%LOCALAPPDATA%\Tavrino) stay, and so do updater images the user put into the updaters
# folder (the folder then stays with them).
# A 64-bit installer, as the programs are: it also runs where no 32-bit layer is installed
# (a 64-bit-only wine, as in CI).
Target amd64-unicode
SetCompressor /SOLID lzma
!include "MUI2.nsh"
!include "x64.nsh"

!define PRODUCT "Tavrino"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Tavrino"
!define FILE_CLASS "Tavrino.QZ17Program"

Name "${PRODUCT} ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\${PRODUCT}"
RequestExecutionLevel admin
ShowInstDetails show
ShowUninstDetails show

VIProductVersion "${VERSION4}"
VIAddVersionKey "ProductName" "${PRODUCT}"
VIAddVersionKey "ProductVersion" "${VERSION}"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "FileDescription" "${PRODUCT} ${VERSION} setup"
VIAddVersionKey "LegalCopyright" "GPL-2.0-or-later"

!define MUI_ICON "${STAGE}\tavrino.ico"
!define MUI_UNICON "${STAGE}\tavrino.ico"
!insertmacro MUI_PAGE_LICENSE "${STAGE}\LICENSE.txt"
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!define MUI_FINISHPAGE_RUN "$INSTDIR\tavrino.exe"
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

Function .onInit
  ${IfNot} ${RunningX64}
    MessageBox MB_OK|MB_ICONSTOP "Tavrino needs 64-bit Windows."
    Abort
  ${EndIf}
  SetRegView 64
  SetShellVarContext all
FunctionEnd

Function un.onInit
  SetRegView 64
  SetShellVarContext all
FunctionEnd

Section "Tavrino"
  SetOutPath "$INSTDIR"
  File "${STAGE}\tavrino.exe"
  File "${STAGE}\tavrino-cli.exe"
  File "${STAGE}\tavrino-pack.exe"
  File "${STAGE}\README.md"
  File "${STAGE}\LICENSE.txt"
  # The programs look for the maker's updater images in the folder beside them.
  SetOutPath "$INSTDIR\updaters"
  File "${STAGE}\updaters\README.txt"
  SetOutPath "$INSTDIR"
  WriteUninstaller "$INSTDIR\uninstall.exe"

  CreateShortCut "$SMPROGRAMS\Tavrino.lnk" "$INSTDIR\tavrino.exe" "" "$INSTDIR\tavrino.exe" 0

  # .17 files open in tavrino.exe (double-click loads the file into the window).
  WriteRegStr HKLM "Software\Classes\.17" "" "${FILE_CLASS}"
  WriteRegStr HKLM "Software\Classes\${FILE_CLASS}" "" "QZ-17 program"
  WriteRegStr HKLM "Software\Classes\${FILE_CLASS}\DefaultIcon" "" "$INSTDIR\tavrino.exe,0"
  WriteRegStr HKLM "Software\Classes\${FILE_CLASS}\shell\open\command" "" '"$INSTDIR\tavrino.exe" "%1"'

  # Apps & features.
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT} ${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${PRODUCT}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\tavrino.exe,0"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" ${SIZE_KB}
  # Explorer shows the new file type at once.
  System::Call 'shell32::SHChangeNotify(i 0x08000000, i 0, p 0, p 0)'
SectionEnd

Section "Uninstall"
  Delete "$INSTDIR\tavrino.exe"
  Delete "$INSTDIR\tavrino-cli.exe"
  Delete "$INSTDIR\tavrino-pack.exe"
  Delete "$INSTDIR\README.md"
  Delete "$INSTDIR\LICENSE.txt"
  Delete "$INSTDIR\updaters\README.txt"
  # Only when empty: updater images the user put there are the user's.
  RMDir "$INSTDIR\updaters"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  Delete "$SMPROGRAMS\Tavrino.lnk"

  # The file type only while it is still ours: another program may have taken .17 since.
  ReadRegStr $0 HKLM "Software\Classes\.17" ""
  StrCmp $0 "${FILE_CLASS}" 0 +2
    DeleteRegKey HKLM "Software\Classes\.17"
  DeleteRegKey HKLM "Software\Classes\${FILE_CLASS}"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
  System::Call 'shell32::SHChangeNotify(i 0x08000000, i 0, p 0, p 0)'
SectionEnd
