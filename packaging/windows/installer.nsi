; The Windows installer of TZM De-Esser (64-bit), made by makensis through MakeInstaller.cmake, which
; defines VERSION, VERSION_MAJOR, VERSION_MINOR, VERSION_PATCH, OUTFILE and, for each product that was
; built, VST2_DLL, CLAP_FILE and VST3_BUNDLE (their staged paths).
;
; Each format is a component the user can leave out: the VST 2.4 DLL into a VST folder the user
; chooses (default %PROGRAMFILES%\VSTPlugins), the CLAP plug-in into %COMMONPROGRAMFILES%\CLAP, the
; VST 3 bundle into %COMMONPROGRAMFILES%\VST3, where hosts look. The uninstaller is registered in
; "Programs and Features"; it removes exactly what the install put there (the registry says which).
; Silent: setup.exe /S [/NOVST2] [/NOCLAP] [/NOVST3] [/D=VST folder]; uninstall.exe /S.

; A 64-bit installer: 64-bit Windows runs it without its 32-bit layer (which a 64-bit wine lacks).
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel admin
ManifestDPIAware true

!include "MUI2.nsh"
!include "FileFunc.nsh"
!include "LogicLib.nsh"
!include "Sections.nsh"
!include "x64.nsh"

!define PRODUCT "TZM De-Esser"
!define PUBLISHER "TZM"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\TZMDeEsser"
!define PRODUCT_KEY "Software\TZM\TZM De-Esser"
; The uninstaller and nothing else lives here; the plug-ins go to the hosts' folders.
!define APP_DIR "$PROGRAMFILES64\TZM De-Esser"

Name "${PRODUCT} ${VERSION}"
OutFile "${OUTFILE}"
; The folder the directory page chooses is the VST 2.4 folder; the last install's choice comes back.
InstallDir "$PROGRAMFILES64\VSTPlugins"
InstallDirRegKey HKLM "${PRODUCT_KEY}" "VST2Folder"
BrandingText "${PRODUCT} ${VERSION}"

VIProductVersion "${VERSION_MAJOR}.${VERSION_MINOR}.${VERSION_PATCH}.0"
VIAddVersionKey "ProductName" "${PRODUCT}"
VIAddVersionKey "CompanyName" "${PUBLISHER}"
VIAddVersionKey "FileDescription" "${PRODUCT} ${VERSION} installer"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "ProductVersion" "${VERSION}"
VIAddVersionKey "LegalCopyright" "TZM"

!define MUI_ABORTWARNING
!define MUI_COMPONENTSPAGE_SMALLDESC
!insertmacro MUI_PAGE_COMPONENTS
!define MUI_PAGE_HEADER_TEXT "VST 2.4 plug-in folder"
!define MUI_PAGE_HEADER_SUBTEXT "Choose the folder your host searches for VST 2.4 plug-ins."
!define MUI_DIRECTORYPAGE_TEXT_TOP "TZMDeEsser.dll, the VST 2.4 plug-in, goes into this folder. Your host must search it (most hosts let you add folders in their plug-in settings)."
!define MUI_DIRECTORYPAGE_TEXT_DESTINATION "VST 2.4 plug-in folder"
!define MUI_PAGE_CUSTOMFUNCTION_PRE SkipFolderPageWithoutVst2
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

Section "-uninstaller"
    SetRegView 64
    SetOutPath "${APP_DIR}"
    WriteUninstaller "${APP_DIR}\uninstall.exe"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "${APP_DIR}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"${APP_DIR}\uninstall.exe"'
    WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"${APP_DIR}\uninstall.exe" /S'
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "VersionMajor" ${VERSION_MAJOR}
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "VersionMinor" ${VERSION_MINOR}
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

!ifdef VST2_DLL
Section "VST 2.4 plug-in" SecVst2
    SetRegView 64
    SetOutPath "$INSTDIR"
    File "/oname=TZMDeEsser.dll" "${VST2_DLL}"
    WriteRegStr HKLM "${PRODUCT_KEY}" "VST2Folder" "$INSTDIR"
SectionEnd
!endif

!ifdef CLAP_FILE
Section "CLAP plug-in" SecClap
    SetRegView 64
    SetOutPath "$COMMONFILES64\CLAP"
    File "/oname=TZMDeEsser.clap" "${CLAP_FILE}"
    WriteRegStr HKLM "${PRODUCT_KEY}" "CLAPFile" "$COMMONFILES64\CLAP\TZMDeEsser.clap"
SectionEnd
!endif

!ifdef VST3_BUNDLE
Section "VST 3 plug-in" SecVst3
    SetRegView 64
    SetOutPath "$COMMONFILES64\VST3"
    File /r "${VST3_BUNDLE}"
    WriteRegStr HKLM "${PRODUCT_KEY}" "VST3Bundle" "$COMMONFILES64\VST3\TZMDeEsser.vst3"
SectionEnd
!endif

Section "-size"
    SetRegView 64
    ${GetSize} "${APP_DIR}" "/S=0K" $0 $1 $2
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" $0
SectionEnd

!ifdef VST2_DLL
LangString DESC_Vst2 ${LANG_ENGLISH} "TZMDeEsser.dll for hosts that load VST 2.4 plug-ins, into the folder you choose next."
!endif
!ifdef CLAP_FILE
LangString DESC_Clap ${LANG_ENGLISH} "TZMDeEsser.clap for hosts that load CLAP plug-ins, into Common Files\CLAP."
!endif
!ifdef VST3_BUNDLE
LangString DESC_Vst3 ${LANG_ENGLISH} "TZMDeEsser.vst3 for hosts that load VST 3 plug-ins, into Common Files\VST3."
!endif
!insertmacro MUI_FUNCTION_DESCRIPTION_BEGIN
!ifdef VST2_DLL
    !insertmacro MUI_DESCRIPTION_TEXT ${SecVst2} $(DESC_Vst2)
!endif
!ifdef CLAP_FILE
    !insertmacro MUI_DESCRIPTION_TEXT ${SecClap} $(DESC_Clap)
!endif
!ifdef VST3_BUNDLE
    !insertmacro MUI_DESCRIPTION_TEXT ${SecVst3} $(DESC_Vst3)
!endif
!insertmacro MUI_FUNCTION_DESCRIPTION_END

; setup.exe /NOVST2 /NOCLAP /NOVST3 leave a component out (also in silent mode).
!macro LeaveOutWhenAsked option section
    ${GetOptions} $0 "${option}" $1
    ${IfNot} ${Errors}
        !insertmacro UnselectSection ${section}
    ${EndIf}
!macroend

Function .onInit
    ${IfNot} ${RunningX64}
        MessageBox MB_OK|MB_ICONSTOP "${PRODUCT} is a 64-bit plug-in: it needs 64-bit Windows." /SD IDOK
        Abort
    ${EndIf}
    SetRegView 64
    ${GetParameters} $0
    ClearErrors
!ifdef VST2_DLL
    !insertmacro LeaveOutWhenAsked "/NOVST2" ${SecVst2}
!endif
!ifdef CLAP_FILE
    !insertmacro LeaveOutWhenAsked "/NOCLAP" ${SecClap}
!endif
!ifdef VST3_BUNDLE
    !insertmacro LeaveOutWhenAsked "/NOVST3" ${SecVst3}
!endif
FunctionEnd

Function SkipFolderPageWithoutVst2
!ifdef VST2_DLL
    ${IfNot} ${SectionIsSelected} ${SecVst2}
        Abort
    ${EndIf}
!else
    Abort
!endif
FunctionEnd

Section "Uninstall"
    SetRegView 64
    ; Exactly what the install put there, as it noted in the registry; folders only when left empty.
    ReadRegStr $0 HKLM "${PRODUCT_KEY}" "VST2Folder"
    ${If} $0 != ""
        Delete "$0\TZMDeEsser.dll"
        RMDir "$0"
    ${EndIf}
    ReadRegStr $0 HKLM "${PRODUCT_KEY}" "CLAPFile"
    ${If} $0 != ""
        Delete "$0"
        RMDir "$COMMONFILES64\CLAP"
    ${EndIf}
    ReadRegStr $0 HKLM "${PRODUCT_KEY}" "VST3Bundle"
    ${If} $0 != ""
        RMDir /r "$0"
        RMDir "$COMMONFILES64\VST3"
    ${EndIf}
    DeleteRegKey HKLM "${PRODUCT_KEY}"
    DeleteRegKey /ifempty HKLM "Software\TZM"
    DeleteRegKey HKLM "${UNINSTALL_KEY}"
    Delete "${APP_DIR}\uninstall.exe"
    RMDir "${APP_DIR}"
SectionEnd

Function un.onInit
    SetRegView 64
FunctionEnd
