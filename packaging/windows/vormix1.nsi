; The Windows installer of vormix1: for the user who runs it (no
; administrator rights), or with /AllUsers for every user of the machine (an
; administrator); the program folder, a Start menu entry, "Open with" for
; data files (no file type taken), the example in Documents\vormix1 and an
; uninstaller in Apps & features. One installation in each mode: a second
; one replaces it in place. The exit statuses are in common.nsh.
; Built by the build with: makensis -INPUTCHARSET UTF8 -DVERSION=1.0
;   -DVERSION_QUAD=1.0.0.0 -DFILES=folder -DUNINSTALLER=uninstall.exe
;   -DICON=vormix1.ico -DOUTFILE=setup.exe vormix1.nsi
; 64-bit like the program, so it runs where the program runs (a 64-bit-only Wine too).
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel user ; /AllUsers asks for an administrator's prompt instead
ManifestDPIAware true

!include MUI2.nsh

Name "vormix1 ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "" ; none: .onInit tells a /D from its absence and chooses by mode
!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"

VIProductVersion "${VERSION_QUAD}"
VIAddVersionKey /LANG=1033 "ProductName" "vormix1"
VIAddVersionKey /LANG=1033 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "FileDescription" "vormix1 ${VERSION} setup"
VIAddVersionKey /LANG=1033 "CompanyName" "vormix1 developers"
VIAddVersionKey /LANG=1033 "LegalCopyright" "Copyright 2026 the vormix1 developers"

!define MUI_PAGE_CUSTOMFUNCTION_PRE SkipFolderOnUpgrade
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!define MUI_FINISHPAGE_RUN "$INSTDIR\vormix1.exe"
!define MUI_FINISHPAGE_RUN_PARAMETERS "$\"$DOCUMENTS\vormix1\steel.dat$\""
!define MUI_FINISHPAGE_RUN_TEXT "$(RUN_EXAMPLE)"
!define MUI_FINISHPAGE_RUN_NOTCHECKED
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_LANGUAGE "English"
!insertmacro MUI_LANGUAGE "Russian"

!include common.nsh

Var Upgrade ; 1 when an installation of this mode is there: its folder is used
LangString RUN_EXAMPLE ${LANG_ENGLISH} "Open the example steel.dat in vormix1"
LangString RUN_EXAMPLE ${LANG_RUSSIAN} "Открыть пример steel.dat в vormix1"
LangString QUOTED_D ${LANG_ENGLISH} "Write /D=FOLDER last and without quotes, even when the folder has spaces: setup.exe /S /D=C:\Tools\vormix 1"
LangString QUOTED_D ${LANG_RUSSIAN} "Пишите /D=ПАПКА последним и без кавычек, даже если в имени папки есть пробелы: setup.exe /S /D=C:\Tools\vormix 1"
LangString BAD_FOLDER ${LANG_ENGLISH} "vormix1 cannot be installed in $1: it is no folder or within a file, or not a full path (C:\...)."
LangString BAD_FOLDER ${LANG_RUSSIAN} "vormix1 нельзя установить в $1: это не папка или путь через файл, или путь неполный (C:\...)."
LangString OTHER_FOLDER ${LANG_ENGLISH} "vormix1 is installed in $2. Leave out /D to replace that installation, or remove it first."
LangString OTHER_FOLDER ${LANG_RUSSIAN} "vormix1 уже установлен в $2. Уберите /D, чтобы заменить ту установку, или сначала удалите её."

; The mode, then the folder: that of this mode's installation when there is
; one, else /D's, else the mode's default. NSIS takes /D only as the last
; parameter, unquoted, and silently puts the default in place of a folder it
; cannot use (a file in the way): both fail here instead of installing
; elsewhere, so /D is read from the command line as typed.
Function .onInit
  ${GetParameters} $0
  ClearErrors
  ${GetOptions} $0 "/AllUsers" $1
  ${IfNot} ${Errors}
    StrCpy $AllUsers 1
  ${EndIf}
  Call VORMIX1_USE_MODE
  System::Call 'kernel32::GetCommandLineW() t .r0'
  Call GivenFolder
  ReadRegStr $2 SHCTX "${UNINSTALL_KEY}" "InstallLocation"
  ${If} $2 != ""
  ${AndIf} ${FileExists} "$2\uninstall.exe"
    ${If} $1 != ""
    ${AndIf} $1 != $2
      !insertmacro VORMIX1_FAIL ${STATUS_FOLDER} "$(OTHER_FOLDER)"
    ${EndIf}
    StrCpy $INSTDIR $2
    StrCpy $Upgrade 1
  ${ElseIf} $1 != ""
    ${If} $INSTDIR != $1
      !insertmacro VORMIX1_FAIL ${STATUS_FOLDER} "$(BAD_FOLDER)"
    ${EndIf}
  ${ElseIf} $AllUsers == 1
    StrCpy $INSTDIR "$PROGRAMFILES64\vormix1"
  ${Else}
    StrCpy $INSTDIR "$LOCALAPPDATA\Programs\vormix1"
  ${EndIf}
FunctionEnd

; $1: the folder after the last " /D=" of the command line $0, without
; trailing backslashes ("" without /D); a quoted "/D= fails.
Function GivenFolder
  StrCpy $1 ""
  StrLen $3 $0
  StrCpy $4 0
  ${DoWhile} $4 < $3
    StrCpy $5 $0 4 $4
    ${If} $5 == '"/D='
      !insertmacro VORMIX1_FAIL ${STATUS_FOLDER} "$(QUOTED_D)"
    ${ElseIf} $5 == " /D="
      IntOp $6 $4 + 4
      StrCpy $1 $0 "" $6
    ${EndIf}
    IntOp $4 $4 + 1
  ${Loop}
  ${DoWhile} $1 != ""
    StrCpy $5 $1 1 -1
    ${If} $5 != "\"
    ${AndIf} $5 != " "
      ${ExitDo}
    ${EndIf}
    StrCpy $1 $1 -1
  ${Loop}
FunctionEnd

Function SkipFolderOnUpgrade
  ${If} $Upgrade == 1
    Abort
  ${EndIf}
FunctionEnd

; $0: what could not be written.
Function Failed
  !insertmacro VORMIX1_FAIL ${STATUS_FAILED} "$(NOT_WRITTEN)"
FunctionEnd

Section
  SetDateSave off ; no build times in the installer: the same files give the same bytes
  StrCpy $0 "$INSTDIR"
  ClearErrors
  CreateDirectory "$INSTDIR"
  IfErrors 0 +2
    Call Failed
  Call VORMIX1_WAIT_CLOSED
  SetOutPath "$INSTDIR"
  ClearErrors
  File "${FILES}\vormix1.exe"
  File "${FILES}\readme.txt"
  File "${FILES}\vormix1.txt"
  File "${UNINSTALLER}"
  IfErrors 0 +2
    Call Failed

  ; The example, the user's from then on: copied once, never written over or
  ; removed. 1.0 kept it in the program's folder, where it is moved from.
  StrCpy $0 "$DOCUMENTS\vormix1"
  CreateDirectory "$0"
  ${IfNot} ${FileExists} "$0\steel.dat"
    Rename "$INSTDIR\steel.dat" "$0\steel.dat"
  ${EndIf}
  ClearErrors ; a 1.0 example that could not be moved stays where it is
  ${IfNot} ${FileExists} "$0\steel.dat"
    SetOutPath "$0"
    File "${FILES}\steel.dat"
  ${EndIf}
  IfErrors 0 +2
    Call Failed

  StrCpy $0 "$SMPROGRAMS\vormix1.lnk"
  CreateShortcut "$SMPROGRAMS\vormix1.lnk" "$INSTDIR\vormix1.exe"
  IfErrors 0 +2
    Call Failed

  ; "Open with": the program known by its name, offered for .dat files.
  StrCpy $0 "the registry"
  WriteRegStr SHCTX "${APPLICATION_KEY}" "FriendlyAppName" "vormix1"
  WriteRegStr SHCTX "${APPLICATION_KEY}\DefaultIcon" "" "$INSTDIR\vormix1.exe,0"
  WriteRegStr SHCTX "${APPLICATION_KEY}\shell\open\command" "" '"$INSTDIR\vormix1.exe" "%1"'
  WriteRegStr SHCTX "${APPLICATION_KEY}\SupportedTypes" ".dat" ""
  WriteRegStr SHCTX "${DAT_KEY}\OpenWithList\vormix1.exe" "" ""

  ${GetSize} "$INSTDIR" "/S=0K" $1 $2 $3
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayName" "vormix1"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "Publisher" "vormix1 developers"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\vormix1.exe,0"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "EstimatedSize" $1
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "NoRepair" 1
  IfErrors 0 +2
    Call Failed
SectionEnd
