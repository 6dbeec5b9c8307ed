#pragma once

// What every back end of the link opener answers alike: each back end's test
// program instantiates this suite with a bench that stands in for the user's
// browser and reports what it was handed.
#include "plateforme/coquille.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace quillmoor::contrats {

class BancOuvreur {
public:
    BancOuvreur() = default;
    BancOuvreur(const BancOuvreur&) = delete;
    BancOuvreur& operator=(const BancOuvreur&) = delete;
    virtual ~BancOuvreur() = default;

    // Empty when the stand-in browser could not be set up.
    [[nodiscard]] virtual std::string panne() const = 0;
    virtual plateforme::Ouvreur& ouvreur() = 0;
    // False when this back end has no browser a test can stand in for: no web
    // address is then ever handed to it.
    [[nodiscard]] virtual bool navigateur_de_remplacement() const = 0;
    // The addresses the stand-in browser was handed since the last call, once
    // it has been handed `combien` of them or a bounded wait ran out.
    [[nodiscard]] virtual std::vector<std::string> attendre_les_lancements(std::size_t combien) = 0;
};

struct DosOuvreur {
    std::string nom;
    std::function<std::unique_ptr<BancOuvreur>()> creer;
};

inline void PrintTo(const DosOuvreur& dos, std::ostream* flux)
{
    *flux << dos.nom;
}

inline std::string nom_du_dos_ouvreur(const ::testing::TestParamInfo<DosOuvreur>& dos)
{
    return dos.param.nom;
}

class ContratOuvreur : public ::testing::TestWithParam<DosOuvreur> {
protected:
    void SetUp() override
    {
        banc_ = GetParam().creer();
        ASSERT_EQ(banc_->panne(), "");
    }
    plateforme::Ouvreur& ouvreur() { return banc_->ouvreur(); }
    BancOuvreur& banc() { return *banc_; }

private:
    std::unique_ptr<BancOuvreur> banc_;
};

} // namespace quillmoor::contrats
