// The credential store's contract and the token rules against gnome-keyring on
// the private session bus, and what only the Secret Service does.
#include "bureau/jeton.hpp"
#include "contrats/coffre.hpp"
#include "linux/bureau_session.hpp"
#include "memoire/dossier_temporaire.hpp"
#include "plateforme/linux/coffre_secret.hpp"

#include <libsecret/secret.h>

#include <cstdlib>
#include <fstream>

namespace quillmoor {
namespace {

using namespace quillmoor::bureau;

namespace fs = std::filesystem;

constexpr std::string_view id = "fr.brenvik.dashboard";
const plateforme::EntreeDuTrousseau entree{"fr.brenvik.dashboard", "default"};

// Gives each test an empty keyring entry and an APPDATA of its own. The members are built before
// the constructor's body and destroyed after the destructor's, so the folder and the keyring
// client exist during both clean-ups.
class CoffreSecretTest : public ::testing::Test {
protected:
    CoffreSecretTest()
    {
        ::setenv("APPDATA", temporaire.chemin().c_str(), 1);
        (void)coffre->effacer(entree); // the keyring lives as long as the session, not the test
    }
    ~CoffreSecretTest() override
    {
        (void)coffre->effacer(entree);
        ::unsetenv("APPDATA");
    }

    // The old token file sits under APPDATA in a folder named after the identifier, which has to
    // be created before the file can be written.
    fs::path fichier_du_jeton() const { return temporaire.chemin() / id / "token.dat"; }
    void ecrire_le_fichier(std::string_view contenu) const
    {
        fs::create_directories(fichier_du_jeton().parent_path());
        std::ofstream(fichier_du_jeton(), std::ios::binary) << contenu;
    }
    // An absent entry and a failed read both come back as nullopt, but the failed read also marks
    // the test as failed, so a broken keyring can't pass for an empty one.
    std::optional<std::string> dans_le_coffre()
    {
        auto lu = coffre->lire(entree);
        EXPECT_TRUE(lu) << (lu ? "" : lu.error());
        return lu ? *lu : std::nullopt;
    }

    memoire::DossierTemporaire temporaire;
    std::unique_ptr<plateforme::Coffre> coffre = plateforme::systeme::creer_coffre_secret();
};

using contrats::ContratDuCoffre;
INSTANTIATE_TEST_SUITE_P(SecretService, ContratDuCoffre,
                         ::testing::Values(contrats::DosDuCoffre{
                             "secret_service", [] { return plateforme::systeme::creer_coffre_secret(); }}),
                         contrats::nom_du_coffre);

// The Secret Service keeps bytes, even those that are not UTF-8 (a cut emoji).
TEST_F(CoffreSecretTest, OctetsQuiNeSontPasDeLUtf8)
{
    const std::string secret("a.b\0c \xC3\xA9 \xF0\x9F\x98", 12);
    ASSERT_TRUE(coffre->ecrire(entree, secret));
    EXPECT_EQ(dans_le_coffre(), secret);
}

TEST_F(CoffreSecretTest, ElementVisibleParSesAttributs)
{
    ASSERT_TRUE(coffre->ecrire(entree, "a.b"));
    // Found by its attributes alone, as any Secret Service client would.
    static const SecretSchema attributs = {
        "test.Attributs",
        SECRET_SCHEMA_DONT_MATCH_NAME,
        {{"service", SECRET_SCHEMA_ATTRIBUTE_STRING}, {"user", SECRET_SCHEMA_ATTRIBUTE_STRING}},
        0,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
    };
    GError* erreur = nullptr;
    // SECRET_SEARCH_ALL asks for every match instead of the first alone, so the length of one
    // checked below also rules out duplicates. The attribute pairs end with a null pointer.
    GList* trouves = secret_password_search_sync(&attributs, SECRET_SEARCH_ALL, nullptr, &erreur, "service",
                                                 "fr.brenvik.dashboard", "user", "default", nullptr);
    // The streamed message is evaluated only when the assertion fails, so a null error is never
    // dereferenced.
    ASSERT_EQ(erreur, nullptr) << erreur->message;
    ASSERT_EQ(g_list_length(trouves), 1U);
    gchar* libelle = secret_retrievable_get_label(SECRET_RETRIEVABLE(trouves->data));
    // The label is the user, a dot, then the service.
    EXPECT_STREQ(libelle, "default.fr.brenvik.dashboard");
    g_free(libelle);
    g_list_free_full(trouves, g_object_unref);
}

TEST_F(CoffreSecretTest, AncienFichierDeplaceDansLeCoffre)
{
    struct Cas {
        const char* nom;
        std::string contenu;
        std::optional<std::string> jeton;
    };
    // Only a usable token leaves the file. In the first row "abc.def" and its line feed are read
    // as "abc.def", stored in the keyring, and the file goes; in the other two nothing is stored
    // and the file stays.
    const Cas cas[] = {
        {"jeton et saut de ligne", "abc.def\n", "abc.def"},
        {"seulement des espaces", " \r\n\t\u3000", std::nullopt},
        {"pas de l'UTF-8", "\xc3\x28", std::nullopt},
    };
    for (const auto& c : cas) {
        SCOPED_TRACE(c.nom);
        // Checks that the call succeeded, not that something was erased: in the first row the
        // entry is already gone and the result holds false.
        ASSERT_TRUE(coffre->effacer(entree));
        ecrire_le_fichier(c.contenu);

        EXPECT_EQ(lire_le_jeton(*coffre, id), c.jeton);
        EXPECT_EQ(dans_le_coffre(), c.jeton);
        EXPECT_EQ(fs::exists(fichier_du_jeton()), !c.jeton);
        // For the first row the file has gone by now, so this second read has to be served by the
        // keyring; for the others it meets the same unusable file again.
        EXPECT_EQ(lire_le_jeton(*coffre, id), c.jeton) << "la seconde lecture";
    }
}

// Erasing has to cover both places. First only the file exists, then only the keyring entry; a
// file left behind would bring the token back at the next read.
TEST_F(CoffreSecretTest, EffacerSansEntreeSupprimeLeFichier)
{
    ecrire_le_fichier("ancien");
    ASSERT_TRUE(effacer_le_jeton(*coffre, id));
    EXPECT_FALSE(fs::exists(fichier_du_jeton()));

    ASSERT_TRUE(enregistrer_le_jeton(*coffre, id, "a.b"));
    ASSERT_TRUE(effacer_le_jeton(*coffre, id));
    EXPECT_EQ(lire_le_jeton(*coffre, id), std::nullopt);
}

TEST_F(CoffreSecretTest, AppdataRelatif)
{
    ASSERT_TRUE(enregistrer_le_jeton(*coffre, id, "a.b"));
    ::setenv("APPDATA", "relatif", 1);
    // A relative APPDATA is reported as undefined, yet the token already in the keyring stays
    // readable.
    EXPECT_EQ(onboarding_fait(id), Resultat<bool>(Echec("APPDATA indéfini")));
    EXPECT_EQ(lire_le_jeton(*coffre, id), "a.b");
}

// A suite of its own: the keyring stays locked for the rest of its session.
class CoffreVerrouilleTest : public CoffreSecretTest {};

// A locked keyring whose unlock prompt cannot be answered: the store could not
// be read, which is not "no token". The prompter gets no display, as when the
// user dismisses it, so that nothing waits for an answer.
TEST_F(CoffreVerrouilleTest, NEstPasUneEntreeAbsente)
{
    ASSERT_TRUE(coffre->ecrire(entree, "abc.def"));
    GDBusConnection* c = test::autre_connexion();
    ASSERT_NE(c, nullptr);
    GVariantBuilder environnement;
    g_variant_builder_init(&environnement, G_VARIANT_TYPE("a{ss}"));
    g_variant_builder_add(&environnement, "{ss}", "DISPLAY", ":0.99999");
    g_variant_builder_add(&environnement, "{ss}", "WAYLAND_DISPLAY", "aucun");
    (void)test::appeler(c, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                        "UpdateActivationEnvironment", g_variant_new("(a{ss})", &environnement));
    const gchar* collections[] = {"/org/freedesktop/secrets/aliases/default", nullptr};
    (void)test::appeler(c, "org.freedesktop.secrets", "/org/freedesktop/secrets", "org.freedesktop.Secret.Service",
                        "Lock", g_variant_new("(^ao)", collections), "(aoo)");

    const auto lu = coffre->lire(entree);
    ASSERT_FALSE(lu) << "read as " << (lu && *lu ? **lu : std::string("nothing"));
    EXPECT_EQ(lu.error(), "le trousseau est verrouille : le jeton ne peut pas etre lu");
    const auto lecture = lire_le_jeton_et_la_panne(*coffre, id);
    EXPECT_EQ(lecture.jeton, std::nullopt);
    EXPECT_EQ(lecture.panne, lu.error());
    g_object_unref(c);
}

} // namespace
} // namespace quillmoor
