#pragma once

// The installer's contract, run against every back end: a process replacing
// the program and stopped right after each step of the install in place
// leaves a whole program at its name, and the next start and install mend it.
#include "plateforme/installation_en_place.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

namespace quillmoor::contrats {

// One installed program on one back end, in a folder of its own.
class BancDInstallation {
public:
    BancDInstallation() = default;
    BancDInstallation(const BancDInstallation&) = delete;
    BancDInstallation& operator=(const BancDInstallation&) = delete;
    virtual ~BancDInstallation() = default;

    [[nodiscard]] virtual std::filesystem::path programme() const = 0;
    // The bytes installed there at the start, and those of the new version.
    [[nodiscard]] virtual std::string ancien() const = 0;
    [[nodiscard]] virtual std::string nouveau() const = 0;
    // Replaces the program by the new version in a process of its own, the
    // previous one kept, that process ending right after `arret` (never when
    // none). False when it did not stop where asked.
    [[nodiscard]] virtual bool remplacer_dans_un_processus(std::optional<plateforme::EtapeDuRemplacement> arret) = 0;
    // The back end's files, for what this process does next.
    [[nodiscard]] virtual plateforme::FichiersEnPlace& fichiers() = 0;
    // The back end's installer of the program.
    [[nodiscard]] virtual std::unique_ptr<plateforme::Installateur> installateur() = 0;
    [[nodiscard]] virtual std::optional<std::string> lire(const std::filesystem::path& fichier) const = 0;
    // The names of the files in the program's folder.
    [[nodiscard]] virtual std::set<std::string> noms() const = 0;
};

// What a back end leaves right after a stop.
struct ArretAttendu {
    std::optional<plateforme::EtapeDuRemplacement> etape; // none: the process ends on its own
    std::size_t fichiers;                                 // in the folder, right after the stop
    const char* a_son_nom;                                // "ancien", "nouveau" or "absent", right after the stop
    bool precedent_garde;                                 // the previous program is beside it, right after the stop
};

struct BackEndDInstallation {
    const char* nom;
    std::string cle; // of the program's entries in a release document
    std::function<std::unique_ptr<BancDInstallation>()> creer;
    std::vector<ArretAttendu> arrets; // the steps of its kind, in order
};

inline void PrintTo(const BackEndDInstallation& b, std::ostream* flux)
{
    *flux << b.nom;
}

// The test names' suffix.
inline std::string nom_du_back_end(const testing::TestParamInfo<BackEndDInstallation>& parametre)
{
    return parametre.param.nom;
}

class ContratDeLInstallateur : public testing::TestWithParam<BackEndDInstallation> {};

} // namespace quillmoor::contrats
