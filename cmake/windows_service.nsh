; SPDX-License-Identifier: MIT
; Run as a service from startup, for the installer: a page with a checkbox, off unless the
; installer is started with /SERVICE, and the two folders, each the program's default unless
; typed in or given as /LOADPATH= and /SAVEPATH=. The service "kt517" starts with Windows,
; before anyone signs in, and runs kt517 --service with those folders as the built-in account
; LocalService, which may write only where it has been allowed to; the program is named as the
; source of its entries in the event log. The uninstaller stops and removes both, and so does
; the installer before it puts new files in place.

!include nsDialogs.nsh
!include LogicLib.nsh
!include FileFunc.nsh

; The program's own defaults for both folders.
!define KT517_DEFAULT_FOLDER "C:/wamp/www/"
!define KT517_EVENT_SOURCE "SYSTEM\CurrentControlSet\Services\EventLog\Application\kt517"

Var KT517Service    ; 1 when the service is wanted, 0 when not, empty until decided
Var KT517LoadPath
Var KT517SavePath
Var KT517ServiceBox
Var KT517LoadBox
Var KT517SaveBox

; Takes the choice and the folders from the command line, unless the page took them already.
Function KT517ServiceFromCommandLine
  ${If} $KT517Service == ""
    Push $0
    Push $1
    StrCpy $KT517Service 0
    StrCpy $KT517LoadPath "${KT517_DEFAULT_FOLDER}"
    StrCpy $KT517SavePath "${KT517_DEFAULT_FOLDER}"
    ${GetParameters} $0
    ClearErrors
    ${GetOptions} $0 "/SERVICE" $1
    ${IfNot} ${Errors}
      StrCpy $KT517Service 1
    ${EndIf}
    ClearErrors
    ${GetOptions} $0 "/LOADPATH=" $1
    ${IfNot} ${Errors}
      StrCpy $KT517LoadPath $1
    ${EndIf}
    ClearErrors
    ${GetOptions} $0 "/SAVEPATH=" $1
    ${IfNot} ${Errors}
      StrCpy $KT517SavePath $1
    ${EndIf}
    Pop $1
    Pop $0
  ${EndIf}
FunctionEnd

Function KT517ServiceBoxClicked
  Pop $0
  ${NSD_GetState} $KT517ServiceBox $0
  ${If} $0 == ${BST_CHECKED}
    EnableWindow $KT517LoadBox 1
    EnableWindow $KT517SaveBox 1
  ${Else}
    EnableWindow $KT517LoadBox 0
    EnableWindow $KT517SaveBox 0
  ${EndIf}
FunctionEnd

Function KT517ServicePage
  Call KT517ServiceFromCommandLine
  !insertmacro MUI_HEADER_TEXT "Service" "Choose whether kt517 runs from startup."
  nsDialogs::Create 1018
  Pop $0
  ${NSD_CreateLabel} 0 0 100% 40u "As a service, kt517 keeps the document current from the \
    moment Windows starts, with nobody signed in, as a web server's service does. It runs \
    without a window, as the account LocalService, which must be allowed to write into the \
    document's folder. Use it or start at sign-in, not both: they would be two programs \
    writing one document."
  Pop $0
  ${NSD_CreateCheckbox} 0 44u 100% 12u "&Run as a service from startup"
  Pop $KT517ServiceBox
  ${NSD_OnClick} $KT517ServiceBox KT517ServiceBoxClicked
  ${NSD_CreateLabel} 0 62u 100% 10u "&Load the page from this folder:"
  Pop $0
  ${NSD_CreateText} 0 73u 100% 12u $KT517LoadPath
  Pop $KT517LoadBox
  ${NSD_CreateLabel} 0 90u 100% 10u "Sa&ve the document into this folder:"
  Pop $0
  ${NSD_CreateText} 0 101u 100% 12u $KT517SavePath
  Pop $KT517SaveBox
  ${If} $KT517Service == 1
    ${NSD_Check} $KT517ServiceBox
  ${EndIf}
  Push $KT517ServiceBox
  Call KT517ServiceBoxClicked
  nsDialogs::Show
FunctionEnd

Function KT517ServicePageLeave
  ${NSD_GetState} $KT517ServiceBox $0
  ${If} $0 == ${BST_CHECKED}
    StrCpy $KT517Service 1
  ${Else}
    StrCpy $KT517Service 0
  ${EndIf}
  ${NSD_GetText} $KT517LoadBox $KT517LoadPath
  ${NSD_GetText} $KT517SaveBox $KT517SavePath
FunctionEnd

; The folder on the stack as one argument of a command line: in quotes, with each backslash
; before the closing quote doubled, as the program's start-up reads them.
Function KT517Argument
  Exch $0
  Push $1
  Push $2
  StrCpy $1 ""
  ${Do}
    StrCpy $2 $0 1 -1
    ${If} $2 != "\"
      ${ExitDo}
    ${EndIf}
    StrCpy $0 $0 -1
    StrCpy $1 "$1\\"
  ${Loop}
  StrCpy $0 '"$0$1"'
  Pop $2
  Pop $1
  Exch $0
FunctionEnd

; Registers the service, if wanted, and starts it. A failure says why and fails the install.
Function KT517RegisterService
  Call KT517ServiceFromCommandLine
  ${If} $KT517Service == 1
    Push $KT517LoadPath
    Call KT517Argument
    Pop $1
    Push $KT517SavePath
    Call KT517Argument
    Pop $2
    StrCpy $3 '"$INSTDIR\kt517.exe" --service --load-path $1 --save-path $2'
    WriteRegExpandStr HKLM "${KT517_EVENT_SOURCE}" "EventMessageFile" "$INSTDIR\kt517.exe"
    WriteRegDWORD HKLM "${KT517_EVENT_SOURCE}" "TypesSupported" 7
    ; SC_MANAGER_CREATE_SERVICE; SERVICE_ALL_ACCESS, a process of its own, automatic start.
    System::Call 'advapi32::OpenSCManagerW(p 0, p 0, i 0x2) p .r4 ?e'
    Pop $6
    ${If} $4 P<> 0
      System::Call 'advapi32::CreateServiceW(p r4, w "kt517", w "kt517", i 0xF01FF, i 0x10, \
        i 2, i 1, w r3, p 0, p 0, p 0, w "NT AUTHORITY\LocalService", p 0) p .r5 ?e'
      Pop $6
      ${If} $5 P<> 0
        System::Call 'advapi32::StartServiceW(p r5, i 0, p 0) i .r7 ?e'
        Pop $6
        ${If} $7 != 0
          StrCpy $6 0
        ${EndIf}
        System::Call 'advapi32::CloseServiceHandle(p r5)'
      ${EndIf}
      System::Call 'advapi32::CloseServiceHandle(p r4)'
    ${EndIf}
    ${If} $6 != 0
      MessageBox MB_OK|MB_ICONSTOP "The service kt517 could not be set up and started \
        (system error $6)." /SD IDOK
      SetErrorLevel 2
      Abort
    ${EndIf}
  ${EndIf}
FunctionEnd

; Stops the service, if one runs, waiting up to half a minute for the run in progress. Sets $0
; to 1 when it would not stop, else to 0, and $1 to 1 when it was running, else to 0.
!macro KT517ServiceFunctions un
Function ${un}KT517StopService
  Push $2
  Push $3
  Push $4
  Push $5
  Push $6
  StrCpy $0 0
  StrCpy $1 0
  ; SC_MANAGER_CONNECT; SERVICE_STOP and SERVICE_QUERY_STATUS.
  System::Call 'advapi32::OpenSCManagerW(p 0, p 0, i 0x1) p .r2'
  ${If} $2 P<> 0
    System::Call 'advapi32::OpenServiceW(p r2, w "kt517", i 0x24) p .r3'
    ${If} $3 P<> 0
      System::Call '*(&i28) p .r4'
      System::Call 'advapi32::QueryServiceStatus(p r3, p r4) i .r5'
      System::Call '*$4(i, i .r6)'
      ${If} $5 != 0
      ${AndIf} $6 != 1
        StrCpy $1 1
      ${EndIf}
      System::Call 'advapi32::ControlService(p r3, i 1, p r4)'
      StrCpy $0 0
      ${Do}
        System::Call 'advapi32::QueryServiceStatus(p r3, p r4) i .r5'
        System::Call '*$4(i, i .r6)'
        ${If} $5 == 0
        ${OrIf} $6 == 1
          ${ExitDo}
        ${EndIf}
        Sleep 100
        IntOp $0 $0 + 1
      ${LoopUntil} $0 >= 300
      StrCpy $0 0
      ${If} $5 != 0
      ${AndIf} $6 != 1
        StrCpy $0 1
      ${EndIf}
      System::Free $4
      System::Call 'advapi32::CloseServiceHandle(p r3)'
    ${EndIf}
    System::Call 'advapi32::CloseServiceHandle(p r2)'
  ${EndIf}
  Pop $6
  Pop $5
  Pop $4
  Pop $3
  Pop $2
FunctionEnd

; Starts the service again, for an installation left as it was.
Function ${un}KT517StartService
  Push $0
  Push $1
  System::Call 'advapi32::OpenSCManagerW(p 0, p 0, i 0x1) p .r0'
  ${If} $0 P<> 0
    ; SERVICE_START
    System::Call 'advapi32::OpenServiceW(p r0, w "kt517", i 0x10) p .r1'
    ${If} $1 P<> 0
      System::Call 'advapi32::StartServiceW(p r1, i 0, p 0)'
      System::Call 'advapi32::CloseServiceHandle(p r1)'
    ${EndIf}
    System::Call 'advapi32::CloseServiceHandle(p r0)'
  ${EndIf}
  Pop $1
  Pop $0
FunctionEnd

; Removes the stopped service, if there is one, and the event log's source.
Function ${un}KT517RemoveService
  Push $0
  Push $1
  System::Call 'advapi32::OpenSCManagerW(p 0, p 0, i 0x1) p .r0'
  ${If} $0 P<> 0
    ; DELETE
    System::Call 'advapi32::OpenServiceW(p r0, w "kt517", i 0x10000) p .r1'
    ${If} $1 P<> 0
      System::Call 'advapi32::DeleteService(p r1)'
      System::Call 'advapi32::CloseServiceHandle(p r1)'
    ${EndIf}
    System::Call 'advapi32::CloseServiceHandle(p r0)'
  ${EndIf}
  DeleteRegKey HKLM "${KT517_EVENT_SOURCE}"
  Pop $1
  Pop $0
FunctionEnd
!macroend
!insertmacro KT517ServiceFunctions ""
!insertmacro KT517ServiceFunctions "un."
