#include "contrats/installateur_contrat.hpp"

#include <gmock/gmock.h>

#include <fmt/format.h>

namespace quillmoor::contrats {
namespace {

namespace fs = std::filesystem;
using plateforme::chemin_du_precedent;
using testing::ElementsAre;
using testing::UnorderedElementsAre;

// Which program a file holds, whole: "ancien", "nouveau", "absent" or "autre".
std::string programme_dans(const BancDInstallation& banc, const fs::path& fichier)
{
    const auto octets = banc.lire(fichier);
    if (!octets) {
        return "absent";
    }
    return *octets == banc.ancien() ? "ancien" : *octets == banc.nouveau() ? "nouveau" : "autre";
}

std::string nom_de(const std::optional<plateforme::EtapeDuRemplacement>& etape)
{
    return etape ? fmt::format("etape {}", static_cast<int>(*etape)) : std::string("sans arret");
}

// Stopped right after each step, then started again: a whole program at its
// name (the old one until the rename, the new one after it), the previous one
// kept whole; the next install goes through and puts back whole what was there.
TEST_P(ContratDeLInstallateur, UnArretApresChaqueEtapeLaisseUnProgrammeEntier)
{
    for (const ArretAttendu& a : GetParam().arrets) {
        SCOPED_TRACE(nom_de(a.etape));
        const auto banc = GetParam().creer();
        const fs::path programme = banc->programme();
        const std::string nom = programme.filename().string();
        const fs::path precedent = chemin_du_precedent(programme);
        ASSERT_TRUE(banc->remplacer_dans_un_processus(a.etape));

        EXPECT_EQ(banc->noms().size(), a.fichiers);
        EXPECT_EQ(programme_dans(*banc, programme), a.a_son_nom);
        EXPECT_EQ(programme_dans(*banc, precedent), a.precedent_garde ? "ancien" : "absent");

        // The next start: what the stopped process left is cleared.
        plateforme::nettoyer_les_restes(banc->fichiers(), programme);
        const bool nouveau = a.a_son_nom == std::string_view("nouveau");
        const std::string attendu = nouveau ? "nouveau" : "ancien";
        EXPECT_EQ(programme_dans(*banc, programme), attendu);
        if (banc->lire(precedent)) {
            EXPECT_EQ(programme_dans(*banc, precedent), "ancien");
            EXPECT_THAT(banc->noms(), UnorderedElementsAre(nom, precedent.filename().string()));
        } else {
            EXPECT_FALSE(nouveau) << "a new program is kept on trial";
            EXPECT_THAT(banc->noms(), ElementsAre(nom));
        }

        // The next install goes through, and what was at the name comes back whole.
        ASSERT_TRUE(plateforme::remplacer_en_place(banc->fichiers(), programme, "suivant", nullptr, true));
        EXPECT_EQ(banc->lire(programme), "suivant");
        EXPECT_EQ(programme_dans(*banc, precedent), attendu);
        ASSERT_TRUE(plateforme::remettre_le_precedent(banc->fichiers(), programme));
        EXPECT_EQ(programme_dans(*banc, programme), attendu);
        EXPECT_THAT(banc->noms(), ElementsAre(nom));
        EXPECT_EQ(plateforme::remettre_le_precedent(banc->fichiers(), programme),
                  Resultat<void>(Echec("aucune version precedente")));
    }
}

// The installer keeps the previous program until the new one is kept for
// good or the previous one put back.
TEST_P(ContratDeLInstallateur, LePrecedentResteJusquAEtreGardeOuRemis)
{
    const auto banc = GetParam().creer();
    const fs::path programme = banc->programme();
    const auto installateur = banc->installateur();
    EXPECT_EQ(installateur->plateforme(), GetParam().cle);
    EXPECT_EQ(installateur->obstacle(), std::nullopt);
    EXPECT_FALSE(installateur->programme_a_l_essai());
    EXPECT_EQ(installateur->revenir_au_precedent(), Resultat<void>(Echec("aucune version precedente")));

    ASSERT_TRUE(installateur->remplacer("nouveau"));
    EXPECT_EQ(banc->lire(programme), "nouveau");
    EXPECT_TRUE(installateur->programme_a_l_essai());
    ASSERT_TRUE(installateur->revenir_au_precedent());
    EXPECT_EQ(programme_dans(*banc, programme), "ancien");
    EXPECT_FALSE(installateur->programme_a_l_essai());

    ASSERT_TRUE(installateur->remplacer("nouveau"));
    ASSERT_TRUE(installateur->garder_le_programme());
    EXPECT_FALSE(installateur->programme_a_l_essai());
    EXPECT_EQ(banc->lire(programme), "nouveau");
    EXPECT_THAT(banc->noms(), ElementsAre(programme.filename().string()));
    EXPECT_TRUE(installateur->garder_le_programme()) << "nothing left to remove is no failure";

    // Without keeping it, the previous program goes at once.
    ASSERT_TRUE(plateforme::remplacer_en_place(banc->fichiers(), programme, "troisieme"));
    EXPECT_EQ(banc->lire(programme), "troisieme");
    EXPECT_THAT(banc->noms(), ElementsAre(programme.filename().string()));
}

} // namespace
} // namespace quillmoor::contrats
