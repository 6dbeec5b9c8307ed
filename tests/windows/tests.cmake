# Tests of the Windows back ends, run under wine like the unit tests.
file(GLOB TESTS_WINDOWS CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/windows/*.cpp)
if(TESTS_WINDOWS AND TARGET quillmoor_windows)
  add_executable(quillmoor-tests-windows ${TESTS_WINDOWS})
  target_include_directories(quillmoor-tests-windows PRIVATE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/src)
  target_link_libraries(quillmoor-tests-windows PRIVATE quillmoor_windows quillmoor_memoire GTest::gtest
    GTest::gtest_main GTest::gmock)
  add_test(NAME windows COMMAND quillmoor-tests-windows --gtest_brief=1)
  set_tests_properties(windows PROPERTIES LABELS windows TIMEOUT 300)
endif()
