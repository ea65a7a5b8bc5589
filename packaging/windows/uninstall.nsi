; uninstall.exe of vormix1: removes what the installer made in the folder it
; sits in, in the mode whose key names that folder, and never a file the
; user made (the example in Documents stays). One process from start to end,
; so a script's "uninstall.exe /S" returns only once all is gone: NSIS's own
; uninstallers hand the work to a copy in %TEMP% and return at once.
; Built by the build with: makensis -INPUTCHARSET UTF8 -DVERSION=1.0
;   -DICON=vormix1.ico -DOUTFILE=uninstall.exe uninstall.nsi
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel user
ManifestDPIAware true

!include MUI2.nsh

Name "vormix1 ${VERSION}"
Caption "$(CAPTION)"
OutFile "${OUTFILE}"
!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}" ; NSIS sizes the icon resources for both
!define MUI_PAGE_HEADER_TEXT "$(CAPTION)"
!define MUI_PAGE_HEADER_SUBTEXT "$(REMOVING)"
!define MUI_INSTFILESPAGE_FINISHHEADER_TEXT "$(REMOVED)"
!define MUI_INSTFILESPAGE_FINISHHEADER_SUBTEXT "$(EXAMPLE_KEPT)"
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"
!insertmacro MUI_LANGUAGE "Russian"

!include common.nsh

LangString CAPTION ${LANG_ENGLISH} "Uninstall vormix1"
LangString CAPTION ${LANG_RUSSIAN} "Удаление vormix1"
LangString CONFIRM ${LANG_ENGLISH} "Remove vormix1 from $INSTDIR?$\r$\nYour data files, the example in Documents\vormix1 included, stay."
LangString CONFIRM ${LANG_RUSSIAN} "Удалить vormix1 из $INSTDIR?$\r$\nВаши файлы данных, и пример в Документы\vormix1, останутся."
LangString REMOVING ${LANG_ENGLISH} "Removing vormix1 from this computer."
LangString REMOVING ${LANG_RUSSIAN} "vormix1 удаляется с компьютера."
LangString REMOVED ${LANG_ENGLISH} "vormix1 has been removed"
LangString REMOVED ${LANG_RUSSIAN} "vormix1 удалён"
LangString EXAMPLE_KEPT ${LANG_ENGLISH} "Your data files stay where they are."
LangString EXAMPLE_KEPT ${LANG_RUSSIAN} "Ваши файлы данных остались на месте."

Function .onInit
  ${GetParameters} $0
  ClearErrors
  ${GetOptions} $0 "/_clean=" $1
  ${IfNot} ${Errors}
    Call CleanAfter
  ${EndIf}
  StrCpy $INSTDIR $EXEDIR
  ReadRegStr $0 HKLM "${UNINSTALL_KEY}" "InstallLocation"
  ${If} $0 == $INSTDIR
    StrCpy $AllUsers 1
  ${EndIf}
  Call VORMIX1_USE_MODE
  MessageBox MB_YESNO|MB_ICONQUESTION "$(CONFIRM)" /SD IDYES IDYES +3
    SetErrorLevel 1
    Quit
FunctionEnd

; The copy in %TEMP% that removes uninstall.exe and its folder ($1) once
; the uninstall.exe that started it has ended: up to 30 seconds.
Function CleanAfter
  StrCpy $2 0
  ${DoWhile} $2 < 300
    Delete "$1\uninstall.exe"
    ${IfNot} ${FileExists} "$1\uninstall.exe"
      ${ExitDo}
    ${EndIf}
    Sleep 100
    IntOp $2 $2 + 1
  ${Loop}
  RMDir "$1"
  RMDir "$LOCALAPPDATA\Programs"
  Quit
FunctionEnd

Section
  Call VORMIX1_WAIT_CLOSED
  ; Windows deletes no running program's file but renames it: this one goes
  ; to %TEMP%, so the folder goes before the run ends (and, as an
  ; administrator, the file at the next start). Where it cannot (%TEMP% on
  ; another drive; Wine), a copy there removes it just after this run.
  GetTempFileName $1
  Delete "$1"
  ClearErrors
  Rename "$EXEPATH" "$1"
  ${If} ${Errors}
    CopyFiles /SILENT "$EXEPATH" "$1"
    Exec '"$1" /S /_clean=$INSTDIR'
  ${Else}
    Delete /REBOOTOK "$1"
  ${EndIf}
  Delete "$INSTDIR\vormix1.exe"
  Delete "$INSTDIR\readme.txt"
  Delete "$INSTDIR\vormix1.txt"
  RMDir "$INSTDIR"
  ${If} $AllUsers != 1
    RMDir "$LOCALAPPDATA\Programs"
  ${EndIf}
  ; What names this folder only: another copy's entries stay its own.
  ReadRegStr $0 SHCTX "${UNINSTALL_KEY}" "InstallLocation"
  ${If} $0 == $INSTDIR
    Delete "$SMPROGRAMS\vormix1.lnk"
    DeleteRegKey SHCTX "${APPLICATION_KEY}"
    DeleteRegKey /ifempty SHCTX "Software\Classes\Applications"
    DeleteRegKey SHCTX "${DAT_KEY}\OpenWithList\vormix1.exe"
    DeleteRegKey /ifempty SHCTX "${DAT_KEY}\OpenWithList"
    DeleteRegKey /ifempty SHCTX "${DAT_KEY}"
    DeleteRegKey SHCTX "${UNINSTALL_KEY}"
  ${EndIf}
SectionEnd
