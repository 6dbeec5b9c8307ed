# The Windows build's libraries, under the names the Linux build finds them by:
# the header-only ones and the cross-built ones from QUILLMOOR_DEPENDANCES_WINDOWS,
# zlib from Debian's mingw-w64 package. Everything is linked statically, so the
# programs run under wine (or on Windows) without the toolchain's DLLs beside them.
set(DEPENDANCES ${QUILLMOOR_DEPENDANCES_WINDOWS})
if(NOT EXISTS ${DEPENDANCES}/.versions)
  message(FATAL_ERROR "No Windows libraries in ${DEPENDANCES}: run scripts/dependances-windows.sh first")
endif()

add_library(fmt::fmt INTERFACE IMPORTED)
target_include_directories(fmt::fmt SYSTEM INTERFACE ${DEPENDANCES}/include)
target_compile_definitions(fmt::fmt INTERFACE FMT_HEADER_ONLY)

add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
target_include_directories(nlohmann_json::nlohmann_json SYSTEM INTERFACE ${DEPENDANCES}/include)

set(ZLIB_USE_STATIC_LIBS ON)
find_package(ZLIB REQUIRED)

add_library(PkgConfig::SODIUM STATIC IMPORTED)
set_target_properties(PkgConfig::SODIUM PROPERTIES IMPORTED_LOCATION ${DEPENDANCES}/lib/libsodium.a
  INTERFACE_INCLUDE_DIRECTORIES ${DEPENDANCES}/include INTERFACE_COMPILE_DEFINITIONS SODIUM_STATIC
  INTERFACE_LINK_LIBRARIES advapi32)

add_library(PkgConfig::ARCHIVE STATIC IMPORTED)
set_target_properties(PkgConfig::ARCHIVE PROPERTIES IMPORTED_LOCATION ${DEPENDANCES}/lib/libarchive.a
  INTERFACE_INCLUDE_DIRECTORIES ${DEPENDANCES}/include INTERFACE_COMPILE_DEFINITIONS LIBARCHIVE_STATIC
  INTERFACE_LINK_LIBRARIES "ZLIB::ZLIB;bcrypt")

add_link_options(-static)
# GCC 12's libstdc++ defines std::type_info::operator== out of line while C++23
# code gets an inline copy of it: the static link sees both (GCC bug 110572).
# They are the same function, so the first one is kept.
add_link_options(-Wl,--allow-multiple-definition)
# Asio's Windows headers want the version they target and the socket library.
add_compile_definitions(_WIN32_WINNT=0x0A00 WIN32_LEAN_AND_MEAN NOMINMAX UNICODE _UNICODE)
# Asio picks its threads, mutexes and events by whether <pthread.h> came first
# (winpthreads defines _POSIX_THREADS): files that include <thread> before Asio
# and files that do not would lay out io_context differently, and one would
# destroy the other's handles. Every file makes the same choice here, the one the
# toolchain's std::thread already makes.
add_compile_definitions(ASIO_HAS_PTHREADS)
link_libraries(ws2_32 mswsock)

# Programs built here run under wine64, in a prefix of this build's own.
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_SOURCE_DIR}/scripts/sous-wine.sh)
