; SPDX-License-Identifier: MIT
; What the installer shows of the program besides its files: the product's own line on every
; page where NSIS would name itself, the size in the Apps entry, and on the finish page the
; offer to start kt517.

!include FileFunc.nsh

BrandingText "kt517 ${VERSION}"

; Apps shows the size it is given; left out, it shows none.
Function KT517WriteSize
  Push $0
  Push $1
  Push $2
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  IntFmt $0 "0x%08X" $0
  WriteRegDWORD SHCTX "Software\Microsoft\Windows\CurrentVersion\Uninstall\kt517" \
    "EstimatedSize" $0
  Pop $2
  Pop $1
  Pop $0
FunctionEnd

; The installer runs with an administrator's rights, and a program it started would have them
; too, writing documents an ordinary user then cannot replace. The shell that is already
; running starts it instead, as the signed-in user, as a double click would.
!define MUI_FINISHPAGE_RUN
!define MUI_FINISHPAGE_RUN_TEXT "&Start kt517 now"
!define MUI_FINISHPAGE_RUN_FUNCTION KT517StartAsUser
Function KT517StartAsUser
  Exec '"$WINDIR\explorer.exe" "$INSTDIR\kt517.exe"'
FunctionEnd
