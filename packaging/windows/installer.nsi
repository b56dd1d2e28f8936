; The Windows installer: per-user (no administrator), Korean, a Start-menu entry "타이머", starting
; with Windows as an option, an uninstaller in "앱 및 기능" that keeps the academy's data unless
; asked. /S installs silently with the defaults. The academy's data lives in
; %LOCALAPPDATA%\academy-timer, apart from the program, so installing over an older version keeps it.
; makensis -DVERSION=1.0.0 -DSTAGE=<folder with the program> -DOUTFILE=<setup.exe> installer.nsi
Unicode true
Target amd64-unicode
!include MUI2.nsh
!include x64.nsh

!define APP_ID "academy-timer"
!define APP_NAME "타이머"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${APP_ID}"
!define RUN_KEY "Software\Microsoft\Windows\CurrentVersion\Run"

Name "${APP_NAME}"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\${APP_ID}"
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"
RequestExecutionLevel user
SetCompressor /SOLID lzma
VIProductVersion "${VERSION}.0"
VIAddVersionKey /LANG=1042 "ProductName" "${APP_NAME}"
VIAddVersionKey /LANG=1042 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1042 "FileDescription" "${APP_NAME} 설치"
VIAddVersionKey /LANG=1042 "LegalCopyright" "GPL-3.0-or-later"

!define MUI_ABORTWARNING
!define MUI_FINISHPAGE_RUN "$INSTDIR\AcademyTimer.exe"
!insertmacro MUI_PAGE_LICENSE "${STAGE}\LICENSE.txt"
!insertmacro MUI_PAGE_COMPONENTS
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "Korean"

Function .onInit
  ${IfNot} ${RunningX64}
    MessageBox MB_ICONSTOP "64비트 Windows에서만 설치할 수 있습니다." /SD IDOK
    Abort
  ${EndIf}
  SetShellVarContext current
FunctionEnd

; A running copy holds its files and is ended first: asked to end as "종료" does (its exit backup),
; then ended whatever it does; what it stored stays (every timer and payment is stored when it is
; entered).
!macro EndRunningCopy
  IfFileExists "$INSTDIR\AcademyTimer.exe" 0 +2
    nsExec::Exec '"$INSTDIR\AcademyTimer.exe" --quit'
  nsExec::Exec '"$SYSDIR\taskkill.exe" /F /IM AcademyTimer.exe'
  Sleep 1000
!macroend

Section "타이머 (필수)" SecProgram
  SectionIn RO
  !insertmacro EndRunningCopy
  SetOutPath "$INSTDIR"
  ; An older version's files go first, so no module of it is left beside the new program.
  RMDir /r "$INSTDIR\platforms"
  Delete "$INSTDIR\libacademy-timer-*.dll"
  File /r "${STAGE}\*.*"
  WriteUninstaller "$INSTDIR\uninstall.exe"
  CreateShortcut "$SMPROGRAMS\${APP_NAME}.lnk" "$INSTDIR\AcademyTimer.exe"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${APP_NAME}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "academy-timer"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\AcademyTimer.exe"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Section "Windows 시작 시 실행" SecAutostart
  WriteRegStr HKCU "${RUN_KEY}" "${APP_ID}" '"$INSTDIR\AcademyTimer.exe"'
SectionEnd

; Unticked on a later install: the entry goes.
Section "-" SecAutostartOff
  SectionGetFlags ${SecAutostart} $0
  IntOp $0 $0 & ${SF_SELECTED}
  ${If} $0 == 0
    DeleteRegValue HKCU "${RUN_KEY}" "${APP_ID}"
  ${EndIf}
SectionEnd

!insertmacro MUI_FUNCTION_DESCRIPTION_BEGIN
  !insertmacro MUI_DESCRIPTION_TEXT ${SecProgram} "프로그램과 시작 메뉴의 $\"${APP_NAME}$\""
  !insertmacro MUI_DESCRIPTION_TEXT ${SecAutostart} "Windows에 로그인할 때마다 타이머를 알림 영역에 띄웁니다."
!insertmacro MUI_FUNCTION_DESCRIPTION_END

Section "Uninstall"
  SetShellVarContext current
  !insertmacro EndRunningCopy
  Delete "$SMPROGRAMS\${APP_NAME}.lnk"
  DeleteRegValue HKCU "${RUN_KEY}" "${APP_ID}"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
  RMDir /r "$INSTDIR"
  ; The academy's records stay unless the user says otherwise; a silent removal keeps them.
  IfFileExists "$LOCALAPPDATA\${APP_ID}\*.*" 0 done
    MessageBox MB_YESNO|MB_ICONQUESTION|MB_DEFBUTTON2 \
      "학원 자료(출결, 수납 기록과 설정)도 지우시겠습니까?$\r$\n$LOCALAPPDATA\${APP_ID}$\r$\n$\r$\n아니요를 누르면 자료는 남고, 다시 설치하면 그대로 씁니다." \
      /SD IDNO IDNO done
    RMDir /r "$LOCALAPPDATA\${APP_ID}"
  done:
SectionEnd
