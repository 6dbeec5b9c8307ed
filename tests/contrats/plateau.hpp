#pragma once

// What every back end of the tray answers alike, read back from the desktop
// that shows the icon (a panel's watcher on the session bus, the shell's
// notification area) as far as that desktop lets the bench read it: each back
// end's test program instantiates this suite with a bench of its own.
#include "plateforme/plateau.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace quillmoor::contrats {

class BancDuPlateau {
public:
    BancDuPlateau() = default;
    BancDuPlateau(const BancDuPlateau&) = delete;
    BancDuPlateau& operator=(const BancDuPlateau&) = delete;
    virtual ~BancDuPlateau() = default;

    [[nodiscard]] virtual plateforme::Plateau& plateau() = 0;
    // Runs the event loop until `condition` holds; false after a generous
    // safety net, so a broken rule fails instead of hanging.
    [[nodiscard]] virtual bool attendre(const std::function<bool()>& condition) = 0;
    // From now on something on the desktop shows the icons.
    virtual void accueillir() = 0;

    // What the desktop's user does to the first icon made, in this order of
    // arrival: its primary (left) click; the clicks that must do nothing (the
    // right button's own messages, a middle click, a scroll); the `rang`-th text
    // item of its menu chosen (separators not counted).
    virtual void cliquer() = 0;
    virtual void autres_clics() = 0;
    virtual void choisir(std::size_t rang) = 0;

    // That icon's menu as the desktop shows it ("---" for a separator), and
    // its hover text; none where the desktop does not let them be read.
    [[nodiscard]] virtual std::optional<std::vector<std::string>> libelles() = 0;
    [[nodiscard]] virtual std::optional<std::string> bulle() = 0;
};

struct DosDuPlateau {
    std::string nom;
    std::function<std::unique_ptr<BancDuPlateau>()> creer;
};

inline void PrintTo(const DosDuPlateau& dos, std::ostream* flux)
{
    *flux << dos.nom;
}

inline std::string nom_du_dos_du_plateau(const ::testing::TestParamInfo<DosDuPlateau>& dos)
{
    return dos.param.nom;
}

class ContratDuPlateau : public ::testing::TestWithParam<DosDuPlateau> {
protected:
    void SetUp() override { banc_ = GetParam().creer(); }
    BancDuPlateau& banc() { return *banc_; }

private:
    std::unique_ptr<BancDuPlateau> banc_;
};

} // namespace quillmoor::contrats
