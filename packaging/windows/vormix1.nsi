; The Windows installer of vormix1, for the user who runs it, without
; administrator rights: the program folder, a Start menu entry, "Open with"
; for data files (no file type taken), and an uninstaller in Apps & features.
; /S installs and uninstalls silently; /D=FOLDER installs elsewhere.
; Built by the build with: makensis -DVERSION=1.0 -DVERSION_QUAD=1.0.0.0
;   -DFILES=folder -DICON=vormix1.ico -DOUTFILE=setup.exe vormix1.nsi
; 64-bit like the program, so it runs where the program runs (a 64-bit-only Wine too).
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel user
ManifestDPIAware true

!include MUI2.nsh
!include FileFunc.nsh

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\vormix1"
!define APPLICATION_KEY "Software\Classes\Applications\vormix1.exe"
!define DAT_KEY "Software\Classes\.dat"

Name "vormix1 ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\vormix1"
Icon "${ICON}"
UninstallIcon "${ICON}"

VIProductVersion "${VERSION_QUAD}"
VIAddVersionKey /LANG=1033 "ProductName" "vormix1"
VIAddVersionKey /LANG=1033 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "FileDescription" "vormix1 ${VERSION} setup"
VIAddVersionKey /LANG=1033 "CompanyName" "vormix1 developers"
VIAddVersionKey /LANG=1033 "LegalCopyright" "Copyright 2026 the vormix1 developers"

!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"
!insertmacro MUI_LANGUAGE "Russian"

Section
  SetShellVarContext current
  SetOutPath "$INSTDIR"
  File "${FILES}\vormix1.exe"
  File "${FILES}\vormix1.com"
  File "${FILES}\readme.txt"
  File "${FILES}\vormix1.txt"
  File "${FILES}\steel.dat"
  WriteUninstaller "$INSTDIR\uninstall.exe"
  CreateShortcut "$SMPROGRAMS\vormix1.lnk" "$INSTDIR\vormix1.exe"

  ; "Open with": the program known by its name, offered for .dat files.
  WriteRegStr HKCU "${APPLICATION_KEY}" "FriendlyAppName" "vormix1"
  WriteRegStr HKCU "${APPLICATION_KEY}\DefaultIcon" "" "$INSTDIR\vormix1.exe,0"
  WriteRegStr HKCU "${APPLICATION_KEY}\shell\open\command" "" '"$INSTDIR\vormix1.exe" "%1"'
  WriteRegStr HKCU "${APPLICATION_KEY}\SupportedTypes" ".dat" ""
  WriteRegStr HKCU "${DAT_KEY}\OpenWithList\vormix1.exe" "" ""

  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "vormix1"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "vormix1 developers"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\vormix1.exe,0"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" $0
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

; Only what the installer made; the folders and keys it may share with
; others go only when nothing else is left in them. NSIS runs the uninstaller as
; a copy in %TEMP%, which stays there: without administrator rights it cannot
; have Windows delete it at the next start, so it is left to disk cleanup.
Section Uninstall
  SetShellVarContext current
  Delete "$INSTDIR\vormix1.exe"
  Delete "$INSTDIR\vormix1.com"
  Delete "$INSTDIR\readme.txt"
  Delete "$INSTDIR\vormix1.txt"
  Delete "$INSTDIR\steel.dat"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  RMDir "$LOCALAPPDATA\Programs"
  Delete "$SMPROGRAMS\vormix1.lnk"
  DeleteRegKey HKCU "${APPLICATION_KEY}"
  DeleteRegKey /ifempty HKCU "Software\Classes\Applications"
  DeleteRegKey HKCU "${DAT_KEY}\OpenWithList\vormix1.exe"
  DeleteRegKey /ifempty HKCU "${DAT_KEY}\OpenWithList"
  DeleteRegKey /ifempty HKCU "${DAT_KEY}"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
SectionEnd
