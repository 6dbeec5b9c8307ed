# The WebView2 SDK (headers and WebView2Loader.dll), restored from NuGet by
# scripts/dependances-windows.sh into a cache outside the work tree; none of its
# files is ever committed. The version is the one cmake/webview2/sdk-webview2.csproj pins.
file(READ ${CMAKE_SOURCE_DIR}/cmake/webview2/sdk-webview2.csproj PROJET_WEBVIEW2)
string(REGEX MATCH "Include=\"Microsoft.Web.WebView2\" Version=\"([0-9.]+)\"" _ "${PROJET_WEBVIEW2}")
set(WEBVIEW2_VERSION ${CMAKE_MATCH_1})
set(QUILLMOOR_SDK_WEBVIEW2 "$ENV{HOME}/.cache/quillmoor/webview2-sdk" CACHE PATH
  "NuGet packages folder holding Microsoft.Web.WebView2")
set(WEBVIEW2_NATIF ${QUILLMOOR_SDK_WEBVIEW2}/microsoft.web.webview2/${WEBVIEW2_VERSION}/build/native)
if(NOT EXISTS ${WEBVIEW2_NATIF}/include/WebView2.h)
  message(FATAL_ERROR "No WebView2 SDK ${WEBVIEW2_VERSION} in ${QUILLMOOR_SDK_WEBVIEW2}: run scripts/dependances-windows.sh first")
endif()
add_library(webview2_sdk INTERFACE)
# mingw-w64 lacks EventToken.h, which WebView2.h includes: ours sits in compat/.
target_include_directories(webview2_sdk SYSTEM INTERFACE ${WEBVIEW2_NATIF}/include
  ${CMAKE_SOURCE_DIR}/src/plateforme/windows/compat)
target_link_libraries(webview2_sdk INTERFACE ole32 oleaut32 uuid shlwapi)
# Loaded at run time from the program's folder, never linked.
set(WEBVIEW2_CHARGEUR ${WEBVIEW2_NATIF}/x64/WebView2Loader.dll)
