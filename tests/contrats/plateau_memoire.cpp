// The tray's contract against the in-memory tray, the desktop's part played
// by the bench on the icons it holds.
#include "contrats/plateau.hpp"
#include "memoire/bureau_memoire.hpp"

#include <algorithm>

namespace quillmoor::contrats {
namespace {

// Plays the desktop by direct calls: a gesture runs the handler stored in the first icon of
// `plateau_`, and a reading comes straight from that icon's fields. No event loop stands between
// an action and its effect.
class BancMemoire final : public BancDuPlateau {
public:
    // No host until the bench brings one, as a desktop whose panel is not there yet.
    BancMemoire() { plateau_.hote = false; }

    plateforme::Plateau& plateau() override { return plateau_; }
    // Tested once, with no waiting: a condition that does not hold yet is an immediate failure.
    bool attendre(const std::function<bool()>& condition) override { return condition(); }
    void accueillir() override { plateau_.changer_d_hote(true); }

    void cliquer() override
    {
        if (auto* icone = premiere(); icone != nullptr && icone->clic_gauche) {
            icone->clic_gauche();
        }
    }
    void autres_clics() override {}
    void choisir(std::size_t rang) override
    {
        auto* icone = premiere();
        if (icone == nullptr || !icone->element_choisi) {
            return;
        }
        for (const auto& element : icone->menu) {
            // `rang` drops only on text items, since `&&` stops before it on the others. With
            // text, separator, text and `rang` 1, the first text lowers it to 0, the separator
            // leaves it alone and the third item is chosen. A rank past the last text chooses
            // nothing.
            if (element.genre == plateforme::ElementDeMenu::Genre::texte && rang-- == 0) {
                icone->element_choisi(element.identifiant);
                return;
            }
        }
    }

    std::optional<std::vector<std::string>> libelles() override
    {
        std::vector<std::string> libelles;
        if (const auto* icone = premiere()) {
            std::ranges::transform(icone->menu, std::back_inserter(libelles), [](const auto& element) {
                return element.genre == plateforme::ElementDeMenu::Genre::separateur ? std::string("---")
                                                                                     : element.texte;
            });
        }
        // Without an icon this is an empty list, not `nullopt`, which would mean a menu that
        // cannot be read.
        return libelles;
    }
    std::optional<std::string> bulle() override
    {
        const auto* icone = premiere();
        return icone != nullptr ? std::optional(icone->bulle) : std::nullopt;
    }

private:
    // The pointer holds only while that icon stays in place, so each caller fetches it anew.
    plateforme::IconeDuPlateau* premiere() { return plateau_.icones.empty() ? nullptr : &plateau_.icones.front(); }

    memoire::PlateauMemoire plateau_;
};

// `SetUp` calls the lambda for each test, so no icon or host carries over from one to the next.
INSTANTIATE_TEST_SUITE_P(Memoire, ContratDuPlateau,
                         ::testing::Values(DosDuPlateau{"memoire", [] { return std::make_unique<BancMemoire>(); }}),
                         nom_du_dos_du_plateau);

} // namespace
} // namespace quillmoor::contrats
