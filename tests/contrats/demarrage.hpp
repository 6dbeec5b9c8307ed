#pragma once

// What every back end of start with the system answers alike: each back end's
// test program instantiates this suite with a bench of its own, which reads
// the entry as the system itself would.
#include "plateforme/demarrage_systeme.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace quillmoor::contrats {

class BancDuDemarrage {
public:
    BancDuDemarrage() = default;
    BancDuDemarrage(const BancDuDemarrage&) = delete;
    BancDuDemarrage& operator=(const BancDuDemarrage&) = delete;
    virtual ~BancDuDemarrage() = default;

    virtual plateforme::DemarrageSysteme& demarrage() = 0;
    // The program the entry was made for.
    [[nodiscard]] virtual std::string programme() const = 0;
    // The program and arguments the session would run; empty without an entry.
    [[nodiscard]] virtual std::vector<std::string> commande_lancee() const = 0;
    // Switches the entry off as the system's own settings do.
    virtual void couper_comme_l_utilisateur() = 0;
};

struct DosDuDemarrage {
    std::string nom;
    std::function<std::unique_ptr<BancDuDemarrage>()> creer;
};

inline void PrintTo(const DosDuDemarrage& dos, std::ostream* flux)
{
    *flux << dos.nom;
}

inline std::string nom_du_demarrage(const ::testing::TestParamInfo<DosDuDemarrage>& dos)
{
    return dos.param.nom;
}

class ContratDuDemarrage : public ::testing::TestWithParam<DosDuDemarrage> {};

} // namespace quillmoor::contrats
