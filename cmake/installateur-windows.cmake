# The per-user NSIS installer (packaging/windows/quillmoor.nsi), made by Debian's
# makensis: `cmake --build --preset windows --target installateur` writes
# <build>/quillmoor-installation.exe.
find_program(MAKENSIS makensis)
if(NOT MAKENSIS)
  message(STATUS "makensis not found (Debian package nsis): no installer target")
  return()
endif()

# The stand-in of tests/windows: a program that only holds the running instance,
# for the installer's own tests, and for the installer itself while this build
# has no Windows program.
add_executable(quillmoor-figurant ${CMAKE_SOURCE_DIR}/tests/windows/figurant/outil.cpp)
target_include_directories(quillmoor-figurant PRIVATE ${CMAKE_SOURCE_DIR}/src)
target_link_libraries(quillmoor-figurant PRIVATE quillmoor_windows)

if(TARGET quillmoor)
  set(programme_par_defaut quillmoor)
else()
  set(programme_par_defaut quillmoor-figurant)
endif()
set(QUILLMOOR_PROGRAMME_INSTALLE ${programme_par_defaut} CACHE STRING
  "Target of the program the installer carries (quillmoor once the Windows program exists)")
# The web view's loader, shipped beside the program when the build has one: by
# default the one beside the program's own file, if it is there when the
# installer is made.
set(QUILLMOOR_CHARGEUR_WEBVIEW2 "" CACHE FILEPATH
  "WebView2Loader.dll to install beside the program (default: the one beside the program)")

# Windows wants four numbers: those of the version, its pre-release left out.
function(version_windows version sortie)
  string(REGEX MATCH "^([0-9]+)\\.([0-9]+)\\.([0-9]+)" _ "${version}")
  set(${sortie} "${CMAKE_MATCH_1}.${CMAKE_MATCH_2}.${CMAKE_MATCH_3}.0" PARENT_SCOPE)
endfunction()

# One installer of `programme` as `version`, written to `sortie`.
function(ajouter_un_installateur cible programme version sortie)
  version_windows(${version} quatre)
  set(definitions -DVERSION=${version} -DVERSION_WINDOWS=${quatre} -DPROGRAMME=$<TARGET_FILE:${programme}>
    -DIDENTIFIANT=fr.brenvik.dashboard -DSORTIE=${sortie})
  set(dependances ${programme} ${CMAKE_SOURCE_DIR}/packaging/windows/quillmoor.nsi)
  if(ARGV4)
    # Taken when it exists as the installer is made (packaging/windows/quillmoor.nsi).
    list(APPEND definitions -DCHARGEUR=${ARGV4})
  endif()
  if(ARGV5)
    list(APPEND definitions -DDUREE_DE_L_ESSAI=${ARGV5})
  endif()
  get_filename_component(dossier ${sortie} DIRECTORY)
  add_custom_command(OUTPUT ${sortie}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${dossier}
    COMMAND ${MAKENSIS} -V2 -NOCD ${definitions} ${CMAKE_SOURCE_DIR}/packaging/windows/quillmoor.nsi
    DEPENDS ${dependances}
    COMMENT "Installer ${sortie}" VERBATIM)
  add_custom_target(${cible} ALL DEPENDS ${sortie})
endfunction()

if(QUILLMOOR_CHARGEUR_WEBVIEW2)
  set(chargeur ${QUILLMOOR_CHARGEUR_WEBVIEW2})
else()
  set(chargeur "$<TARGET_FILE_DIR:${QUILLMOOR_PROGRAMME_INSTALLE}>/WebView2Loader.dll")
endif()
ajouter_un_installateur(installateur ${QUILLMOOR_PROGRAMME_INSTALLE} ${QUILLMOOR_VERSION}
  ${CMAKE_BINARY_DIR}/quillmoor-installation.exe ${chargeur})
