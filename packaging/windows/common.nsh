; What the installer and the uninstaller share: the keys they write, the two
; modes (for this user, or /AllUsers for every user of the machine), the exit
; statuses a deployment reads, and the check that vormix1 is not running.

!include LogicLib.nsh
!include FileFunc.nsh

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\vormix1"
!define APPLICATION_KEY "Software\Classes\Applications\vormix1.exe"
!define DAT_KEY "Software\Classes\.dat"

; The exit statuses, as readme.txt lists them. NSIS's own: 1 for Cancel.
!define STATUS_FAILED 2     ; a folder, file or registry value could not be written
!define STATUS_RUNNING 3    ; vormix1 runs from the installation folder
!define STATUS_FOLDER 4     ; the folder of /D cannot be used
!define STATUS_NOT_ADMIN 5  ; /AllUsers (or its uninstall) without administrator rights

Var AllUsers ; 1 for every user of the machine: Program Files, HKLM, the common Start menu

LangString RUNNING ${LANG_ENGLISH} "vormix1 is running from $INSTDIR.$\r$\nSave your file, close vormix1 and choose Retry."
LangString RUNNING ${LANG_RUSSIAN} "vormix1 запущен из $INSTDIR.$\r$\nСохраните файл, закройте vormix1 и нажмите «Повтор»."
LangString NOT_ADMIN ${LANG_ENGLISH} "For every user of this computer vormix1 is installed and removed by an administrator: start it from an administrator's command prompt (Run as administrator)."
LangString NOT_ADMIN ${LANG_RUSSIAN} "Для всех пользователей компьютера vormix1 устанавливает и удаляет администратор: запустите программу из командной строки администратора («Запуск от имени администратора»)."
LangString NOT_WRITTEN ${LANG_ENGLISH} "Could not write $0.$\r$\nNothing else was changed after it; run the installer again once the cause is gone."
LangString NOT_WRITTEN ${LANG_RUSSIAN} "Не удалось записать $0.$\r$\nПосле этого ничего не изменено; запустите установку снова, устранив причину."

; Fails the run: the message (a box when not silent, the details line) and the status.
!macro VORMIX1_FAIL STATUS TEXT
  MessageBox MB_OK|MB_ICONSTOP "${TEXT}" /SD IDOK
  DetailPrint "${TEXT}"
  SetErrorLevel ${STATUS}
  Quit
!macroend

; The mode from the command line (/AllUsers) or, for the uninstaller, from
; whose key names its folder; every user's mode needs an administrator.
Function VORMIX1_USE_MODE
  ${If} $AllUsers == 1
    UserInfo::GetAccountType
    Pop $0
    ${If} $0 != "Admin"
      !insertmacro VORMIX1_FAIL ${STATUS_NOT_ADMIN} "$(NOT_ADMIN)"
    ${EndIf}
    SetShellVarContext all
  ${Else}
    SetShellVarContext current
  ${EndIf}
FunctionEnd

; A running program's .exe cannot be opened for writing: that finds a
; vormix1 started from this folder, which an upgrade or removal would break.
Function VORMIX1_WAIT_CLOSED
  retry:
  IfFileExists "$INSTDIR\vormix1.exe" 0 closed
  ClearErrors
  FileOpen $0 "$INSTDIR\vormix1.exe" a
  IfErrors running
  FileClose $0
  Goto closed
  running:
  MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "$(RUNNING)" /SD IDCANCEL IDRETRY retry
  DetailPrint "$(RUNNING)"
  SetErrorLevel ${STATUS_RUNNING}
  Quit
  closed:
FunctionEnd
