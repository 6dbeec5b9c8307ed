#pragma once

#include "commun/resultat.hpp"

#include <filesystem>
#include <optional>
#include <string>

namespace quillmoor::outils {

struct PublicationDuProgramme {
    std::filesystem::path fichier;
    std::string version;
    std::string plateforme;
    std::string url;
    std::filesystem::path signature; // empty: "<fichier>.minisig"
    std::filesystem::path cle;       // the update key's .pub file, or its Base64
    std::optional<std::string> notes;
    std::optional<std::string> date; // none: now, in UTC
    bool obligatoire = false;
    std::filesystem::path sortie;
};

struct PublicationDeLInterface {
    std::filesystem::path archive;
    std::string url;
    std::filesystem::path signature; // empty: "<archive>.minisig"
    std::filesystem::path cle;
    std::filesystem::path sortie;
};

// Writes the release document (latest.json) announcing one platform's program:
// version, notes, pub_date, platforms.<plateforme>.url and .signature (the
// Base64 of the .minisig file), severite "obligatoire" for a mandatory
// release. Nothing is written unless the updater would install the file, as
// judged with `cle`.
[[nodiscard]] Resultat<void> publier_le_programme(const PublicationDuProgramme& publication);

// Writes the interface manifest (version from the bundle's card, url,
// signature), if the shell would store and serve the bundle.
[[nodiscard]] Resultat<void> publier_l_interface(const PublicationDeLInterface& publication);

} // namespace quillmoor::outils
