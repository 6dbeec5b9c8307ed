# The pages carried in the executable: status-app is built with Vite, packed as
# an interface bundle by quillmoor-paquet, and the archive (with the icons) is
# assembled into the program.
find_program(NPM npm REQUIRED)

set(QUILLMOOR_MODE_DES_PAGES "production" CACHE STRING "Vite mode of the embedded pages (production or test)")

file(GLOB_RECURSE SOURCES_DES_PAGES CONFIGURE_DEPENDS
  ${CMAKE_SOURCE_DIR}/status-app/src/*
  ${CMAKE_SOURCE_DIR}/status-app/public/*)
set(SOURCES_DES_PAGES ${SOURCES_DES_PAGES}
  ${CMAKE_SOURCE_DIR}/status-app/index.html
  ${CMAKE_SOURCE_DIR}/status-app/lancement.html
  ${CMAKE_SOURCE_DIR}/status-app/package.json
  ${CMAKE_SOURCE_DIR}/status-app/vite.config.ts
  ${CMAKE_SOURCE_DIR}/status-app/premier-ecran.ts
  ${CMAKE_SOURCE_DIR}/status-app/tsconfig.json
  ${CMAKE_SOURCE_DIR}/status-app/tsconfig.node.json)

set(DIST_DES_PAGES ${CMAKE_BINARY_DIR}/pages/dist)
set(PAQUET_EMBARQUE ${CMAKE_BINARY_DIR}/pages/embarque.tar.gz)

add_custom_command(
  OUTPUT ${DIST_DES_PAGES}/index.html
  COMMAND ${CMAKE_COMMAND} -E env VITE_QUILLMOOR_ORIGINE=${QUILLMOOR_ORIGINE}
          VITE_QUILLMOOR_INVITATION=${QUILLMOOR_INVITATION_DISCORD}
          ${NPM} run --silent build -- --mode ${QUILLMOOR_MODE_DES_PAGES} --outDir ${DIST_DES_PAGES} --emptyOutDir
  WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}/status-app
  DEPENDS ${SOURCES_DES_PAGES}
  COMMENT "Building the pages (${QUILLMOOR_MODE_DES_PAGES})"
  VERBATIM)

# A cross-build packs with the build machine's tool, built in a tree of its own
# (the test tree, which CI builds first) from the same sources.
if(CMAKE_CROSSCOMPILING)
  set(QUILLMOOR_CONSTRUCTION_DE_L_HOTE ${CMAKE_SOURCE_DIR}/build/test CACHE PATH
    "Configured build tree for the build machine, where the packing tool is built")
  set(PLIEUR ${QUILLMOOR_CONSTRUCTION_DE_L_HOTE}/quillmoor-paquet)
  add_custom_target(quillmoor_plieur_de_l_hote
    COMMAND ${CMAKE_COMMAND} --build ${QUILLMOOR_CONSTRUCTION_DE_L_HOTE} --target quillmoor-paquet
    BYPRODUCTS ${PLIEUR}
    COMMENT "Building the packing tool for the build machine"
    VERBATIM)
  set(CIBLE_DU_PLIEUR quillmoor_plieur_de_l_hote)
else()
  set(PLIEUR quillmoor-paquet)
  set(CIBLE_DU_PLIEUR quillmoor-paquet)
endif()
add_custom_command(
  OUTPUT ${PAQUET_EMBARQUE}
  COMMAND ${PLIEUR} plier ${DIST_DES_PAGES} ${QUILLMOOR_VERSION} ${QUILLMOOR_VERSION} -o ${PAQUET_EMBARQUE}
  DEPENDS ${DIST_DES_PAGES}/index.html ${CIBLE_DU_PLIEUR}
  COMMENT "Packing the embedded pages"
  VERBATIM)

# The files go into the read-only data; COFF assemblers know no ".previous".
if(WIN32)
  set(SECTION_DES_RESSOURCES "\".section .rdata,\\\"dr\\\"\\n\"")
  set(FIN_DE_SECTION "\".text\\n\"")
else()
  set(SECTION_DES_RESSOURCES "\".section .rodata\\n\"")
  set(FIN_DE_SECTION "\".previous\\n\"")
endif()
configure_file(${CMAKE_SOURCE_DIR}/cmake/ressources.cpp.in ${CMAKE_BINARY_DIR}/genere/ressources.cpp @ONLY)
add_library(quillmoor_pages STATIC ${CMAKE_BINARY_DIR}/genere/ressources.cpp)
target_include_directories(quillmoor_pages PRIVATE ${CMAKE_SOURCE_DIR}/src)
set_source_files_properties(${CMAKE_BINARY_DIR}/genere/ressources.cpp PROPERTIES
  OBJECT_DEPENDS "${PAQUET_EMBARQUE};${CMAKE_SOURCE_DIR}/icons/32x32.png;${CMAKE_SOURCE_DIR}/icons/128x128.png")
add_custom_target(quillmoor_paquet_embarque DEPENDS ${PAQUET_EMBARQUE})
add_dependencies(quillmoor_pages quillmoor_paquet_embarque)

# The test profile also builds the production pages: the end-to-end journeys
# serve them as a signed bundle, since the embedded test pages run their own
# self-check instead of the application. Their alert watch runs on the test
# profile's faster clock (as the test pages' .env.test sets it), so that the
# journeys wait seconds for a one-minute threshold; no other build gets it.
if(QUILLMOOR_MODE_DES_PAGES STREQUAL "test")
  set(QUILLMOOR_ECHELLE_DU_TEMPS 60)
  set(DIST_DE_PRODUCTION ${CMAKE_BINARY_DIR}/pages/dist-production)
  add_custom_command(
    OUTPUT ${DIST_DE_PRODUCTION}/index.html
    COMMAND ${CMAKE_COMMAND} -E env VITE_QUILLMOOR_ORIGINE=${QUILLMOOR_ORIGINE}
            VITE_QUILLMOOR_INVITATION=${QUILLMOOR_INVITATION_DISCORD}
            VITE_QUILLMOOR_ECHELLE_DU_TEMPS=${QUILLMOOR_ECHELLE_DU_TEMPS}
            ${NPM} run --silent build -- --mode production --outDir ${DIST_DE_PRODUCTION} --emptyOutDir
    WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}/status-app
    DEPENDS ${SOURCES_DES_PAGES}
    COMMENT "Building the production pages for the end-to-end journeys"
    VERBATIM)
  add_custom_target(quillmoor_pages_de_production ALL DEPENDS ${DIST_DE_PRODUCTION}/index.html)
  # One npm build at a time: both run the type check in the same source folder.
  # (A target dependency, not a file one, so the embedded build's rule is not copied here.)
  add_dependencies(quillmoor_pages_de_production quillmoor_paquet_embarque)
endif()
