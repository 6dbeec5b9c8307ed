// The cases of the start-with-the-system contract.
#include "contrats/demarrage.hpp"

namespace quillmoor::contrats {

// Takes one entry through its whole life on a single bench: absent, activated twice, switched off
// by the user, approved again, then removed. Each step starts from the state the previous one
// left, so their order matters.
TEST_P(ContratDuDemarrage, ActiverCouperReapprouverDesactiver)
{
    auto banc = GetParam().creer();
    auto& d = banc->demarrage();
    EXPECT_EQ(d.actif(), Resultat<bool>(false));
    EXPECT_TRUE(d.desactiver()) << "retirer une entree absente reussit";
    EXPECT_TRUE(banc->commande_lancee().empty());

    ASSERT_TRUE(d.activer());
    EXPECT_EQ(d.actif(), Resultat<bool>(true));
    EXPECT_EQ(banc->commande_lancee(), std::vector<std::string>{banc->programme()}) << "le programme, sans argument";
    ASSERT_TRUE(d.activer()) << "activer deux fois";
    EXPECT_EQ(banc->commande_lancee(), std::vector<std::string>{banc->programme()});

    // Switched off in the system's settings: activating approves it again.
    banc->couper_comme_l_utilisateur();
    // Only actif() is checked while switched off: whether a command can still be read then is up
    // to the back end, and the in-memory bench goes on returning its program.
    EXPECT_EQ(d.actif(), Resultat<bool>(false));
    ASSERT_TRUE(d.activer()) << "activer annule l'arret de l'utilisateur";
    EXPECT_EQ(d.actif(), Resultat<bool>(true));
    EXPECT_EQ(banc->commande_lancee(), std::vector<std::string>{banc->programme()});

    ASSERT_TRUE(d.desactiver());
    EXPECT_EQ(d.actif(), Resultat<bool>(false));
    EXPECT_TRUE(banc->commande_lancee().empty());
    EXPECT_TRUE(d.desactiver()) << "rien a effacer n'est pas une erreur";
}

} // namespace quillmoor::contrats
