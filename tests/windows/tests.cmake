# Tests of the Windows back ends, run under wine like the unit tests.
file(GLOB TESTS_WINDOWS CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/windows/*.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/windows/webview2/*.cpp)
if(TESTS_WINDOWS AND TARGET quillmoor_windows)
  add_executable(quillmoor-tests-windows ${TESTS_WINDOWS} ${CONTRATS})
  target_include_directories(quillmoor-tests-windows PRIVATE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/src)
  target_link_libraries(quillmoor-tests-windows PRIVATE quillmoor_windows quillmoor_memoire GTest::gtest
    GTest::gtest_main GTest::gmock)
  # A later launch as a process of its own, for the single-instance tests.
  add_executable(quillmoor-lanceur-windows windows/lanceur/outil.cpp)
  target_link_libraries(quillmoor-lanceur-windows PRIVATE quillmoor_windows)
  # A program that replaces its own file while it runs, for the update tests.
  add_executable(quillmoor-remplacant-windows windows/remplacant/outil.cpp)
  target_link_libraries(quillmoor-remplacant-windows PRIVATE quillmoor_windows)
  target_link_options(quillmoor-remplacant-windows PRIVATE -municode)
  add_dependencies(quillmoor-tests-windows quillmoor-lanceur-windows quillmoor-remplacant-windows)
  # The installer's contract, against the Windows back end.
  target_sources(quillmoor-tests-windows PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/contrats/installateur_contrat.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/contrats/installateur_windows.cpp)
  # A program that restarts itself through the Win32 application.
  add_executable(quillmoor-redemarreur-windows windows/redemarreur/outil.cpp)
  target_link_libraries(quillmoor-redemarreur-windows PRIVATE quillmoor_windows)
  add_dependencies(quillmoor-tests-windows quillmoor-redemarreur-windows)
  target_compile_definitions(quillmoor-tests-windows PRIVATE
    QUILLMOOR_REDEMARREUR="${LECTEUR}$<TARGET_FILE:quillmoor-redemarreur-windows>")
  # The program itself, started as a user starts it.
  add_dependencies(quillmoor-tests-windows quillmoor)
  target_compile_definitions(quillmoor-tests-windows PRIVATE
    QUILLMOOR_PROGRAMME="${LECTEUR}$<TARGET_FILE:quillmoor>"
    QUILLMOOR_CHARGEUR="${LECTEUR}${WEBVIEW2_CHARGEUR}")
  target_compile_definitions(quillmoor-tests-windows PRIVATE
    QUILLMOOR_LANCEUR="${LECTEUR}$<TARGET_FILE:quillmoor-lanceur-windows>"
    QUILLMOOR_REMPLACANT="${LECTEUR}$<TARGET_FILE:quillmoor-remplacant-windows>")
  # The HTTP client's peers run on the build machine's side, started by the
  # tests themselves: wine runs a Unix program given by its path.
  find_program(PYTHON_DE_L_HOTE python3 PATHS /usr/bin /bin NO_DEFAULT_PATH)
  find_program(PYTHON_DE_L_HOTE python3)
  target_compile_definitions(quillmoor-tests-windows PRIVATE
    QUILLMOOR_PYTHON="${PYTHON_DE_L_HOTE}"
    QUILLMOOR_SERVEUR_HTTPS="${CMAKE_CURRENT_SOURCE_DIR}/windows/serveur_https.py"
    QUILLMOOR_CA_DE_TEST="${CMAKE_SOURCE_DIR}/scripts/ca-de-test.sh")
  target_link_libraries(quillmoor-tests-windows PRIVATE crypt32)
  # The tray's tests need the shell's notification area, which wine's explorer
  # makes only with a display: the program runs under Xvfb, in a wine prefix of
  # its own, whose explorer the other tests never start without one, and whose
  # server ends with that display.
  find_program(XVFB Xvfb)
  if(XVFB)
    add_test(NAME windows COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/windows/sous-affichage.sh
      $<TARGET_FILE:quillmoor-tests-windows> --gtest_brief=1)
    set_tests_properties(windows PROPERTIES ENVIRONMENT QUILLMOOR_WINEPREFIX=${CMAKE_BINARY_DIR}/wine-affichage)
  else()
    add_test(NAME windows COMMAND quillmoor-tests-windows --gtest_brief=1)
  endif()
  set_tests_properties(windows PROPERTIES LABELS windows TIMEOUT 300)
endif()

# The installer, as a user runs it, with the stand-in program: an older release
# installed silently, this one over it in passive mode, then removed. Under a
# display of its own (passive mode shows its progress), in a prefix of its own.
if(TARGET quillmoor-figurant AND XVFB)
  set(installateurs ${CMAKE_BINARY_DIR}/installateurs-d-essai)
  ajouter_un_installateur(installateur-d-essai-ancien quillmoor-figurant 0.1.0
    ${installateurs}/quillmoor-installation-0.1.0.exe)
  # The newer one carries a web view loader (a stand-in file): installed beside the program.
  file(WRITE ${installateurs}/WebView2Loader.dll "chargeur d'essai")
  ajouter_un_installateur(installateur-d-essai-nouveau quillmoor-figurant ${QUILLMOOR_VERSION}
    ${installateurs}/quillmoor-installation-${QUILLMOOR_VERSION}.exe ${installateurs}/WebView2Loader.dll)
  # A release that cannot start, and its installer.
  add_executable(quillmoor-figurant-casse windows/figurant/outil.cpp)
  target_include_directories(quillmoor-figurant-casse PRIVATE ${CMAKE_SOURCE_DIR}/src)
  target_link_libraries(quillmoor-figurant-casse PRIVATE quillmoor_windows)
  target_compile_definitions(quillmoor-figurant-casse PRIVATE QUILLMOOR_FIGURANT_EN_ECHEC)
  ajouter_un_installateur(installateur-d-essai-casse quillmoor-figurant-casse 9.9.9
    ${installateurs}/quillmoor-installation-9.9.9.exe "" 20)
  add_executable(quillmoor-tests-installation windows/installation/installation_test.cpp)
  target_include_directories(quillmoor-tests-installation PRIVATE ${CMAKE_SOURCE_DIR}/src)
  target_link_libraries(quillmoor-tests-installation PRIVATE quillmoor_logique GTest::gtest GTest::gtest_main ole32 shell32 uuid
    propsys advapi32)
  target_compile_definitions(quillmoor-tests-installation PRIVATE
    QUILLMOOR_INSTALLATEUR_ANCIEN=L"Z:${installateurs}/quillmoor-installation-0.1.0.exe"
    QUILLMOOR_INSTALLATEUR_NOUVEAU=L"Z:${installateurs}/quillmoor-installation-${QUILLMOOR_VERSION}.exe"
    QUILLMOOR_INSTALLATEUR_CASSE=L"Z:${installateurs}/quillmoor-installation-9.9.9.exe"
    QUILLMOOR_FIGURANT=L"Z:$<TARGET_FILE:quillmoor-figurant>"
    QUILLMOOR_VERSION_NOUVELLE="${QUILLMOOR_VERSION}")
  add_dependencies(quillmoor-tests-installation installateur-d-essai-ancien installateur-d-essai-nouveau
    installateur-d-essai-casse)
  add_test(NAME installation COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/windows/sous-affichage.sh
    $<TARGET_FILE:quillmoor-tests-installation> --gtest_brief=1)
  set_tests_properties(installation PROPERTIES LABELS windows TIMEOUT 300
    ENVIRONMENT QUILLMOOR_WINEPREFIX=${CMAKE_BINARY_DIR}/wine-installation)
endif()
