// The bundle download against a real HTTPS service, through the curl client.
#include "coquille/garde.hpp"
#include "interface/etat.hpp"
#include "interface/recherche.hpp"
#include "interface/veille.hpp"
#include "linux/encodages.hpp"
#include "linux/serveur_https.hpp"
#include "memoire/plateforme_memoire.hpp"
#include "plateforme/linux/http_curl.hpp"
#include "unitaires/aides_paquet.hpp"

#include <asio/co_spawn.hpp>
#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <thread>
#include <zlib.h>

#include <atomic>
#include <future>
#include <mutex>
#include <random>
#include <string>
#include <vector>

namespace quillmoor::interface {
namespace {

using maj::MajAuLancement;

using namespace quillmoor::coquille;

using coquille::avant_la_relance;

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::StartsWith;
namespace fs = std::filesystem;

// Bounds how long a test waits for the end of one search, so a search that hangs shows up as a
// failed expectation.
constexpr auto filet = 60s;

// Bytes that do not compress, the same on every run.
std::string octets_aleatoires(std::size_t taille)
{
    // The seed is fixed and the standard defines the sequence of this engine, so the archives
    // built from these bytes have the same content on every machine.
    std::mt19937_64 generateur(20261213);
    std::string octets(taille, '\0');
    for (char& c : octets) {
        // Keeps the low 8 bits of each 64-bit draw, one draw per byte.
        c = static_cast<char>(generateur());
    }
    return octets;
}

// A gzip member of exactly `taille` bytes around `donnees`: stored blocks, whose
// size does not depend on the data, and a header name that fills the rest.
std::string gzip_de_taille(std::string_view donnees, std::size_t taille)
{
    // Takes the name by value because zlib wants a writable, zero-terminated buffer, which data()
    // of the copy provides. Returns the complete gzip member, header name included.
    const auto comprimer = [&](std::string nom) {
        z_stream flux{};
        // Level 0 gives stored blocks. 15 is the 32 KiB window and the added 16 asks for a gzip
        // wrapper instead of a zlib one, without which there would be no header to hold a name.
        EXPECT_EQ(deflateInit2(&flux, 0, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY), Z_OK);
        gz_header entete{};
        entete.name = reinterpret_cast<Bytef*>(nom.data());
        entete.os = 3;
        // Has to come after deflateInit2 and before the first deflate. zlib keeps the pointer and
        // writes the header during deflate, so entete and nom must both live until then.
        EXPECT_EQ(deflateSetHeader(&flux, &entete), Z_OK);
        // Generous output room, because the single deflate call below must finish the stream: with
        // too little space it would return Z_OK and the expectation of Z_STREAM_END would fail.
        std::string sortie(deflateBound(&flux, donnees.size()) + nom.size() + 64, '\0');
        flux.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(donnees.data()));
        flux.avail_in = static_cast<uInt>(donnees.size());
        flux.next_out = reinterpret_cast<Bytef*>(sortie.data());
        flux.avail_out = static_cast<uInt>(sortie.size());
        EXPECT_EQ(deflate(&flux, Z_FINISH), Z_STREAM_END);
        sortie.resize(flux.total_out);
        deflateEnd(&flux);
        return sortie;
    };
    // Measures the fixed cost with a one-letter name, then takes that letter off; the zero that
    // ends the name stays counted. Each further letter adds exactly one byte, since the header is
    // not compressed. If the measure gives 1000, sans_nom is 999, and a target of 1200 needs 201
    // letters.
    const std::size_t sans_nom = comprimer("a").size() - 1;
    // The subtraction below is unsigned: a target smaller than the bare member would wrap round to
    // an enormous name length.
    EXPECT_LT(sans_nom, taille);
    return comprimer(std::string(taille - sans_nom, 'n'));
}

// Runs the search on runtime_ against an HTTPS server living in the same process. A test sets what
// the server answers through publier() and modifier(), calls chercher(), then looks at its result,
// at the folder and at the request counters. Members are initialised in declaration order and
// destroyed in reverse, so the state the handlers read is declared before the server, and the
// server before the watcher that needs its address.
class RechercheTest : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Runs once, before the first fixture object and therefore before its HTTP client exists.
        // A failure to make the certificates is passed over here and reported by SetUp(), which
        // has the error text.
        if (const auto& certificats = tests::certificats_de_test()) {
            tests::faire_confiance_au_ca(*certificats);
        }
    }

    void SetUp() override
    {
        // A fatal failure here skips the test body, which is why the tests use serveur_ without
        // checking it. TearDown() still runs, and resetting a null pointer does nothing.
        ASSERT_TRUE(certificats_) << certificats_.error();
        ASSERT_TRUE(serveur_ && serveur_->en_marche());
        // The default publication is 1.0.0, newer than the 0.5.0 that chercher() takes as its
        // reference, so an untouched fixture has something to download.
        publier("1.0.0", essais::paquet(
                             {{"paquet.json", essais::fiche_json("1.0.0", "0.1.0")}, {"index.html", "<p>1.0.0</p>"}}));
    }

    void TearDown() override
    {
        // The runtime stops first, while the server its requests talk to still exists. The server
        // is then destroyed before the fields that its handlers use.
        runtime_.arreter();
        serveur_.reset();
    }

    // Serves `archive` signed with the test key, announced as `version`.
    void publier(std::string_view version, std::string archive)
    {
        // The signature is made from a file, so the archive goes to disk before it can be signed.
        const auto fichier = travail_ / "publie.tar.gz";
        essais::ecrire_le_fichier(fichier, archive);
        const std::string signature = essais::signer(fichier, essais::fixture("cle-test.key"));
        // Taken after the signing so that requests do not wait for it. Archive, manifest and
        // signature change under one lock, so a handler cannot see the manifest of one publication
        // with the archive of another.
        std::scoped_lock v(verrou_);
        archive_ = std::move(archive);
        manifeste_ = fmt::format(R"({{"version":"{}","url":"{}","signature":"{}"}})", version, serveur_->url("/paquet"),
                                 signature);
        signature_ = signature;
    }

    // The handlers receive the server as a parameter instead of going through serveur_, which is
    // not assigned until make_unique has returned.
    void routes(httplib::Server& s, tests::ServeurHttps& serveur)
    {
        s.Get("/updates/interface.json", [this](const httplib::Request&, httplib::Response& reponse) {
            std::scoped_lock v(verrou_);
            // Counted before any answer is chosen, so error statuses and broken bodies count as
            // requests too.
            ++manifestes_demandes_;
            reponse.status = statut_du_manifeste_;
            if (manifeste_coupe_) {
                // The headers leave, announcing a body; the connection closes before its first byte.
                reponse.set_content_provider(manifeste_.size(), "application/json",
                                             [](std::size_t, std::size_t, httplib::DataSink&) { return false; });
                return;
            }
            // An empty manifest falls through both branches and leaves a bare status with no body,
            // as the 204 and 302 cases need.
            if (!manifeste_.empty() && !encodage_du_manifeste_.empty()) {
                // Stored already encoded, and sent so whatever the client asked for.
                reponse.set_header("Content-Encoding", encodage_du_manifeste_);
                reponse.set_content(tests::encoder(manifeste_, encodage_du_manifeste_), "application/octet-stream");
            } else if (!manifeste_.empty()) {
                reponse.set_content(manifeste_, "application/json");
            }
        });
        s.Get("/paquet", [this, &serveur](const httplib::Request&, httplib::Response& reponse) {
            std::scoped_lock v(verrou_);
            ++paquets_demandes_;
            reponse.status = statut_du_paquet_;
            // The special modes are tested in a fixed order and the first one set wins: false
            // length, drip, encoding, interruption. A test that sets one must clear it before
            // relying on a later one.
            if (taille_annoncee_) {
                // The whole archive behind a Content-Length that stops short of it.
                reponse.set_content_provider(*taille_annoncee_, "application/gzip",
                                             [this](std::size_t, std::size_t, httplib::DataSink& puits) {
                                                 // httplib calls the provider while it sends the
                                                 // body, after the handler has returned and released
                                                 // its lock.
                                                 return puits.write(archive_.data(), archive_.size());
                                             });
                return;
            }
            if (goutte_a_goutte_) {
                // A byte at a time, slowly, for as long as anybody reads.
                reponse.set_content_provider(archive_.size(), "application/gzip",
                                             [this](std::size_t debut, std::size_t, httplib::DataSink& puits) {
                                                 // One byte every 50 ms makes at most 20 bytes a
                                                 // second, far under the floor of 1024 that the
                                                 // slow-server case sets.
                                                 std::this_thread::sleep_for(50ms);
                                                 return puits.write(archive_.data() + debut, 1);
                                             });
                return;
            }
            if (!encodage_du_paquet_.empty()) {
                // The label, over the archive itself or over the archive encoded once more.
                reponse.set_header("Content-Encoding", encodage_du_paquet_);
                // Encoded once more, the body has a layer to remove before the signed bytes
                // appear. Merely labelled, the body already is the signed archive, and removing
                // its gzip layer would leave a tar that the signature does not cover.
                reponse.set_content(paquet_reencode_ ? tests::encoder(archive_, encodage_du_paquet_) : archive_,
                                    "application/octet-stream");
                return;
            }
            if (!interrompre_) {
                reponse.set_content(archive_, "application/gzip");
                return;
            }
            // 10 bytes of a longer announced body, then the connection goes silent.
            reponse.set_content_provider(archive_.size(), "application/gzip",
                                         [this, &serveur](std::size_t debut, std::size_t, httplib::DataSink& puits) {
                                             // The first call starts at offset 0 and sends 10
                                             // bytes. The next starts at 10 and blocks, which
                                             // keeps the connection open without data; returning
                                             // false after the wait gives up the rest of the body.
                                             if (debut == 0) {
                                                 return puits.write(archive_.data(), 10);
                                             }
                                             serveur.attendre_l_arret();
                                             return false;
                                         });
        });
    }

    // Starts the search on the runtime and blocks the test thread until it ends. The result is the
    // version stored, an empty optional when there was nothing to do, or an error message. The
    // reference is dereferenced unchecked, so it must be a version that parses.
    Resultat<std::optional<std::string>> chercher(std::string_view reference = "0.5.0")
    {
        std::promise<Resultat<std::optional<std::string>>> fin;
        auto attente = fin.get_future();
        asio::co_spawn(runtime_.contexte(), chercher_une_interface(veille_, *lire_la_version(reference)),
                       [&fin](const std::exception_ptr& e, Resultat<std::optional<std::string>> issue) {
                           // An exception becomes an ordinary error, so the promise is always
                           // fulfilled and the test fails on a message instead of waiting on.
                           fin.set_value(e ? Echec(std::string("exception")) : std::move(issue));
                       });
        // An ASSERT cannot be used in a function that returns a value. After a timeout, get() goes
        // on waiting, which keeps fin alive for the handler that refers to it.
        EXPECT_EQ(attente.wait_for(filet), std::future_status::ready);
        return attente.get();
    }

    std::vector<std::string> contenu() const
    {
        std::vector<std::string> noms;
        std::error_code e;
        // With the error code overload a missing folder gives an empty range, so the list is empty
        // both when the folder does not exist and when it holds nothing.
        for (const auto& entree : fs::directory_iterator(dossier_, e)) {
            noms.push_back(entree.path().filename().string());
        }
        // Directory order is unspecified; sorting allows a comparison with an exact list.
        std::ranges::sort(noms);
        return noms;
    }

    // Runs the change with the lock held. The mutex is not recursive, so the change must not call
    // publier(), modifier() or the counter functions, which would deadlock.
    void modifier(const std::function<void()>& changement)
    {
        std::scoped_lock v(verrou_);
        changement();
    }

    int paquets_demandes()
    {
        std::scoped_lock v(verrou_);
        return paquets_demandes_;
    }

    int manifestes_demandes()
    {
        std::scoped_lock v(verrou_);
        return manifestes_demandes_;
    }

    essais::DossierTemporaire travail_;
    // Just a path: the fixture does not create the folder, so a test can check whether a search
    // did.
    fs::path dossier_ = travail_ / "interface";

    // Guards the fields below, down to the counters, between the test thread and the server's
    // threads.
    std::mutex verrou_;
    std::string manifeste_;
    std::string archive_;
    std::string signature_;
    int statut_du_manifeste_ = 200;
    int statut_du_paquet_ = 200;
    bool goutte_a_goutte_ = false;
    bool interrompre_ = false;
    bool manifeste_coupe_ = false;
    std::string encodage_du_manifeste_;
    std::string encodage_du_paquet_;
    bool paquet_reencode_ = false;
    // When set, replaces the real size in Content-Length; when empty, this mode is off.
    std::optional<std::size_t> taille_annoncee_;
    int manifestes_demandes_ = 0;
    int paquets_demandes_ = 0;

    const Resultat<tests::CertificatsDeTest>& certificats_ = tests::certificats_de_test();
    // Stays null when there are no certificates. SetUp() then fails with the reason, and the
    // initialiser of veille_ checks for null because it runs earlier.
    std::unique_ptr<tests::ServeurHttps> serveur_ =
        certificats_
            ? std::make_unique<tests::ServeurHttps>(
                  *certificats_, [this](httplib::Server& s, tests::ServeurHttps& serveur) { routes(s, serveur); })
            : nullptr;

    memoire::CoquilleMemoire coquille_;
    // The public key here is the counterpart of the private key that publier() signs with, so a
    // publication left untouched passes the signature check.
    InterfaceDuLancement interface_{ChoixDeLInterface{
        .version = std::nullopt,
        .dossier = dossier_,
        .cle = essais::texte_de_cle(essais::fixture("cle-test.pub")),
        .coquille = "0.5.0",
        .a_l_essai = false,
    }};
    MajAuLancement maj_;
    GardeQuitter garde_;
    std::unique_ptr<plateforme::ClientHttp> http_ = plateforme::creer_client_http("0.0.0-essai");
    Runtime runtime_{2, 2};
    // Comes last because its initialiser uses the members above. Tests change its address and time
    // limits between searches, while no search is running.
    VeilleDeLInterface veille_{
        .interface = interface_,
        .http = *http_,
        .runtime = runtime_,
        .adresse_du_manifeste = serveur_ ? serveur_->url("/updates/interface.json") : "",
        .boucle = coquille_,
        .fenetres = coquille_,
        .relance = avant_la_relance(maj_, garde_, [] { return std::nullopt; }),
        .durees = {.connexion = 10s, .manifeste = 10s, .paquet = 120s},
    };
};

TEST_F(RechercheTest, StoresTheSignatureThenTheArchiveAndNothingElse)
{
    // White space around the signature text is not kept.
    modifier([this] {
        // Inside the raw string \n is a JSON escape, so the parsed signature really has line
        // breaks and spaces around it. The stored .sig must equal signature_ without them.
        manifeste_ = fmt::format(R"({{"version":"1.0.0","url":"{}","signature":"\n {} \n"}})", serveur_->url("/paquet"),
                                 signature_);
    });
    EXPECT_EQ(chercher(), Resultat<std::optional<std::string>>(std::optional<std::string>("1.0.0")));
    // The exact list also shows that no temporary file stays behind.
    EXPECT_EQ(contenu(), (std::vector<std::string>{"1.0.0.tar.gz", "1.0.0.tar.gz.sig"}));
    EXPECT_EQ(essais::lire_le_fichier_entier(dossier_ / "1.0.0.tar.gz"), archive_);
    EXPECT_EQ(essais::lire_le_fichier_entier(dossier_ / "1.0.0.tar.gz.sig"), signature_);

    // Stored: it waits for the next launch and is not fetched again.
    EXPECT_EQ(chercher(), Resultat<std::optional<std::string>>(std::nullopt));
    EXPECT_EQ(paquets_demandes(), 1);
}

// Object stores and CDNs keep files compressed and label them so. The manifest
// is read decoded; what is stored is always the archive the key signed.
TEST_F(RechercheTest, EncodedAnswersAreReadAndTheSignedArchiveIsStored)
{
    struct Cas {
        std::string manifeste; // its Content-Encoding, none when empty
        std::string paquet;
        bool reencode; // the archive encoded once more, or only labelled
    };
    for (const Cas& cas : {
             Cas{"gzip", "", false},
             Cas{"deflate", "", false},
             Cas{"br", "", false},
             Cas{"identity", "", false},
             Cas{"", "gzip", false},
             Cas{"", "gzip", true},
             Cas{"", "deflate", true},
             Cas{"br", "br", true},
         }) {
        SCOPED_TRACE(fmt::format("manifest {}, bundle {}{}", cas.manifeste, cas.paquet, cas.reencode ? " again" : ""));
        // A version already in the folder is not fetched again, so without this every case after
        // the first would return an empty result.
        fs::remove_all(dossier_);
        modifier([&] {
            encodage_du_manifeste_ = cas.manifeste;
            encodage_du_paquet_ = cas.paquet;
            paquet_reencode_ = cas.reencode;
        });
        EXPECT_EQ(chercher(), Resultat<std::optional<std::string>>(std::optional<std::string>("1.0.0")));
        EXPECT_EQ(essais::lire_le_fichier_entier(dossier_ / "1.0.0.tar.gz"), archive_);
    }
    // Encoded or not, bytes that are not the signed archive are refused.
    fs::remove_all(dossier_);
    // The last byte changes after the signing, and XOR with 1 always gives a different byte. The
    // manifest keeps the signature of the intact archive.
    modifier([this] {
        encodage_du_paquet_ = "gzip";
        paquet_reencode_ = true;
        archive_.back() = static_cast<char>(archive_.back() ^ 1);
    });
    const auto issue = chercher();
    ASSERT_FALSE(issue);
    EXPECT_THAT(issue.error(), StartsWith("1.0.0 : signature refusee"));
    EXPECT_THAT(contenu(), ::testing::Not(::testing::Contains("1.0.0.tar.gz")));
}

TEST_F(RechercheTest, ManifestAnswersAndTheirMessages)
{
    struct Cas {
        int statut;
        std::string corps;
        std::optional<std::string> message; // none: nothing to do
    };
    const std::string url = serveur_->url("/paquet");
    for (const Cas& cas : {
             Cas{204, "", std::nullopt},
             Cas{404, "introuvable", std::nullopt},
             Cas{500, "panne", "manifeste : 500 Internal Server Error"},
             Cas{302, "", "manifeste : 302 Found"},
             Cas{200, "pas du JSON", "manifeste illisible : "},
             Cas{200, R"({"version":"1.0.0","version":"1.0.0","url":"u","signature":"s"})", "manifeste illisible : "},
             Cas{200, R"({"version":"1.0.0","url":"u"})", R"(manifeste illisible : cle "signature" absente)"},
             Cas{200, R"({"version":"v1.0.0","url":"u","signature":"s"})", "version illisible : "},
             Cas{200, std::string(1'048'577, ' '), "manifeste : plus de 1 Mo"},
             // Not newer than the reference: nothing, whatever the address says.
             Cas{200, R"({"version":"0.5.0","url":"http://x","signature":"s"})", std::nullopt},
             Cas{200, fmt::format(R"({{"version":"1.0.0","url":"http://{}","signature":"s"}})", url.substr(8)),
                 fmt::format("1.0.0 : adresse refusee, http://{}", url.substr(8))},
             Cas{200, fmt::format(R"({{"version":"1.0.0","url":"HTTPS://{}","signature":"s"}})", url.substr(8)),
                 fmt::format("1.0.0 : adresse refusee, HTTPS://{}", url.substr(8))},
             Cas{200, R"({"version":"1.0.0","url":"https:/","signature":"s"})", "1.0.0 : adresse refusee, https:/"},
         }) {
        SCOPED_TRACE(cas.statut);
        // Cut to 80 characters because one body is 1,048,577 spaces, one byte more than 1024 ×
        // 1024.
        SCOPED_TRACE(cas.corps.substr(0, 80));
        modifier([&] {
            statut_du_manifeste_ = cas.statut;
            manifeste_ = cas.corps;
        });
        const auto issue = chercher();
        // Messages are compared by their beginning, since what follows a prefix such as "manifeste
        // illisible : " is detail that the table leaves open.
        if (cas.message) {
            ASSERT_FALSE(issue);
            EXPECT_THAT(issue.error(), StartsWith(*cas.message));
        } else {
            EXPECT_EQ(issue, Resultat<std::optional<std::string>>(std::nullopt));
        }
    }
    EXPECT_EQ(paquets_demandes(), 0) << "no request leaves for a refused address";
    EXPECT_THAT(contenu(), IsEmpty());
}

TEST_F(RechercheTest, ArchivesThatAreNotStored)
{
    const auto autre_paire = essais::nouvelle_paire(travail_);
    // Published through publier(), this bundle carries a valid signature, so the mismatch between
    // the manifest's 1.0.0 and the card's 1.0.1 is what gets it refused.
    const std::string carte_autre =
        essais::paquet({{"paquet.json", essais::fiche_json("1.0.1", "0.1.0")}, {"index.html", "<p>1.0.1</p>"}});
    struct Cas {
        const char* nom;
        std::function<void()> preparer;
        std::string message;
    };
    // Wraps a change so that it runs, under the lock, when its case is reached and not while the
    // table is built. Cases that call publier() are not wrapped, because it takes the same lock.
    const auto changer = [this](std::function<void()> changement) {
        return [this, changement = std::move(changement)] { modifier(changement); };
    };
    for (const Cas& cas : {
             Cas{"archive answered 500", changer([this] { statut_du_paquet_ = 500; }),
                 "1.0.0 : 500 Internal Server Error"},
             Cas{"one byte changed", changer([this] { archive_.back() = static_cast<char>(archive_.back() ^ 1); }),
                 "1.0.0 : signature refusee"},
             Cas{"signed by another key",
                 [&] {
                     const auto f = travail_ / "autre.tar.gz";
                     essais::ecrire_le_fichier(f, archive_);
                     const auto s = essais::signer(f, autre_paire.second);
                     // The signing is done before this, outside the lock. Archive and announced
                     // version stay as SetUp() left them, so the signature is the one thing that
                     // differs.
                     modifier([&] {
                         manifeste_ = fmt::format(R"({{"version":"1.0.0","url":"{}","signature":"{}"}})",
                                                  serveur_->url("/paquet"), s);
                     });
                 },
                 "1.0.0 : signature refusee"},
             Cas{"the card names another version", [&] { publier("1.0.0", carte_autre); },
                 "le manifeste annonce 1.0.0, le paquet dit 1.0.1"},
             Cas{"not a bundle", [&] { publier("1.0.0", essais::gzip("rien")); }, "1.0.0 : "},
             Cas{"a body longer than announced", changer([this] { taille_annoncee_ = archive_.size() - 1; }),
                 "1.0.0 : signature refusee"},
             Cas{"a server that drips",
                 [&] {
                     veille_.durees.rythme = {.octets_par_seconde = 1024, .fenetre = 1s};
                     modifier([this] { goutte_a_goutte_ = true; });
                 },
                 "1.0.0 : trop lent : moins de 1 Kio/s pendant 1 s"},
             // Last: the stalled handler holds one of the server's threads until the end.
             Cas{"connection silent",
                 [&] {
                     // Replaces the fixture's 120 s, which would outlast the wait in chercher().
                     veille_.durees.paquet = 2s;
                     modifier([this] { interrompre_ = true; });
                 },
                 "1.0.0 : delai total depasse"},
         }) {
        SCOPED_TRACE(cas.nom);
        // Called again by hand to publish the intact 1.0.0, since earlier cases change the archive
        // or the manifest.
        SetUp();
        cas.preparer();
        const auto issue = chercher();
        ASSERT_FALSE(issue);
        EXPECT_THAT(issue.error(), StartsWith(cas.message));
        EXPECT_THAT(contenu(), ::testing::Not(::testing::Contains("1.0.0.tar.gz")));
        // Puts back the answer modes, which SetUp() does not touch. Left in place, the 500 status
        // or the false length would spoil the following cases.
        modifier([this] {
            statut_du_paquet_ = 200;
            taille_annoncee_.reset();
            goutte_a_goutte_ = false;
        });
    }
}

TEST_F(RechercheTest, ARefusedVersionIsNeverFetched)
{
    // Each step sets up one reason to skip 1.0.0 and clears the previous one, so the empty result
    // has a single cause. The counter is never reset: it must still be 0 at the end.
    ecrire_l_etat(dossier_, Etat{.confirmee = std::nullopt, .essai = std::nullopt, .refusees = {"1.0.0"}});
    EXPECT_EQ(chercher(), Resultat<std::optional<std::string>>(std::nullopt));
    EXPECT_EQ(paquets_demandes(), 0);
    // A version it dealt with this run is not fetched again either.
    ecrire_l_etat(dossier_, Etat{});
    interface_.fixer_deja_traitee("1.0.0");
    EXPECT_EQ(chercher(), Resultat<std::optional<std::string>>(std::nullopt));
    EXPECT_EQ(paquets_demandes(), 0);
    // Nor one that is not newer than the reference.
    interface_.fixer_deja_traitee(std::nullopt);
    // The reference now equals the published version, which shows that an equal version does not
    // count as newer.
    EXPECT_EQ(chercher("1.0.0"), Resultat<std::optional<std::string>>(std::nullopt));
    EXPECT_EQ(paquets_demandes(), 0);
    // Nor one older than pages already confirmed here, whose files may be gone
    // (a state written before the floor was kept counts its confirmed version).
    for (const Etat& etat :
         {Etat{.confirmee = "1.2.0"}, Etat{.confirmee = std::nullopt, .plus_haute_confirmee = "1.2.0"}}) {
        ecrire_l_etat(dossier_, etat);
        EXPECT_EQ(chercher(), Resultat<std::optional<std::string>>(std::nullopt));
        EXPECT_EQ(paquets_demandes(), 0);
    }
}

TEST_F(RechercheTest, SixtyFourMebibytesExactlyAreAcceptedOneMoreByteIsNot)
{
    // The 200,000 bytes left free hold the tar headers, the two small files and the stored-block
    // overhead, about 5 bytes per 65,535, or some 5 KB for 64 MiB. The padded header name takes up
    // what remains.
    const auto tar = essais::tar({{"paquet.json", essais::fiche_json("1.0.0", "0.1.0")},
                                  {"index.html", "<p>grand</p>"},
                                  {"donnees.bin", octets_aleatoires(archive_maximale - 200'000)}});
    std::string archive = gzip_de_taille(tar, archive_maximale);
    ASSERT_EQ(archive.size(), archive_maximale);
    publier("1.0.0", archive);
    EXPECT_EQ(chercher(), Resultat<std::optional<std::string>>(std::optional<std::string>("1.0.0")));
    EXPECT_EQ(fs::file_size(dossier_ / "1.0.0.tar.gz"), archive_maximale);

    // Removes the first archive, so that the final check on the folder speaks for the second
    // search alone.
    fs::remove_all(dossier_);
    // publier() signs the lengthened file, so its signature matches and the size is the sole
    // ground for refusal.
    archive.push_back('\0');
    publier("1.0.0", std::move(archive));
    EXPECT_EQ(chercher(), Resultat<std::optional<std::string>>(Echec(std::string("1.0.0 : plus de 64 Mo"))));
    EXPECT_FALSE(fs::exists(dossier_));
}

TEST_F(RechercheTest, AnUnusableAddressOrAnUnreachableServiceGivesNoAnswer)
{
    struct Cas {
        const char* nom;
        std::string adresse;
        std::string message;
    };
    for (const Cas& cas : {
             Cas{"empty", "", "manifeste sans reponse : "},
             // Taken as it stands: the HTTP client would have made it https://127.0.0.1:…
             Cas{"without a scheme",
                 serveur_->url("/updates/interface.json").substr(std::string_view("https://").size()),
                 "manifeste sans reponse : "},
             Cas{"nobody listening", "https://127.0.0.1:1/updates/interface.json",
                 "manifeste sans reponse : connexion impossible"},
         }) {
        SCOPED_TRACE(cas.nom);
        // Only the address changes; the server keeps running with a valid manifest. The zero count
        // at the end therefore shows that the address without a scheme was not completed and sent.
        veille_.adresse_du_manifeste = cas.adresse;
        const auto issue = chercher();
        ASSERT_FALSE(issue);
        EXPECT_THAT(issue.error(), StartsWith(cas.message));
    }
    EXPECT_EQ(manifestes_demandes(), 0);
    EXPECT_THAT(contenu(), IsEmpty());
}

// The service answered once its headers came back, even if the body then broke off.
TEST_F(RechercheTest, AResponseWhoseBodyBreaksOffBeforeItsFirstByteIsAnAnswer)
{
    modifier([this] { manifeste_coupe_ = true; });
    const auto issue = chercher();
    ASSERT_FALSE(issue);
    // The prefix "manifeste : " marks a service that answered, as opposed to "manifeste sans
    // reponse : " in the test above.
    EXPECT_THAT(issue.error(), StartsWith("manifeste : connexion interrompue"));
    // Exactly one request: the broken body does not lead to a second attempt within the search.
    EXPECT_EQ(manifestes_demandes(), 1);
}

TEST_F(RechercheTest, AFolderThatCannotBeMadeIsReportedWithItsPath)
{
    // A regular file stands where a parent folder is needed, so creating anything beneath it fails
    // whatever the user's rights, root included.
    essais::ecrire_le_fichier(travail_ / "fichier", "x");
    InterfaceDuLancement interface {
        ChoixDeLInterface
        {
            .version = std::nullopt, .dossier = travail_ / "fichier" / "interface", .cle = interface_.cle,
            .coquille = "0.5.0", .a_l_essai = false
        }
    };
    // chercher() always uses veille_, so this test builds its own watcher and starts the search
    // itself. The time limits are left at their defaults.
    VeilleDeLInterface veille{
        .interface = interface,
        .http = *http_,
        .runtime = runtime_,
        .adresse_du_manifeste = veille_.adresse_du_manifeste,
        .boucle = coquille_,
        .fenetres = coquille_,
        .relance = avant_la_relance(maj_, garde_, [] { return std::nullopt; }),
    };
    std::promise<Resultat<std::optional<std::string>>> fin;
    auto attente = fin.get_future();
    asio::co_spawn(runtime_.contexte(), chercher_une_interface(veille, *lire_la_version("0.5.0")),
                   [&fin](const std::exception_ptr&, Resultat<std::optional<std::string>> issue) {
                       fin.set_value(std::move(issue));
                   });
    ASSERT_EQ(attente.wait_for(filet), std::future_status::ready);
    const auto issue = attente.get();
    ASSERT_FALSE(issue);
    // Compared in full, path first and then the system's text for ENOTDIR, so the message must
    // name the folder that was asked for and not the file in its way.
    EXPECT_EQ(issue.error(), fmt::format("{}: Not a directory", (travail_ / "fichier" / "interface").string()));
}

} // namespace
} // namespace quillmoor::interface
