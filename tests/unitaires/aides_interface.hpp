#pragma once

// Helpers for the interface-folder tests: stored bundles signed with the test key by
// the real minisign CLI, and the diagnostic lines a call writes.

#include "aides_paquet.hpp"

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

// Standard error while it lives, split into lines.
class Journal {
public:
    Journal() { testing::internal::CaptureStderr(); }
    Journal(const Journal&) = delete;
    Journal& operator=(const Journal&) = delete;
    ~Journal()
    {
        if (!lu_) {
            (void)testing::internal::GetCapturedStderr();
        }
    }
    std::vector<std::string> lignes()
    {
        lu_ = true;
        std::vector<std::string> sortie;
        std::istringstream flux(testing::internal::GetCapturedStderr());
        for (std::string ligne; std::getline(flux, ligne);) {
            sortie.push_back(ligne);
        }
        return sortie;
    }

private:
    bool lu_ = false;
};

} // namespace quillmoor::essais
