; The per-user installer of Quillmoor for Windows: no administrator rights,
; everything under the user's own folders and registry (HKCU).
;
; Defined by the build (cmake/installateur-windows.cmake):
;   VERSION          the program's version, e.g. 0.1.174
;   VERSION_WINDOWS  the same as four numbers, e.g. 0.1.174.0
;   PROGRAMME        the program to install as quillmoor.exe
;   CHARGEUR         (optional) WebView2Loader.dll, installed beside it when
;                    that file exists
;   IDENTIFIANT      the application identifier: the shortcut's user model ID,
;                    and the name of the running instance's mutex
;   SORTIE           the installer to write
;   DUREE_DE_L_ESSAI (optional) seconds the new version has to report ready
;                    after an update, 60 by default
;
; Modes: /S silent (nothing shown); /P passive (progress only, no question,
; and the program started at the end: how an update of the program itself
; runs). A program already running is ended first and, in silent mode,
; started again afterwards.
;
; An update (passive mode over an installed program) keeps the previous
; program beside the new one, as .quillmoor.exe.precedent, and watches the new
; version start: once it reports ready it removes that file itself. If it
; ends first, or stays silent for DUREE_DE_L_ESSAI seconds, the previous
; program is put back and started, and the release is recorded as refused
; (programmes-refuses.json in the roaming data folder), so that the previous
; version neither takes it again nor keeps silent about it. Exit status 3.

Unicode true
Target amd64-unicode
ManifestDPIAware true
SetCompressor /SOLID lzma
RequestExecutionLevel user

!include LogicLib.nsh
!include FileFunc.nsh
!include Win\COM.nsh
!include Win\Propkey.nsh

!define PRODUIT "Quillmoor"
!define EDITEUR "Brenvik"
!define CLE_DESINSTALLATION "Software\Microsoft\Windows\CurrentVersion\Uninstall\Quillmoor"
!define CLE_DU_SCHEMA "Software\Classes\brenvik"
!define CLE_DEMARRAGE "Software\Microsoft\Windows\CurrentVersion\Run"
!define CLE_DEMARRAGE_APPROUVE "Software\Microsoft\Windows\CurrentVersion\Explorer\StartupApproved\Run"
!define NOM_AU_DEMARRAGE "Quillmoor"
!define RACCOURCI "$SMPROGRAMS\Quillmoor.lnk"
!define PRECEDENT "$INSTDIR\.quillmoor.exe.precedent"
!define CHARGEUR_PRECEDENT "$INSTDIR\.WebView2Loader.dll.precedent"
!define /ifndef DUREE_DE_L_ESSAI 60

Name "${PRODUIT}"
OutFile "${SORTIE}"
InstallDir "$LOCALAPPDATA\Programs\Quillmoor"
BrandingText "${PRODUIT} ${VERSION}"
ShowInstDetails nevershow
ShowUninstDetails nevershow

LoadLanguageFile "${NSISDIR}\Contrib\Language files\French.nlf"

VIProductVersion "${VERSION_WINDOWS}"
VIAddVersionKey /LANG=1036 "ProductName" "${PRODUIT}"
VIAddVersionKey /LANG=1036 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1036 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1036 "FileDescription" "Installation de ${PRODUIT}"
VIAddVersionKey /LANG=1036 "CompanyName" "${EDITEUR}"
VIAddVersionKey /LANG=1036 "LegalCopyright" "${EDITEUR}"

Var passif
Var relancer
Var a_l_essai
Var version_precedente

Page directory sauter_en_mode_passif
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

Function .onInit
  StrCpy $passif 0
  StrCpy $relancer 0
  StrCpy $a_l_essai 0
  ReadRegStr $version_precedente HKCU "${CLE_DESINSTALLATION}" "DisplayVersion"
  ${GetParameters} $R0
  ClearErrors
  ${GetOptions} $R0 "/P" $R1
  ${IfNot} ${Errors}
    StrCpy $passif 1
    SetAutoClose true
  ${EndIf}
FunctionEnd

Function sauter_en_mode_passif
  ${If} $passif = 1
    Abort
  ${EndIf}
FunctionEnd

; Whether a Quillmoor of this user's session runs: its instance holds the
; named mutex Local\<identifier> for as long as it lives.
!macro EN_COURS RESULTAT
  System::Call 'kernel32::OpenMutexW(i 0x00100000, i 0, w "Local\${IDENTIFIANT}") p.r9'
  ${If} $9 P<> 0
    System::Call 'kernel32::CloseHandle(p r9)'
    StrCpy ${RESULTAT} 1
  ${Else}
    StrCpy ${RESULTAT} 0
  ${EndIf}
!macroend

; Ends the running program: a program that is updating itself ends by itself
; within moments; otherwise it is stopped (its file cannot be replaced while
; it runs). $0 is 1 when one was running, and the error flag is set when it
; would not end.
!macro TERMINER_LE_PROGRAMME
  ClearErrors
  StrCpy $0 0
  StrCpy $1 0
  ${Do}
    !insertmacro EN_COURS $2
    ${IfThen} $2 = 0 ${|} ${ExitDo} ${|}
    StrCpy $0 1
    ${If} $1 = 50
      nsExec::Exec '"$SYSDIR\taskkill.exe" /F /IM quillmoor.exe'
      Pop $3
    ${EndIf}
    ${If} $1 >= 150
      SetErrors
      ${ExitDo}
    ${EndIf}
    Sleep 100
    IntOp $1 $1 + 1
  ${Loop}
!macroend

; The Start menu shortcut, with the application's user model ID so that the
; program's notifications and taskbar button are attributed to it.
Function creer_le_raccourci
  !insertmacro ComHlpr_CreateInProcInstance ${CLSID_ShellLink} ${IID_IShellLink} r0 ""
  ${If} $0 P<> 0
    ${IShellLink::SetPath} $0 '("$INSTDIR\quillmoor.exe").r1'
    ${IShellLink::SetWorkingDirectory} $0 '("$INSTDIR")'
    ${IShellLink::SetDescription} $0 '("${PRODUIT}")'
    ${IUnknown::QueryInterface} $0 '("${IID_IPropertyStore}",.r1)'
    ${If} $1 P<> 0
      System::Call '*${SYSSTRUCT_PROPERTYKEY}(${PKEY_AppUserModel_ID})p.r2'
      System::Call '*(&w${NSIS_MAX_STRLEN} "${IDENTIFIANT}")p.r4'
      System::Call '*(&i2 ${VT_LPWSTR},&i6,p r4,&i8)p.r3'
      ${IPropertyStore::SetValue} $1 '($2,$3)'
      ${IPropertyStore::Commit} $1 ""
      System::Free $2
      System::Free $3
      System::Free $4
      ${IUnknown::Release} $1 ""
    ${EndIf}
    ${IUnknown::QueryInterface} $0 '("${IID_IPersistFile}",.r1)'
    ${If} $1 P<> 0
      ${IPersistFile::Save} $1 '("${RACCOURCI}",1)'
      ${IUnknown::Release} $1 ""
    ${EndIf}
    ${IUnknown::Release} $0 ""
  ${EndIf}
FunctionEnd

Section "Quillmoor"
  SetShellVarContext current
  !insertmacro TERMINER_LE_PROGRAMME
  ${If} ${Errors}
    MessageBox MB_ICONSTOP "Quillmoor est encore ouvert et ne se ferme pas : quittez-le, puis relancez l'installation." /SD IDOK
    SetErrorLevel 2
    Quit
  ${EndIf}
  StrCpy $relancer $0

  SetOutPath "$INSTDIR"
  SetOverwrite on
  ; An update keeps the previous program until the new one has started.
  ${If} $passif = 1
  ${AndIf} ${FileExists} "$INSTDIR\quillmoor.exe"
    Delete "${PRECEDENT}"
    ClearErrors
    Rename "$INSTDIR\quillmoor.exe" "${PRECEDENT}"
    ${IfNot} ${Errors}
      StrCpy $a_l_essai 1
      ; Its loader with it: the previous program may need the one it came with.
      Delete "${CHARGEUR_PRECEDENT}"
      ${If} ${FileExists} "$INSTDIR\WebView2Loader.dll"
        Rename "$INSTDIR\WebView2Loader.dll" "${CHARGEUR_PRECEDENT}"
      ${EndIf}
    ${EndIf}
  ${EndIf}
  File "/oname=quillmoor.exe" "${PROGRAMME}"
!ifdef CHARGEUR
!if /FileExists "${CHARGEUR}"
  File "/oname=WebView2Loader.dll" "${CHARGEUR}"
!define CHARGEUR_INSTALLE
!endif
!endif
!ifndef CHARGEUR_INSTALLE
  Delete "$INSTDIR\WebView2Loader.dll"
!endif
  WriteUninstaller "$INSTDIR\desinstaller.exe"

  Delete "${RACCOURCI}"
  Call creer_le_raccourci

  ; The brenvik:// links: the link is the program's only argument.
  WriteRegStr HKCU "${CLE_DU_SCHEMA}" "" "URL:brenvik"
  WriteRegStr HKCU "${CLE_DU_SCHEMA}" "URL Protocol" ""
  WriteRegStr HKCU "${CLE_DU_SCHEMA}\DefaultIcon" "" '"$INSTDIR\quillmoor.exe",0'
  WriteRegStr HKCU "${CLE_DU_SCHEMA}\shell\open\command" "" '"$INSTDIR\quillmoor.exe" "%1"'

  ; Starting with Windows is the program's own setting: nothing written here.

  WriteRegStr HKCU "${CLE_DESINSTALLATION}" "DisplayName" "${PRODUIT}"
  WriteRegStr HKCU "${CLE_DESINSTALLATION}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${CLE_DESINSTALLATION}" "Publisher" "${EDITEUR}"
  WriteRegStr HKCU "${CLE_DESINSTALLATION}" "DisplayIcon" '"$INSTDIR\quillmoor.exe",0'
  WriteRegStr HKCU "${CLE_DESINSTALLATION}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${CLE_DESINSTALLATION}" "UninstallString" '"$INSTDIR\desinstaller.exe"'
  WriteRegStr HKCU "${CLE_DESINSTALLATION}" "QuietUninstallString" '"$INSTDIR\desinstaller.exe" /S'
  WriteRegDWORD HKCU "${CLE_DESINSTALLATION}" "NoModify" 1
  WriteRegDWORD HKCU "${CLE_DESINSTALLATION}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  IntFmt $0 "0x%08X" $0
  WriteRegDWORD HKCU "${CLE_DESINSTALLATION}" "EstimatedSize" $0

  System::Call 'shell32::SHChangeNotify(i 0x08000000, i 0, p 0, p 0)' ; SHCNE_ASSOCCHANGED
SectionEnd

; Starts the program at $INSTDIR\quillmoor.exe; its process handle in $R0 (0 when it could not start).
Function demarrer_le_programme
  System::Call '*(i 104, i 0, i 0, i 0, i 0, i 0, i 0, i 0, i 0, i 0, i 0, i 0, i 0, i 0, i 0, i 0, i 0, i 0, i 0, i 0, i 0, i 0, i 0, i 0, i 0, i 0) p .r1'
  System::Call '*(p 0, p 0, i 0, i 0) p .r2'
  System::Call 'kernel32::CreateProcessW(w "$INSTDIR\quillmoor.exe", w `"$INSTDIR\quillmoor.exe"`, p 0, p 0, i 0, i 0, p 0, p 0, p r1, p r2) i .r0'
  StrCpy $R0 0
  ${If} $0 <> 0
    System::Call '*$2(p .R0, p .r3)'
    System::Call 'kernel32::CloseHandle(p r3)'
  ${EndIf}
  System::Free $1
  System::Free $2
FunctionEnd

; The new version failed to start ($R1: why, as JSON text): the previous
; program goes back in its place, the release is refused, and the previous
; version starts again.
Function remettre_le_precedent
  Delete "$INSTDIR\quillmoor.exe"
  ${If} ${FileExists} "$INSTDIR\quillmoor.exe"
    Rename "$INSTDIR\quillmoor.exe" "$INSTDIR\.quillmoor.exe.ecarte-refus"
  ${EndIf}
  Rename "${PRECEDENT}" "$INSTDIR\quillmoor.exe"
  Delete "$INSTDIR\WebView2Loader.dll"
  ${If} ${FileExists} "${CHARGEUR_PRECEDENT}"
    Rename "${CHARGEUR_PRECEDENT}" "$INSTDIR\WebView2Loader.dll"
  ${EndIf}
  ${If} $version_precedente != ""
    WriteRegStr HKCU "${CLE_DESINSTALLATION}" "DisplayVersion" "$version_precedente"
  ${EndIf}
  CreateDirectory "$APPDATA\${IDENTIFIANT}"
  FileOpen $4 "$APPDATA\${IDENTIFIANT}\programmes-refuses.json.part" w
  FileWrite $4 '{"refusees":[{"version":"${VERSION}","raison":"$R1","annoncee":false}]}'
  FileClose $4
  Delete "$APPDATA\${IDENTIFIANT}\programmes-refuses.json"
  Rename "$APPDATA\${IDENTIFIANT}\programmes-refuses.json.part" "$APPDATA\${IDENTIFIANT}\programmes-refuses.json"
  Exec '"$INSTDIR\quillmoor.exe"'
  SetErrorLevel 3
FunctionEnd

Function .onInstSuccess
  ; Passive mode is an update: the new version starts once it is in place.
  ${If} $a_l_essai = 1
    Call demarrer_le_programme
    ${If} $R0 P= 0
      StrCpy $R1 "elle n'a pas pu \u00eatre lanc\u00e9e"
      Call remettre_le_precedent
      Return
    ${EndIf}
    ; Every quarter of a second: reported ready (the previous program gone), or ended.
    IntOp $5 ${DUREE_DE_L_ESSAI} * 4
    ${Do}
      ${IfNot} ${FileExists} "${PRECEDENT}"
        System::Call 'kernel32::CloseHandle(p R0)'
        Delete "${CHARGEUR_PRECEDENT}"
        Return
      ${EndIf}
      System::Call 'kernel32::WaitForSingleObject(p R0, i 250) i .r6'
      ${If} $6 = 0
        System::Call 'kernel32::GetExitCodeProcess(p R0, *i .r7)'
        System::Call 'kernel32::CloseHandle(p R0)'
        ${IfNot} ${FileExists} "${PRECEDENT}"
          Delete "${CHARGEUR_PRECEDENT}"
          Return
        ${EndIf}
        StrCpy $R1 "elle s'est arr\u00eat\u00e9e au d\u00e9marrage (code $7)"
        Call remettre_le_precedent
        Return
      ${EndIf}
      IntOp $5 $5 - 1
    ${LoopUntil} $5 <= 0
    System::Call 'kernel32::TerminateProcess(p R0, i 1)'
    System::Call 'kernel32::WaitForSingleObject(p R0, i 10000)'
    System::Call 'kernel32::CloseHandle(p R0)'
    StrCpy $R1 "elle n'a pas fini de d\u00e9marrer en ${DUREE_DE_L_ESSAI} s"
    Call remettre_le_precedent
  ${ElseIf} $passif = 1
  ${OrIf} $relancer = 1
    Exec '"$INSTDIR\quillmoor.exe"'
  ${EndIf}
FunctionEnd

Section "Uninstall"
  SetShellVarContext current
  !insertmacro TERMINER_LE_PROGRAMME
  ${If} ${Errors}
    MessageBox MB_ICONSTOP "Quillmoor est encore ouvert et ne se ferme pas : quittez-le, puis relancez la désinstallation." /SD IDOK
    SetErrorLevel 2
    Quit
  ${EndIf}

  Delete "$INSTDIR\quillmoor.exe"
  Delete "$INSTDIR\WebView2Loader.dll"
  ; What an update in place may have left beside the program.
  Delete "$INSTDIR\.quillmoor.exe.*"
  Delete "${CHARGEUR_PRECEDENT}"
  Delete "$INSTDIR\desinstaller.exe"
  ; Installers that updates of the program started from the temporary folder.
  Delete "$TEMP\quillmoor-installation-??????.exe"
  RMDir "$INSTDIR"
  Delete "${RACCOURCI}"

  DeleteRegKey HKCU "${CLE_DU_SCHEMA}"
  DeleteRegValue HKCU "${CLE_DEMARRAGE}" "${NOM_AU_DEMARRAGE}"
  DeleteRegValue HKCU "${CLE_DEMARRAGE_APPROUVE}" "${NOM_AU_DEMARRAGE}"
  DeleteRegKey HKCU "${CLE_DESINSTALLATION}"
  System::Call 'shell32::SHChangeNotify(i 0x08000000, i 0, p 0, p 0)'
SectionEnd
