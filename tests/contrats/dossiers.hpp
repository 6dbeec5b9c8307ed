#pragma once

// What the user's folders answer alike on every system, from the variables the
// session sets: each system's test program instantiates this suite with a bench
// that names its own variables.
#include "memoire/dossier_temporaire.hpp"
#include "memoire/environnement.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace quillmoor::contrats {

class BancDossiers {
public:
    BancDossiers() = default;
    BancDossiers(const BancDossiers&) = delete;
    BancDossiers& operator=(const BancDossiers&) = delete;
    virtual ~BancDossiers() = default;

    // The variables that place the local data folder and the state folder.
    [[nodiscard]] virtual const char* variable_locale() const = 0;
    [[nodiscard]] virtual const char* variable_d_etat() const = 0;
    // Values that name no folder of this system's (where they land would
    // depend on where the program was started).
    [[nodiscard]] virtual std::vector<std::string> valeurs_inutilisables() const = 0;
    // The other systems' variables, set to folders that must play no part here.
    [[nodiscard]] virtual std::vector<std::pair<const char*, std::string>> variables_etrangeres() const = 0;
};

struct DosDossiers {
    std::string nom;
    std::function<std::unique_ptr<BancDossiers>()> creer;
};

inline void PrintTo(const DosDossiers& dos, std::ostream* flux)
{
    *flux << dos.nom;
}

inline std::string nom_du_dos_dossiers(const ::testing::TestParamInfo<DosDossiers>& dos)
{
    return dos.param.nom;
}

class ContratDossiers : public ::testing::TestWithParam<DosDossiers> {
protected:
    void SetUp() override
    {
        banc_ = GetParam().creer();
        for (const auto& [nom, valeur] : banc_->variables_etrangeres()) {
            env.fixer(nom, valeur);
        }
    }
    BancDossiers& banc() { return *banc_; }

    memoire::Environnement env;
    memoire::DossierTemporaire temporaire;

private:
    std::unique_ptr<BancDossiers> banc_;
};

} // namespace quillmoor::contrats
