; SPDX-License-Identifier: MIT
; kt517 running while the installer replaces it or the uninstaller removes it: both first
; stop the service through the service manager and ask every other copy of the program in the
; installation's folder to end, the window and a console's --service alike, as Quit or Ctrl+C
; would end them, after the run in progress. The request is the event the program makes, named
; after its folder (see termination_signals_windows.cpp); it lasts as long as one copy holds it,
; so its going tells that the last one has ended. Where one does not end (another user's, in a
; session of its own, or the service), nothing is touched: the installer says so and fails.

!include LogicLib.nsh
!include WordFunc.nsh

!macro KT517EndRunningFunction un
Function ${un}KT517EndRunning
  Push $0
  Push $1
  Push $2
  Push $3
  Push $4
  Call ${un}KT517StopService
  StrCpy $3 $0
  StrCpy $4 $1
  ${If} $3 == 0
    ; The name the program gives the event: the folder's long name in capitals, "/" for "\".
    StrCpy $0 $INSTDIR
    System::Call 'kernel32::GetLongPathNameW(w r0, w .r1, i ${NSIS_MAX_STRLEN}) i .r2'
    ${If} $2 > 0
      StrCpy $0 $1
    ${EndIf}
    System::Call 'user32::CharUpperW(w r0 r0)'
    ${WordReplace} $0 "\" "/" "+" $0
    StrCpy $0 "Local\kt517 end $0"
    ; EVENT_MODIFY_STATE
    System::Call 'kernel32::OpenEventW(i 0x2, i 0, w r0) p .r1'
    ${If} $1 P<> 0
      System::Call 'kernel32::SetEvent(p r1)'
      System::Call 'kernel32::CloseHandle(p r1)'
      ; Half a minute for the runs in progress to finish and the copies to end.
      StrCpy $2 0
      ${Do}
        ; SYNCHRONIZE
        System::Call 'kernel32::OpenEventW(i 0x100000, i 0, w r0) p .r1'
        ${If} $1 P= 0
          ${ExitDo}
        ${EndIf}
        System::Call 'kernel32::CloseHandle(p r1)'
        Sleep 100
        IntOp $2 $2 + 1
      ${LoopUntil} $2 >= 300
      ${If} $1 P<> 0
        StrCpy $3 1
      ${EndIf}
    ${EndIf}
  ${EndIf}
  ${If} $3 != 0
    ; Taken back, so that a copy started again, the service too, is not ended at once.
    System::Call 'kernel32::OpenEventW(i 0x2, i 0, w r0) p .r1'
    ${If} $1 P<> 0
      System::Call 'kernel32::ResetEvent(p r1)'
      System::Call 'kernel32::CloseHandle(p r1)'
    ${EndIf}
    ${If} $4 == 1
      Call ${un}KT517StartService
    ${EndIf}
    MessageBox MB_OK|MB_ICONSTOP "kt517 is still running and did not end when asked to. Quit \
      it (or stop the service kt517), then try again. No file was removed or replaced." /SD IDOK
    SetErrorLevel 2
    Abort
  ${EndIf}
  Call ${un}KT517RemoveService
  Pop $4
  Pop $3
  Pop $2
  Pop $1
  Pop $0
FunctionEnd
!macroend
!insertmacro KT517EndRunningFunction ""
!insertmacro KT517EndRunningFunction "un."

; Before the new files go in place: the copies of the installation found in the registry end,
; and its uninstaller removes it, in place so that it can be waited for; then the copies in the
; folder chosen now end too, if it is another one. A failure says why and fails the install.
Function KT517ReplaceInstalled
  Push $0
  Push $1
  Push $2
  ReadRegStr $0 HKLM "Software\Microsoft\Windows\CurrentVersion\Uninstall\kt517" "UninstallString"
  ${If} $0 != ""
    StrCpy $1 $0 1
    ${If} $1 == '"'
      StrCpy $0 $0 "" 1
      StrCpy $0 $0 -1
    ${EndIf}
    ${GetParent} $0 $1
    Push $INSTDIR
    StrCpy $INSTDIR $1
    Call KT517EndRunning
    Pop $INSTDIR
    ExecWait '"$0" /S _?=$1' $2
    ${If} $2 != 0
      MessageBox MB_OK|MB_ICONSTOP "The kt517 installed in $1 could not be removed first \
        (its uninstaller ended with $2)." /SD IDOK
      SetErrorLevel 2
      Abort
    ${EndIf}
    ; Run in place, the uninstaller could not remove itself.
    Delete $0
    RMDir $1
  ${EndIf}
  Call KT517EndRunning
  Pop $2
  Pop $1
  Pop $0
FunctionEnd

; After the uninstaller's own removal: a file still in the folder (other than the uninstaller
; itself, when it runs in place) fails the uninstall, which then says so instead of reporting
; success.
Function un.KT517CheckRemoved
  Push $0
  Push $1
  FindFirst $0 $1 "$INSTDIR\*"
  ${DoWhile} $1 != ""
    ${If} $1 != "."
    ${AndIf} $1 != ".."
    ${AndIf} $1 != "Uninstall.exe"
      FindClose $0
      MessageBox MB_OK|MB_ICONSTOP "Some of kt517's files in $INSTDIR could not be removed: a \
        program still has them open." /SD IDOK
      SetErrorLevel 2
      Abort
    ${EndIf}
    FindNext $0 $1
  ${Loop}
  FindClose $0
  Pop $1
  Pop $0
FunctionEnd
