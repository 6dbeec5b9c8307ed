#pragma once

// Helpers for the interface-folder tests: stored bundles signed with the test key by
// the real minisign CLI, and the diagnostic lines a call writes.

#include "aides_paquet.hpp"

#include "memoire/journal_d_erreurs.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace quillmoor::essais {

struct Rangement {
    std::string fiche_version; // empty: the version of the file name
    std::string minimum = "0.1.0";
    std::filesystem::path cle_secrete = fixture("cle-test.key");
};

// Stores "<version>.tar.gz" and its ".sig" (Base64 of the .minisig) the way the
// download leaves them. The page tells which bundle is served.
inline void ranger_un_paquet(const std::filesystem::path& dossier, std::string_view version, const Rangement& r = {})
{
    const std::string fiche = r.fiche_version.empty() ? std::string(version) : r.fiche_version;
    const auto archive = dossier / (std::string(version) + ".tar.gz");
    ecrire_le_fichier(archive, paquet({{"paquet.json", fiche_json(fiche, r.minimum)},
                                       {"index.html", fmt::format("<p>{}</p>", version)}}));
    ecrire_le_fichier(dossier / (std::string(version) + ".tar.gz.sig"), signer(archive, r.cle_secrete));
    std::filesystem::remove(std::filesystem::path(archive) += ".minisig");
}

// File names in the folder, sorted.
inline std::vector<std::string> contenu(const std::filesystem::path& dossier)
{
    std::vector<std::string> noms;
    std::error_code e;
    for (const auto& entree : std::filesystem::directory_iterator(dossier, e)) {
        noms.push_back(entree.path().filename().string());
    }
    std::ranges::sort(noms);
    return noms;
}

using Journal = memoire::JournalDErreurs;

} // namespace quillmoor::essais
