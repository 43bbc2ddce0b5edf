; SPDX-License-Identifier: MIT
; Start at sign-in, for the installer: a page with one checkbox, off unless the installer is
; started with /STARTUP, and the shortcut it asks for. The shortcut goes into the installing
; user's own Startup folder, never the one all users share: two users signed in at once would
; be two programs writing one document. The uninstaller removes it again.

!include nsDialogs.nsh
!include LogicLib.nsh
!include FileFunc.nsh

Var KT517Startup    ; 1 when the shortcut is wanted, 0 when not, empty until decided
Var KT517StartupBox

; Takes the choice from the command line, unless the page made it already.
Function KT517StartupFromCommandLine
  ${If} $KT517Startup == ""
    Push $0
    Push $1
    StrCpy $KT517Startup 0
    ${GetParameters} $0
    ClearErrors
    ${GetOptions} $0 "/STARTUP" $1
    ${IfNot} ${Errors}
      StrCpy $KT517Startup 1
    ${EndIf}
    Pop $1
    Pop $0
  ${EndIf}
FunctionEnd

Function KT517StartupPage
  Call KT517StartupFromCommandLine
  !insertmacro MUI_HEADER_TEXT "Start at sign-in" "Choose whether kt517 starts by itself."
  nsDialogs::Create 1018
  Pop $0
  ${NSD_CreateLabel} 0 0 100% 40u "kt517 keeps the document current only while it runs. It can \
    start by itself each time you sign in to Windows, from a shortcut in your own Startup \
    folder. Other users of this computer are not given one: two of them signed in at once \
    would be two programs writing one document."
  Pop $0
  ${NSD_CreateCheckbox} 0 48u 100% 12u "&Start kt517 when I sign in"
  Pop $KT517StartupBox
  ${If} $KT517Startup == 1
    ${NSD_Check} $KT517StartupBox
  ${EndIf}
  nsDialogs::Show
FunctionEnd

Function KT517StartupPageLeave
  ${NSD_GetState} $KT517StartupBox $0
  ${If} $0 == ${BST_CHECKED}
    StrCpy $KT517Startup 1
  ${Else}
    StrCpy $KT517Startup 0
  ${EndIf}
FunctionEnd

; From KT517OwnFolders to KT517FoldersAsBefore, the shell's folders are the installing user's
; own; afterwards, those in use before, as the rest of the installer may be working in the
; folders all users share.
!macro KT517OwnFolders
  Push $0
  StrCpy $0 $SMPROGRAMS
  SetShellVarContext current
!macroend

!macro KT517FoldersAsBefore
  SetShellVarContext all
  ${If} $SMPROGRAMS != $0
    SetShellVarContext current
  ${EndIf}
  Pop $0
!macroend

Function KT517MakeStartupShortcut
  Call KT517StartupFromCommandLine
  ${If} $KT517Startup == 1
    ; The shortcut starts the program in its own folder, as the Start menu entry does.
    SetOutPath "$INSTDIR"
    !insertmacro KT517OwnFolders
    CreateShortCut "$SMSTARTUP\kt517.lnk" "$INSTDIR\kt517.exe"
    !insertmacro KT517FoldersAsBefore
  ${EndIf}
FunctionEnd

Function un.KT517RemoveStartupShortcut
  !insertmacro KT517OwnFolders
  Delete "$SMSTARTUP\kt517.lnk"
  !insertmacro KT517FoldersAsBefore
FunctionEnd
