# Tests of the Windows back ends, run under wine like the unit tests.
file(GLOB TESTS_WINDOWS CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/windows/*.cpp)
if(TESTS_WINDOWS AND TARGET quillmoor_windows)
  add_executable(quillmoor-tests-windows ${TESTS_WINDOWS})
  target_include_directories(quillmoor-tests-windows PRIVATE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/src)
  target_link_libraries(quillmoor-tests-windows PRIVATE quillmoor_windows quillmoor_memoire GTest::gtest
    GTest::gtest_main GTest::gmock)
  # A later launch as a process of its own, for the single-instance tests.
  add_executable(quillmoor-lanceur-windows windows/lanceur/outil.cpp)
  target_link_libraries(quillmoor-lanceur-windows PRIVATE quillmoor_windows)
  add_dependencies(quillmoor-tests-windows quillmoor-lanceur-windows)
  target_compile_definitions(quillmoor-tests-windows PRIVATE
    QUILLMOOR_LANCEUR="${LECTEUR}$<TARGET_FILE:quillmoor-lanceur-windows>")
  # The HTTP client's peers run on the build machine's side, started by the
  # tests themselves: wine runs a Unix program given by its path.
  find_program(PYTHON_DE_L_HOTE python3 PATHS /usr/bin /bin NO_DEFAULT_PATH)
  find_program(PYTHON_DE_L_HOTE python3)
  target_compile_definitions(quillmoor-tests-windows PRIVATE
    QUILLMOOR_PYTHON="${PYTHON_DE_L_HOTE}"
    QUILLMOOR_SERVEUR_HTTPS="${CMAKE_CURRENT_SOURCE_DIR}/windows/serveur_https.py"
    QUILLMOOR_CA_DE_TEST="${CMAKE_SOURCE_DIR}/scripts/ca-de-test.sh")
  target_link_libraries(quillmoor-tests-windows PRIVATE crypt32)
  add_test(NAME windows COMMAND quillmoor-tests-windows --gtest_brief=1)
  set_tests_properties(windows PROPERTIES LABELS windows TIMEOUT 300)
endif()
