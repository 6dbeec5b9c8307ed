// The Credential Manager back end against the system's own store (wine's under
// CI): the store's contract, and what only this store does.
#include "contrats/coffre.hpp"
#include "plateforme/windows/coffre_credentiel.hpp"

#include <gtest/gtest.h>
#include <windows.h>

// After windows.h, which it needs.
#include <wincred.h>

#include <string>

namespace quillmoor {
namespace {

// Each test its own user, so that parallel runs never share an entry.
plateforme::EntreeDuTrousseau entree_du_test()
{
    return {"fr.brenvik.dashboard", testing::UnitTest::GetInstance()->current_test_info()->name()};
}

class CoffreCredentielTest : public testing::Test {
protected:
    CoffreCredentielTest() { (void)coffre->effacer(entree); }
    ~CoffreCredentielTest() override { (void)coffre->effacer(entree); }

    std::unique_ptr<plateforme::Coffre> coffre = plateforme::systeme::creer_coffre_credentiel();
    plateforme::EntreeDuTrousseau entree = entree_du_test();
};

using contrats::ContratDuCoffre;
INSTANTIATE_TEST_SUITE_P(Credentiel, ContratDuCoffre,
                         ::testing::Values(contrats::DosDuCoffre{
                             "credentiel", [] { return plateforme::systeme::creer_coffre_credentiel(); }}),
                         contrats::nom_du_coffre);

// What other programs see: a generic credential named "<user>.<service>", the
// secret in UTF-16, kept with the roaming profile.
TEST_F(CoffreCredentielTest, CredentielVisibleSousSaCible)
{
    const plateforme::EntreeDuTrousseau defaut{"fr.brenvik.dashboard", "default"};
    ASSERT_TRUE(coffre->ecrire(defaut, "jeton"));
    CREDENTIALW* brut = nullptr;
    ASSERT_NE(CredReadW(L"default.fr.brenvik.dashboard", CRED_TYPE_GENERIC, 0, &brut), 0);
    const std::wstring lu(reinterpret_cast<const wchar_t*>(brut->CredentialBlob), brut->CredentialBlobSize / 2);
    EXPECT_EQ(lu, L"jeton");
    EXPECT_EQ(std::wstring(brut->UserName), L"default");
    // Kept with the roaming profile, with a word for whoever reads the store.
    EXPECT_EQ(brut->Persist, static_cast<DWORD>(CRED_PERSIST_ENTERPRISE));
    ASSERT_NE(brut->Comment, nullptr);
    EXPECT_NE(std::wstring(brut->Comment).find(L"Quillmoor"), std::wstring::npos);
    CredFree(brut);
    EXPECT_EQ(coffre->effacer(defaut), Resultat<bool>(true));
}

// The store's limit is 2560 bytes of UTF-16; a refused or unreadable secret
// leaves what was stored as it was.
TEST_F(CoffreCredentielTest, SecretsRefuses)
{
    ASSERT_TRUE(coffre->ecrire(entree, "garde"));
    struct Cas {
        std::string secret;
        std::string erreur;
    };
    const Cas cas[] = {
        {std::string(1281, 'x'), "secret trop long pour le coffre : 2562 octets en UTF-16, 2560 au plus"},
        {std::string(640, '\xE2'), "secret refuse : texte invalide : pas de l'UTF-8"},
        {"a\xFF"
         "b",
         "secret refuse : texte invalide : pas de l'UTF-8"},
    };
    for (const auto& c : cas) {
        EXPECT_EQ(coffre->ecrire(entree, c.secret), Resultat<void>(Echec(c.erreur))) << c.secret.size();
        EXPECT_EQ(coffre->lire(entree), Resultat<std::optional<std::string>>(std::string("garde")));
    }
    // At the limit exactly: 1280 UTF-16 units, an emoji counting for two.
    const std::string juste = std::string(1278, 'y') + "\xF0\x9F\x98\x80";
    ASSERT_TRUE(coffre->ecrire(entree, juste));
    EXPECT_EQ(coffre->lire(entree), Resultat<std::optional<std::string>>(juste));
}

// Another program wrote the entry: an odd size or a lone surrogate is an error
// that says so, never a cut secret.
TEST_F(CoffreCredentielTest, CredentielEtrangerIllisible)
{
    const std::wstring cible =
        std::wstring(entree.utilisateur.begin(), entree.utilisateur.end()) + L".fr.brenvik.dashboard";
    struct Cas {
        std::string octets;
        std::string erreur;
    };
    const Cas cas[] = {
        {std::string("abc"), "secret illisible dans le coffre : 3 octets, pas de l'UTF-16"},
        {std::string("\x00\xD8", 2), "secret illisible dans le coffre : texte invalide : pas de l'UTF-16"},
    };
    for (const auto& c : cas) {
        std::string octets = c.octets;
        CREDENTIALW credentiel{};
        credentiel.Type = CRED_TYPE_GENERIC;
        credentiel.TargetName = const_cast<wchar_t*>(cible.c_str());
        credentiel.CredentialBlobSize = static_cast<DWORD>(octets.size());
        credentiel.CredentialBlob = reinterpret_cast<BYTE*>(octets.data());
        credentiel.Persist = CRED_PERSIST_LOCAL_MACHINE;
        ASSERT_NE(CredWriteW(&credentiel, 0), 0);
        EXPECT_EQ(coffre->lire(entree), Resultat<std::optional<std::string>>(Echec(c.erreur)));
    }
}

} // namespace
} // namespace quillmoor
