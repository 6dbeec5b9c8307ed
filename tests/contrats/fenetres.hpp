#pragma once

// What every back end of the windows, views and loop seams answers alike: each
// back end's test program instantiates this suite with a bench of its own.
#include "plateforme/application.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>
#include <string>

namespace quillmoor::contrats {

// One back end, built anew for each case, whose `executer` builds the hidden
// main window, runs the setup hook, then the loop until it is asked to end.
class BancDesFenetres {
public:
    BancDesFenetres() = default;
    BancDesFenetres(const BancDesFenetres&) = delete;
    BancDesFenetres& operator=(const BancDesFenetres&) = delete;
    virtual ~BancDesFenetres() = default;
    virtual plateforme::Application& application() = 0;
};

struct DosDesFenetres {
    std::string nom;
    std::function<std::unique_ptr<BancDesFenetres>()> creer;
};

class ContratDesFenetres : public ::testing::TestWithParam<DosDesFenetres> {
protected:
    void SetUp() override { banc_ = GetParam().creer(); }
    plateforme::Application& application() { return banc_->application(); }
    // Runs the loop as a first launch, with the main window as the contract's
    // back ends all build it.
    Resultat<int> executer(plateforme::Crochets crochets);

private:
    std::unique_ptr<BancDesFenetres> banc_;
};

inline void PrintTo(const DosDesFenetres& dos, std::ostream* flux)
{
    *flux << dos.nom;
}

inline std::string nom_du_dos(const ::testing::TestParamInfo<DosDesFenetres>& dos)
{
    return dos.param.nom;
}

} // namespace quillmoor::contrats
