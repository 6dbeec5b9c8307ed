// The cases of the credential store's contract. A real store outlives the
// test: each case names entries of its own and leaves none behind.
#include "contrats/coffre.hpp"
#include "bureau/jeton.hpp"
#include "memoire/dossier_temporaire.hpp"
#include "memoire/environnement.hpp"

#include <fmt/format.h>

#include <string>
#include <vector>

namespace quillmoor::contrats {
namespace {

using Lu = Resultat<std::optional<std::string>>;

// Entries of one case, removed before and after it.
class Entrees {
public:
    Entrees(plateforme::Coffre& coffre, std::vector<plateforme::EntreeDuTrousseau> entrees)
        : coffre_(coffre), entrees_(std::move(entrees))
    {
        effacer();
    }
    Entrees(const Entrees&) = delete;
    Entrees& operator=(const Entrees&) = delete;
    ~Entrees() { effacer(); }

private:
    void effacer()
    {
        for (const auto& e : entrees_) {
            (void)coffre_.effacer(e); // cleaning: an entry already gone is fine
        }
    }
    plateforme::Coffre& coffre_;
    std::vector<plateforme::EntreeDuTrousseau> entrees_;
};

std::string utilisateur_du_cas(std::string_view suffixe = "")
{
    return fmt::format("contrat-{}{}", ::testing::UnitTest::GetInstance()->current_test_info()->name(), suffixe);
}

} // namespace

TEST_P(ContratDuCoffre, LireEcrireEffacer)
{
    auto coffre = GetParam().creer();
    const plateforme::EntreeDuTrousseau entree{"fr.brenvik.dashboard", utilisateur_du_cas()};
    const plateforme::EntreeDuTrousseau autre{"fr.brenvik.dashboard", utilisateur_du_cas("-autre")};
    const Entrees nettoyees(*coffre, {entree, autre});

    EXPECT_EQ(coffre->lire(entree), Lu(std::nullopt));
    // A NUL, accents and an emoji: the secret comes back byte for byte.
    const std::string secret("a.b\0c \xC3\xA9 \xF0\x9F\x98\x80", 13);
    ASSERT_TRUE(coffre->ecrire(entree, secret));
    EXPECT_EQ(coffre->lire(entree), Lu(secret));
    ASSERT_TRUE(coffre->ecrire(entree, "remplace"));
    EXPECT_EQ(coffre->lire(entree), Lu(std::string("remplace")));
    ASSERT_TRUE(coffre->ecrire(entree, ""));
    EXPECT_EQ(coffre->lire(entree), Lu(std::string())) << "un secret vide reste un secret";

    EXPECT_EQ(coffre->effacer(entree), Resultat<bool>(true));
    EXPECT_EQ(coffre->lire(entree), Lu(std::nullopt));
    EXPECT_EQ(coffre->effacer(entree), Resultat<bool>(false));

    // Another user of the same service is another entry.
    ASSERT_TRUE(coffre->ecrire(autre, "x"));
    EXPECT_EQ(coffre->lire(entree), Lu(std::nullopt));
    EXPECT_EQ(coffre->effacer(autre), Resultat<bool>(true));
}

// The token's rules over the store: one too long for the stores that have the
// least room is refused, and the token kept is the one before.
TEST_P(ContratDuCoffre, UnJetonTropLongLaisseLAncien)
{
    auto coffre = GetParam().creer();
    memoire::DossierTemporaire temporaire;
    memoire::Environnement env;
    env.fixer("APPDATA", temporaire.chemin().string());
    const std::string id = fmt::format("fr.brenvik.contrat.{}", utilisateur_du_cas());
    const Entrees nettoyees(*coffre, {{id, "default"}});

    ASSERT_TRUE(bureau::enregistrer_le_jeton(*coffre, id, "ancien.jeton"));
    EXPECT_EQ(bureau::enregistrer_le_jeton(*coffre, id, std::string(1281, 'x')),
              Resultat<void>(Echec("secret trop long pour le coffre : 2562 octets en UTF-16, 2560 au plus")));
    EXPECT_EQ(bureau::lire_le_jeton(*coffre, id), "ancien.jeton");

    ASSERT_TRUE(bureau::enregistrer_le_jeton(*coffre, id, std::string(1280, 'x')));
    EXPECT_EQ(bureau::lire_le_jeton(*coffre, id), std::string(1280, 'x'));
    ASSERT_TRUE(bureau::effacer_le_jeton(*coffre, id));
    EXPECT_EQ(bureau::lire_le_jeton(*coffre, id), std::nullopt);
}

} // namespace quillmoor::contrats
