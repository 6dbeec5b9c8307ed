#pragma once

// What every back end of the credential store answers alike: each back end's
// test program instantiates this suite with a store of its own.
#include "plateforme/coffre.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>
#include <string>

namespace quillmoor::contrats {

struct DosDuCoffre {
    std::string nom;
    std::function<std::unique_ptr<plateforme::Coffre>()> creer;
};

inline void PrintTo(const DosDuCoffre& dos, std::ostream* flux)
{
    *flux << dos.nom;
}

inline std::string nom_du_coffre(const ::testing::TestParamInfo<DosDuCoffre>& dos)
{
    return dos.param.nom;
}

class ContratDuCoffre : public ::testing::TestWithParam<DosDuCoffre> {};

} // namespace quillmoor::contrats
