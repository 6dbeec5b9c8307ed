// The updater's own rules, over the in-memory network and installer: what it
// asks for, within which limits, and what it lets replace the program.
#include "aides_paquet.hpp"
#include "maj/facilite.hpp"
#include "maj/publication.hpp"
#include "memoire/maj_memoire.hpp"
#include "memoire/temps_manuel.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <utility>
#include <vector>

namespace quillmoor {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Pair;

constexpr std::string_view adresse_du_document = "https://versions.test/updates/latest.json";
constexpr std::string_view adresse_du_fichier = "https://versions.test/quillmoor";
// An unusual value on purpose: when a request carries 1234 ms, it can only have come from what was
// given to preparer.
constexpr std::chrono::milliseconds delai{1234};

// Exercises a real updater with a real signature made by the test key; only the network, the clock
// and the installer are played in memory. Tests set what those will answer, then call
// actualiseur().
class ActualiseurTest : public ::testing::Test {
protected:
    // The signature can only be made once the program is on disk, which is why maj_ is declared
    // with an empty one and completed here.
    void SetUp() override
    {
        essais::ecrire_le_fichier(dossier_ / "quillmoor", programme_);
        // The signed comment names the platform and the version, so the signature vouches for
        // these bytes as this release and not merely for the bytes.
        maj_.signature = essais::signer(dossier_ / "quillmoor", essais::fixture("cle-test.key"),
                                        {.commentaire = maj::commentaire_de_programme("linux-x86_64", "0.1.175")});
    }

    // Prepared at the first call and then reused, so a test can arrange the network and the
    // installer first. Resetting actualiseur_ makes the next call prepare a new one.
    maj::Actualiseur& actualiseur()
    {
        if (!actualiseur_) {
            auto prepare = facilite_.preparer(delai, temps_);
            EXPECT_TRUE(prepare) << prepare.error();
            actualiseur_ = std::move(*prepare);
        }
        return *actualiseur_;
    }

    essais::DossierTemporaire dossier_;
    // 1000 bytes, the size on which the progress figures further down are based.
    std::string programme_ = essais::programme_elf(1000);
    memoire::TempsManuel temps_;
    memoire::ReseauMemoire reseau_;
    memoire::InstallateurMemoire installateur_;
    maj::FaciliteDeMaj facilite_{
        reseau_, installateur_,
        maj::ReglagesDeMaj{.point_d_acces = std::string(adresse_du_document),
                           .cle_publique = essais::texte_de_cle(essais::fixture("cle-test.pub")),
                           .version_courante = "0.1.174"}};
    // The release as a check would have returned it, so that downloads and installs can be tested
    // without one. Tests may change its address before a call.
    maj::MiseAJour maj_{.version = "0.1.175",
                        .version_courante = "0.1.174",
                        .notes = std::nullopt,
                        .date = std::nullopt,
                        .document = "{}",
                        .url = std::string(adresse_du_fichier),
                        .signature = {}};
    // Declared last so that it is destroyed first, before the facility, the network and the clock
    // it was prepared with.
    std::unique_ptr<maj::Actualiseur> actualiseur_;
};

// Every row also checks the request itself, so the address, the header and the limits hold whether
// the answer is a release, nothing or an error.
TEST_F(ActualiseurTest, TheReleaseDocumentIsAskedForWithinItsLimits)
{
    const std::string document = memoire::document_de_version("0.1.175", "linux-x86_64", adresse_du_fichier, "c2ln");
    struct Cas {
        const char* nom;
        memoire::ReponseJouee reponse;
        std::string plateforme; // this program's, as its installer says
        // One string stands for the three possible results, which lets a single comparison serve
        // all the rows.
        std::string attendu;    // the version found, "aucune", or the error
    };
    // The oversized document comes in two pieces, one of half the limit and one of half plus a
    // byte. Neither is too big alone, so the row passes only if the sizes are added up across
    // pieces.
    const std::vector<Cas> cas{
        {"a newer release", {.morceaux = {document}}, "linux-x86_64", "0.1.175"},
        {"no release (204)", {.statut = 204}, "linux-x86_64", "aucune"},
        {"a server error",
         {.statut = 503, .morceaux = {"indisponible"}},
         "linux-x86_64",
         "reponse HTTP 503 du document de version"},
        {"the network fails",
         {.erreur = "connexion impossible : refusee"},
         "linux-x86_64",
         "connexion impossible : refusee"},
        {"one byte beyond 1 MiB",
         {.morceaux = {std::string(maj::taille_maximale_du_document / 2, ' '),
                       std::string((maj::taille_maximale_du_document / 2) + 1, ' ')}},
         "linux-x86_64",
         "document de version trop gros"},
        {"the entries are looked up under the installer's platform",
         {.morceaux = {document}},
         "linux-aarch64",
         "aucune version pour linux-aarch64 dans le document"},
    };
    for (const auto& c : cas) {
        SCOPED_TRACE(c.nom);
        reseau_.repondre(adresse_du_document, c.reponse);
        installateur_.cle_de_plateforme = c.plateforme;
        // The next call prepares a new updater, once this row's platform has been given to the
        // installer.
        actualiseur_.reset();

        const auto trouvee = actualiseur().verifier();

        // Unfolds the result from the outside in: a failure gives its error, a success without a
        // release gives "aucune", and a release gives its version. The 204 row takes the middle
        // way, the 503 row the first.
        EXPECT_EQ(trouvee ? (*trouvee ? (*trouvee)->version : "aucune") : trouvee.error(), c.attendu);
        // The network keeps the requests of all the rows, so the last one is this row's.
        const auto requete = reseau_.requetes().back();
        EXPECT_EQ(requete.url, adresse_du_document);
        EXPECT_EQ(requete.methode, "GET");
        EXPECT_THAT(requete.entetes, ElementsAre(Pair("Accept", "application/json")));
        // A check is bounded twice by the same value: for connecting, and for the whole exchange.
        EXPECT_EQ(requete.delai_de_connexion, delai);
        EXPECT_EQ(requete.delai_total, delai) << "a check never hangs";
    }
}

// The same updater serves all the rows, so a failed or cancelled download must not spoil the one
// after it.
TEST_F(ActualiseurTest, ADownloadDeliversOnlyTheVerifiedFileWithItsProgress)
{
    struct Cas {
        const char* nom;
        memoire::ReponseJouee reponse;
        bool annulee;
        std::string erreur; // empty: the file is delivered
        // The calls expected, in order: first 0 with the announced total, then the size of each
        // piece, not a running sum.
        std::vector<std::pair<std::uint64_t, std::optional<std::uint64_t>>> progres;
    };
    const auto taille = std::optional<std::uint64_t>(programme_.size());
    // Cut at {300, 200}, the 1000 bytes leave a last piece of 500, hence 0, 300, 200, 500. Error
    // answers report no progress at all. The 1001 unsigned bytes are reported to the end and only
    // then refused: full progress does not mean that the file is accepted.
    const std::vector<Cas> cas{
        {"announced, in pieces",
         memoire::ReponseJouee::fichier(programme_, {300, 200}),
         false,
         "",
         {{0, taille}, {300, taille}, {200, taille}, {500, taille}}},
        {"unannounced",
         memoire::ReponseJouee::fichier(programme_, {}, false),
         false,
         "",
         {{0, std::nullopt}, {1000, std::nullopt}}},
        {"an error page",
         {.statut = 404, .morceaux = {"introuvable"}},
         false,
         "reponse HTTP 404 au telechargement",
         {}},
        {"an empty error page", {.statut = 404}, false, "reponse HTTP 404 au telechargement", {}},
        {"the network fails",
         {.erreur = "connexion impossible : refusee"},
         false,
         "connexion impossible : refusee",
         {}},
        {"cancelled", memoire::ReponseJouee::fichier(programme_), true, "requete annulee", {{0, taille}}},
        {"other bytes than signed",
         memoire::ReponseJouee::fichier(essais::programme_elf(1001)),
         false,
         "signature refusee",
         {{0, 1001}, {1001, 1001}}},
    };
    for (const auto& c : cas) {
        SCOPED_TRACE(c.nom);
        reseau_.repondre(adresse_du_fichier, c.reponse);
        std::vector<std::pair<std::uint64_t, std::optional<std::uint64_t>>> progres;
        // Set before the call and never changed: the cancelled row gets as far as the announced
        // size, and no piece is reported.
        const std::atomic<bool> annulation{c.annulee};

        const auto octets = actualiseur().telecharger(
            maj_, [&](std::uint64_t n, std::optional<std::uint64_t> total) { progres.emplace_back(n, total); },
            &annulation);

        if (c.erreur.empty()) {
            ASSERT_TRUE(octets) << octets.error();
            EXPECT_EQ(*octets, programme_);
        } else {
            ASSERT_FALSE(octets);
            // Only the start is compared, since an error may go on with details after it.
            EXPECT_THAT(octets.error(), ::testing::StartsWith(c.erreur));
        }
        EXPECT_EQ(progres, c.progres);
        const auto requete = reseau_.requetes().back();
        EXPECT_EQ(requete.url, adresse_du_fichier);
        EXPECT_EQ(requete.delai_de_connexion, delai);
        // Zero sets no limit on the total time, unlike a check; connecting stays limited to delai.
        EXPECT_EQ(requete.delai_total, std::chrono::milliseconds(0)) << "a slow line is no fault";
    }
    EXPECT_EQ(installateur_.remplacements, 0) << "downloading installs nothing";
}

// The size is enforced while the bytes arrive, not on an announced length.
TEST_F(ActualiseurTest, AFileBeyond512MiBIsAbandonedAsItArrives)
{
    // With pieces of 64 MiB, 512 / 64 + 1 gives 9 repetitions, so 576 MiB are on offer while the
    // test builds a single 64 MiB string.
    const std::size_t piece = std::size_t{64} * 1024 * 1024;
    reseau_.repondre(adresse_du_fichier, {.morceaux = {std::string(piece, 'x')},
                                          .repetitions = (maj::taille_maximale_du_fichier / piece) + 1});
    std::uint64_t recus = 0;

    const auto octets =
        actualiseur().telecharger(maj_, [&](std::uint64_t n, std::optional<std::uint64_t>) { recus += n; });

    EXPECT_EQ(octets, Resultat<std::string>(Echec("fichier trop gros")));
    // Eight pieces make exactly 512 MiB and are reported. The ninth would go beyond the limit, and
    // the download fails without reporting it.
    EXPECT_EQ(recus, maj::taille_maximale_du_fichier) << "the limit itself is allowed";
}

// The address and the installation are judged before anything is asked.
TEST_F(ActualiseurTest, ADownloadThatCouldNotBeInstalledOrComeOverHttpIsNeverAskedFor)
{
    struct Cas {
        const char* nom;
        std::string url;
        std::optional<plateforme::Obstacle> obstacle;
        std::string erreur;
    };
    const std::vector<Cas> cas{
        {"plain http", "http://versions.test/quillmoor", std::nullopt,
         "adresse de telechargement refusee : http://versions.test/quillmoor"},
        {"no scheme", "versions.test/quillmoor", std::nullopt,
         "adresse de telechargement refusee : versions.test/quillmoor"},
        {"an installation that cannot replace itself", std::string(adresse_du_fichier),
         plateforme::Obstacle{.empechement = plateforme::Empechement::gestionnaire_de_paquets},
         "Quillmoor a été installé par le gestionnaire de paquets : mettez-le à "
         "jour avec lui."},
    };
    // A valid answer is ready at the good address, so a download wrongly started there would
    // succeed and be noticed.
    reseau_.repondre(adresse_du_fichier, memoire::ReponseJouee::fichier(programme_));
    for (const auto& c : cas) {
        SCOPED_TRACE(c.nom);
        // The updater was prepared in the first row, without an obstacle. The last row therefore
        // shows that the obstacle is looked up at each download, not once at preparation.
        installateur_.obstacle_joue = c.obstacle;
        maj_.url = c.url;
        int progres = 0;

        const auto octets =
            actualiseur().telecharger(maj_, [&](std::uint64_t, std::optional<std::uint64_t>) { ++progres; });

        EXPECT_EQ(octets, Resultat<std::string>(Echec(c.erreur)));
        EXPECT_EQ(progres, 0);
    }
    // Covers all the rows, and the preparation of the updater as well, which asks the network for
    // nothing.
    EXPECT_THAT(reseau_.adresses(), IsEmpty());
}

// Whoever hands bytes over, the installer only ever gets what the key signed
// as this release, and never while it has an obstacle.
TEST_F(ActualiseurTest, AnInstallChecksTheBytesAgainBeforeTheInstallerSeesThem)
{
    // An install takes its bytes from the caller, so it cannot rely on the checks made by
    // telecharger.
    struct Cas {
        const char* nom;
        std::string octets;
        std::optional<plateforme::Obstacle> obstacle;
        std::optional<std::string> echec_du_remplacement;
        std::string erreur; // empty: installed
    };
    // The wrong program is also asked for at 1000 bytes, so its size does not give it away. The
    // successful row must stay last: it changes the installer's program, which the failing rows
    // expect to find still at "version A".
    const std::vector<Cas> cas{
        {"other bytes", essais::programme_elf(1000, 183), std::nullopt, std::nullopt, "signature refusee"},
        {"an obstacle", programme_,
         plateforme::Obstacle{.empechement = plateforme::Empechement::dossier_non_inscriptible,
                              .chemin = "/opt/quillmoor",
                              .raison = "Permission denied"},
         std::nullopt,
         "Quillmoor ne peut pas se mettre à jour : il ne peut pas écrire dans "
         "/opt/quillmoor (Permission denied)."},
        {"the replacement fails", programme_, std::nullopt, "ecriture impossible : No space left on device",
         "ecriture impossible : No space left on device"},
        {"the signed release", programme_, std::nullopt, std::nullopt, ""},
    };
    for (const auto& c : cas) {
        SCOPED_TRACE(c.nom);
        installateur_.obstacle_joue = c.obstacle;
        installateur_.echec_du_remplacement = c.echec_du_remplacement;

        const auto installe = actualiseur().installer(maj_, c.octets);

        if (c.erreur.empty()) {
            EXPECT_TRUE(installe) << installe.error();
            EXPECT_EQ(installateur_.programme, programme_);
            // The program replaced is kept as the previous one, which is what a trial goes back to
            // when the new one does not start.
            EXPECT_EQ(installateur_.precedent, "version A");
        } else {
            ASSERT_FALSE(installe);
            EXPECT_THAT(installe.error(), ::testing::StartsWith(c.erreur));
            // After any failure, the replacement's own included, the program in place is
            // untouched.
            EXPECT_EQ(installateur_.programme, "version A");
        }
    }
    // Over the four rows only the last one counts: neither a refused install nor a replacement
    // that failed adds to it.
    EXPECT_EQ(installateur_.remplacements, 1);
    EXPECT_THAT(reseau_.adresses(), IsEmpty());
}

// The settings are judged by preparer, not by the constructor, which takes them as they are; the
// failure comes back as a result.
TEST(FaciliteDeMaj, AnUnusableEndpointOrKeyGivesNoUpdater)
{
    struct Cas {
        const char* nom;
        std::string point_d_acces;
        std::string cle;
        std::string erreur; // the start of it; empty: prepared
    };
    // The address must be https, and an empty one fails with the same message, with nothing after
    // the colon. The key's message goes on with a cause, hence the comparison of its start only.
    const std::vector<Cas> cas{
        {"usable", "https://versions.test/latest.json", "Y2xl", ""},
        {"plain http", "http://versions.test/latest.json", "Y2xl",
         "point d'acces invalide : http://versions.test/latest.json"},
        {"no endpoint", "", "Y2xl", "point d'acces invalide : "},
        {"a key that is not Base64", "https://versions.test/latest.json", "pas du base64",
         "cle de mise a jour illisible : "},
    };
    for (const auto& c : cas) {
        SCOPED_TRACE(c.nom);
        memoire::ReseauMemoire reseau;
        memoire::InstallateurMemoire installateur;
        const memoire::TempsManuel temps;
        maj::FaciliteDeMaj facilite(reseau, installateur,
                                    {.point_d_acces = c.point_d_acces, .cle_publique = c.cle, .version_courante = "1"});

        const auto prepare = facilite.preparer(delai, temps);

        if (c.erreur.empty()) {
            EXPECT_TRUE(prepare) << prepare.error();
        } else {
            ASSERT_FALSE(prepare);
            EXPECT_THAT(prepare.error(), ::testing::StartsWith(c.erreur));
        }
        // Preparing contacts nobody, whether it succeeds or fails.
        EXPECT_THAT(reseau.adresses(), IsEmpty());
    }
}

// What stands in the way, in the user's words, whatever platform found it.
TEST(FaciliteDeMaj, EachObstacleIsToldInTheUsersWords)
{
    using plateforme::Empechement;
    struct Cas {
        plateforme::Obstacle obstacle;
        std::string texte;
    };
    // Not every field reaches the text: the package manager's row has a path that its message
    // leaves out, while a folder that cannot be written to and a program that cannot be replaced
    // quote both path and reason.
    const std::vector<Cas> cas{
        {{Empechement::programme_introuvable, "", ""},
         "Quillmoor ne retrouve pas son propre programme : installez la nouvelle "
         "version vous-même."},
        {{Empechement::gestionnaire_de_paquets, "/usr/bin/quillmoor", ""},
         "Quillmoor a été installé par le gestionnaire de paquets : mettez-le à "
         "jour avec lui."},
        {{Empechement::dossier_non_inscriptible, "/opt/q", "Read-only file system"},
         "Quillmoor ne peut pas se mettre à jour : il ne peut pas écrire dans "
         "/opt/q (Read-only file system)."},
        {{Empechement::programme_fige, "/opt/q/quillmoor", "Operation not permitted"},
         "Quillmoor ne peut pas se mettre à jour : son programme "
         "/opt/q/quillmoor ne peut pas être remplacé "
         "(Operation not permitted)."},
    };
    memoire::ReseauMemoire reseau;
    memoire::InstallateurMemoire installateur;
    // Left with empty settings: telling an obstacle needs neither an endpoint nor a key, as it
    // does not go through preparer.
    maj::FaciliteDeMaj facilite(reseau, installateur, {});
    EXPECT_EQ(facilite.obstacle(), std::nullopt);
    for (const auto& c : cas) {
        SCOPED_TRACE(c.texte);
        // One facility serves all the rows, so each text proves that the installer is asked again
        // at every call.
        installateur.obstacle_joue = c.obstacle;
        EXPECT_EQ(facilite.obstacle(), c.texte);
    }
}

} // namespace
} // namespace quillmoor
