# Run after each build of quillmoor-tests-session (cmake -P): lists the suites
# the binary holds and writes one CTest test per suite, each in its own private
# session, so that a new suite is never left out of the run.
# Inputs: PROGRAMME (the test binary), SESSION (avec_session.sh), SORTIE (the
# CTest file to write), TIMEOUT.
execute_process(
  COMMAND "${PROGRAMME}" --gtest_list_tests
  OUTPUT_VARIABLE liste
  ERROR_VARIABLE erreurs
  RESULT_VARIABLE statut
  TIMEOUT 60)
if(NOT statut EQUAL 0)
  message(FATAL_ERROR "[tests] ${PROGRAMME} --gtest_list_tests failed (${statut}): ${erreurs}")
endif()

string(REPLACE "\n" ";" lignes "${liste}")
set(suites "")
foreach(ligne IN LISTS lignes)
  # Suites start at the left margin ("Suite." or "Prefix/Suite/0.  # TypeParam = ..."),
  # their tests are indented.
  if(ligne MATCHES "^([A-Za-z0-9_/]+)\\.")
    list(APPEND suites "${CMAKE_MATCH_1}")
  endif()
endforeach()
list(REMOVE_DUPLICATES suites)
if(NOT suites)
  message(FATAL_ERROR "[tests] no suite found in ${PROGRAMME}")
endif()

set(contenu "")
foreach(suite IN LISTS suites)
  string(REPLACE "/" "." nom "${suite}")
  string(APPEND contenu
    "add_test([=[session.${nom}]=] [=[${SESSION}]=] [=[${PROGRAMME}]=] [=[--gtest_filter=${suite}.*]=])\n"
    "set_tests_properties([=[session.${nom}]=] PROPERTIES LABELS [=[linux;session]=] TIMEOUT ${TIMEOUT})\n")
endforeach()
file(WRITE "${SORTIE}.tmp" "${contenu}")
file(RENAME "${SORTIE}.tmp" "${SORTIE}")
