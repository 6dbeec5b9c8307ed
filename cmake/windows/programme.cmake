# The Windows program, build/windows/quillmoor.exe: a GUI program (no console)
# whose entry point takes its arguments in UTF-16, with its resources (icon,
# version information, manifest) and the loader of the web engine beside it.
string(REGEX MATCH "^([0-9]+)\\.([0-9]+)\\.([0-9]+)" _ "${QUILLMOOR_VERSION}")
set(QUILLMOOR_VERSION_RC "${CMAKE_MATCH_1},${CMAKE_MATCH_2},${CMAKE_MATCH_3},0")
set(QUILLMOOR_VERSION_WINDOWS "${CMAKE_MATCH_1}.${CMAKE_MATCH_2}.${CMAKE_MATCH_3}.0")
configure_file(${CMAKE_SOURCE_DIR}/cmake/windows/quillmoor.manifest ${CMAKE_BINARY_DIR}/genere/quillmoor.manifest @ONLY)
configure_file(${CMAKE_SOURCE_DIR}/cmake/windows/quillmoor.rc.in ${CMAKE_BINARY_DIR}/genere/quillmoor.rc @ONLY)
enable_language(RC)
set_source_files_properties(${CMAKE_BINARY_DIR}/genere/quillmoor.rc PROPERTIES
  OBJECT_DEPENDS "${CMAKE_BINARY_DIR}/genere/quillmoor.manifest;${CMAKE_SOURCE_DIR}/icons/icon.ico")

add_executable(quillmoor WIN32 src/main_windows.cpp ${CMAKE_BINARY_DIR}/genere/quillmoor.rc)
target_link_options(quillmoor PRIVATE -municode)
target_link_libraries(quillmoor PRIVATE quillmoor_windows quillmoor_pages)
add_custom_command(TARGET quillmoor POST_BUILD
  COMMAND ${CMAKE_COMMAND} -E copy_if_different ${WEBVIEW2_CHARGEUR} ${CMAKE_BINARY_DIR}/WebView2Loader.dll
  VERBATIM)
