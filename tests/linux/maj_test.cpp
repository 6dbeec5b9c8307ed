// The update task end to end against a local HTTPS release service: the
// facility over the real HTTP client and installer (curl, minisign signatures,
// install in place into a temporary "executable"), the in-memory windows and
// event loop. The task's rules themselves are tested in memory
// (unitaires/maj_tache_test.cpp); here, what only the real parts can show.
#include "coquille/garde.hpp"
#include "coquille/pont.hpp"
#include "linux/encodages.hpp"
#include "linux/serveur_https.hpp"
#include "maj/facilite.hpp"
#include "maj/publication.hpp"
#include "maj/tache.hpp"
#include "memoire/boucle_sur_un_fil.hpp"
#include "plateforme/boucle.hpp"
#include "plateforme/linux/http_curl.hpp"
#include "plateforme/linux/maj_en_place.hpp"
#include "unitaires/aides_paquet.hpp"

#include "memoire/journal_d_erreurs.hpp"
#include "memoire/parties_du_pont.hpp"
#include "memoire/pont_sur_la_boucle.hpp"
#include <asio/co_spawn.hpp>
#include <fcntl.h>
#include <gmock/gmock.h>

#include <gtest/gtest.h>

#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include <array>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <numeric>
#include <regex>

namespace quillmoor {
namespace {

using maj::Etape;

using maj::EtapeDeMaj;

using maj::MajAuLancement;

using namespace quillmoor::coquille;

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::StartsWith;

// A safety net only: a broken task fails instead of hanging.
constexpr std::chrono::seconds filet{30};
// One patch above the `0.1.174` given as the running version, so a check finds an update. The
// expected log lines spell it out literally and have to change with it.
constexpr std::string_view nouvelle = "0.1.175";

// The real schedules, on the test's clock; only the pause before a restart
// is left out, so that a run that needs no time takes none.
constexpr maj::DureesDeMaj durees_courtes{
    .delai_par_requete = std::chrono::seconds(10),
    .avant_le_redemarrage = std::chrono::milliseconds(0),
};

// Only the "[maj] " lines are kept.
class Journal : public memoire::JournalDErreurs {
public:
    Journal() : JournalDErreurs("[maj] ") {}
};

// The real HTTP client, watched: counts the bytes the downloads of `suivie`
// deliver (so that the server sends a piece only once the previous one has
// arrived) and lets a test act at the first piece of each.
class ClientEspion final : public plateforme::ClientHttp {
public:
    // Keeps only a reference: the wrapped client has to outlive this one, which is why the fixture
    // declares `curl_` before `http_`.
    explicit ClientEspion(plateforme::ClientHttp& reel) : reel_(reel) {}

    // Each request goes to the real client with the receiver wrapped. Only pieces of `suivie` are
    // counted; the per-piece hook runs for every url.
    Resultat<plateforme::ReponseHttp> envoyer(const plateforme::RequeteHttp& requete,
                                              const plateforme::RecevoirUnMorceau& recevoir,
                                              const std::atomic<bool>* annulation) override
    {
        // The release document takes this branch. Were its bytes added to `recus_`, the offsets
        // that the server waits for while sending the program would be reached before the
        // program's own pieces had arrived.
        if (requete.url != suivie) {
            return reel_.envoyer(
                requete,
                [&](std::string_view morceau) {
                    if (a_chaque_morceau) {
                        a_chaque_morceau();
                    }
                    return recevoir(morceau);
                },
                annulation);
        }
        // Lives for one request, so the first-piece hook fires again for each download. The
        // callback holds it by reference, which relies on the real client not calling back once
        // `envoyer` has returned.
        bool premier = true;
        return reel_.envoyer(
            requete,
            [&](std::string_view morceau) {
                if (a_chaque_morceau) {
                    a_chaque_morceau();
                }
                // The order of the tests matters: an empty piece stops at the first one and does
                // not use up the flag. The flag is cleared by the first real piece even when no
                // hook is set.
                if (!morceau.empty() && std::exchange(premier, false) && au_premier_morceau) {
                    au_premier_morceau();
                }
                // A piece the receiver refuses is not counted, and the refusal goes back to the
                // real client. `recus_` therefore holds accepted bytes only.
                if (!recevoir(morceau)) {
                    return false;
                }
                {
                    // The count changes under the mutex so that a waiter between its test and its
                    // sleep cannot miss the wake-up. The block ends before the notification, so
                    // the woken thread does not run straight into a held lock.
                    std::scoped_lock v(verrou_);
                    recus_ += morceau.size();
                }
                signal_.notify_all();
                return true;
            },
            annulation);
    }

    // The total covers all downloads since the fixture was built and is never reset. A test with
    // several downloads reads it before each one and waits for the difference.
    std::uint64_t octets_recus()
    {
        std::scoped_lock v(verrou_);
        return recus_;
    }

    // True once the downloads have delivered at least `octets` bytes in all.
    bool attendre_les_octets(std::uint64_t octets)
    {
        // The condition is tested before any sleep, so asking for 0 bytes returns at once; that is
        // what lets the server send its first piece. After 30 s without enough bytes the result is
        // false.
        std::unique_lock v(verrou_);
        return signal_.wait_for(v, filet, [&] { return recus_ >= octets; });
    }

    std::string suivie; // set before any request
    // Runs inside the receiving callback before the piece is passed on or counted. Whoever waits
    // in `attendre_les_octets` for that piece therefore wakes up after the hook has done its work.
    std::function<void()> au_premier_morceau;
    // Called before each piece of every request, on the requesting thread.
    std::function<void()> a_chaque_morceau;

private:
    plateforme::ClientHttp& reel_;
    std::mutex verrou_;
    std::condition_variable signal_;
    // Guarded by `verrou_`: the requesting thread adds to it while the server's and the test's
    // threads read it.
    std::uint64_t recus_ = 0;
};

// The real installer, or another one for another executable from a point on.
class InstallateurCommutable final : public plateforme::Installateur {
public:
    // Stores a bare pointer, so an installer given here or to `remplacer_par` has to stay alive
    // for as long as it is the current one.
    explicit InstallateurCommutable(plateforme::Installateur& reel) : reel_(&reel) {}
    void remplacer_par(plateforme::Installateur& reel) { reel_ = &reel; }

    std::string plateforme() const override { return reel_.load()->plateforme(); }
    std::optional<plateforme::Obstacle> obstacle() const override { return reel_.load()->obstacle(); }
    Resultat<void> remplacer(std::string_view octets) override { return reel_.load()->remplacer(octets); }
    bool programme_a_l_essai() const override { return reel_.load()->programme_a_l_essai(); }
    Resultat<void> garder_le_programme() override { return reel_.load()->garder_le_programme(); }
    Resultat<void> revenir_au_precedent() override { return reel_.load()->revenir_au_precedent(); }

private:
    // Atomic because the test's thread swaps it while the runtime's threads read it. Each method
    // loads it afresh, so a swap in the middle of a run could spread that run over two installers;
    // the swaps are made between runs.
    std::atomic<plateforme::Installateur*> reel_;
};

// How the release file is served.
enum class Envoi {
    annonce,      // Content-Length, in the pieces given
    puis_silence, // Content-Length 1000, 10 bytes, then nothing until the server
                  // stops
    plus_long,    // Content-Length 993, then all 1000 bytes
    plus_court,   // Content-Length 1000, 993 bytes, then the connection closes
    tete_seule,   // Content-Length 1000, the body only once `corps_libere_` is set
    goutte,       // Content-Length 1000, a byte every 50 ms for as long as anybody reads
};

// Sorted because a directory iterator promises no order, while the callers compare with an ordered
// matcher. Hidden files and subfolders are listed too, so a temporary file left beside the program
// shows up as an extra name.
std::vector<std::string> noms(const fs::path& dossier)
{
    std::vector<std::string> sortie;
    for (const auto& e : fs::directory_iterator(dossier)) {
        sortie.push_back(e.path().filename().string());
    }
    std::ranges::sort(sortie);
    return sortie;
}

// The order of the members matters. They are built from top to bottom and later ones hold
// references to earlier ones: `http_` to `curl_`, `installateur_` to `en_place_`, `facilite_` to
// both wrappers, `contexte_` to nearly everything. Moving one up can make it refer to an object
// that does not exist yet.
class MajTest : public ::testing::Test {
protected:
    // Runs once per suite, and so once more for the derived fixture's suite. When the certificates
    // could not be made it does nothing, and `SetUp` then fails each test with the error.
    static void SetUpTestSuite()
    {
        if (const auto& certificats = tests::certificats_de_test()) {
            tests::faire_confiance_au_ca(*certificats);
        }
    }

    void SetUp() override
    {
        ASSERT_TRUE(certificats_) << certificats_.error();
        // `serveur_` is null when there are no certificates. A fatal assertion leaves `SetUp`
        // here, before the pointer is dereferenced just below.
        ASSERT_TRUE(serveur_ && serveur_->en_marche());
        // Written before any request starts, since the requesting threads read it without a lock.
        http_.suivie = serveur_->url("/fichier");
        // The program in place is this short text, so a test proves that nothing was installed by
        // finding `version A` again.
        essais::ecrire_le_fichier(executable_, "version A");
        fs::permissions(executable_, fs::perms(0755));
        // The signature is made over a copy on disk, while the server sends `version_b_` from
        // memory. The two have the same bytes only as long as `version_b_` is left alone after
        // this point; a test that changes it has to sign again.
        const fs::path fichier = dossier_ / "publie" / "quillmoor";
        essais::ecrire_le_fichier(fichier, version_b_);
        // The signed comment carries the platform and the version, so this signature is made for
        // `nouvelle` on `linux-x86_64` and not for just any document.
        signature_ = essais::signer(fichier, essais::fixture("cle-test.key"),
                                    {.commentaire = maj::commentaire_de_programme("linux-x86_64", nouvelle)});
        // Comes last because the document embeds `signature_`, and the server's url as well.
        publier_le_document(nouvelle);
    }

    void TearDown() override
    {
        // The runtime stops first, so that no task is still talking to the server when it goes.
        // The server is then destroyed by hand: its handlers use members declared after it, such
        // as `http_`, which would otherwise be destroyed while a handler could still run.
        runtime_.arreter();
        serveur_.reset();
    }

    // Passed to the server's constructor, at a time when later members such as `http_` do not
    // exist yet. The body therefore only registers handlers, which touch those members when a
    // request comes. The server arrives as a parameter because `serveur_` may not be assigned yet.
    void routes(httplib::Server& s, tests::ServeurHttps& serveur)
    {
        s.Get("/updates/latest.json", [this](const httplib::Request&, httplib::Response& reponse) {
            // Handlers run on the server's own threads. The lock lasts until the handler returns,
            // but a content provider is called after that and reads `document_` without it, so the
            // document must not change while a dripped answer is under way.
            std::scoped_lock v(verrou_);
            ++documents_demandes_;
            if (document_goutte_) {
                // The library calls the provider again with the next offset until the announced
                // length is written. One byte per call after a pause of 50 ms makes about 20 bytes
                // per second.
                reponse.set_content_provider(document_.size(), "application/json",
                                             [this](std::size_t debut, std::size_t, httplib::DataSink& puits) {
                                                 std::this_thread::sleep_for(std::chrono::milliseconds(50));
                                                 return puits.write(document_.data() + debut, 1);
                                             });
                return;
            }
            if (!encodage_du_document_.empty()) {
                // Stored already encoded, and sent so whatever the client asked for.
                reponse.set_header("Content-Encoding", encodage_du_document_);
                reponse.set_content(tests::encoder(document_, encodage_du_document_), "application/octet-stream");
                return;
            }
            reponse.set_content(document_, "application/json");
        });
        s.Get("/fichier", [this, &serveur](const httplib::Request&, httplib::Response& reponse) {
            // Counted on arrival, before the way of serving is chosen, so a download that is later
            // cut short counts as well. A test that wants no download at all expects 0.
            telechargements_.fetch_add(1);
            if (!encodage_du_fichier_.empty()) {
                // The label, over the program itself or over the program encoded once more.
                reponse.set_header("Content-Encoding", encodage_du_fichier_);
                // Without `fichier_reencode_` the header is put over the bare program, which then
                // has no such encoding to undo. With it, the body really is encoded and has to be
                // decoded to match the signature.
                reponse.set_content(fichier_reencode_ ? tests::encoder(version_b_, encodage_du_fichier_) : version_b_,
                                    "application/octet-stream");
                return;
            }
            // One piece at a time, each only once the previous ones have arrived.
            const auto ecrire_a_partir_de = [this](std::size_t debut, httplib::DataSink& puits) {
                // Looks for the end of the piece in which `debut` falls. With pieces of 1, 4, 5
                // and 990 and `debut` at 5, the running ends are 1, 5 and 10; 10 is the first one
                // beyond 5, so bytes 5 to 9 are sent. The pieces have to add up to at least the
                // size of the program, or no end lies beyond the last offsets.
                std::size_t fin = 0;
                for (const std::size_t morceau : morceaux_) {
                    fin += morceau;
                    if (fin > debut) {
                        break;
                    }
                }
                // Pieces that add up to more than the program are cut at its end, so the write
                // stays inside `version_b_`.
                fin = std::min(fin, version_b_.size());
                // Waiting until the earlier bytes have been delivered keeps two pieces from
                // reaching the client as one. The count runs over all downloads, so this pacing
                // holds for the first download of a test; a later one finds its offsets already
                // reached. A wait that times out returns false, which ends the answer.
                return http_.attendre_les_octets(debut) && puits.write(version_b_.data() + debut, fin - debut);
            };
            switch (envoi_) {
            case Envoi::annonce:
                // The provider keeps its own copy of the lambda, because it is called after this
                // handler, and its local variables, are gone.
                reponse.set_content_provider(
                    version_b_.size(), "application/octet-stream",
                    [ecrire_a_partir_de](std::size_t debut, std::size_t, httplib::DataSink& puits) {
                        return ecrire_a_partir_de(debut, puits);
                    });
                break;
            case Envoi::plus_long:
                // Announces 993 bytes but hands all 1000 to the connection in a single call,
                // whatever the offset asked for, so 7 bytes follow the announced end.
                reponse.set_content_provider(version_b_.size() - 7, "application/octet-stream",
                                             [this](std::size_t, std::size_t, httplib::DataSink& puits) {
                                                 return puits.write(version_b_.data(), version_b_.size());
                                             });
                break;
            case Envoi::plus_court:
                // The first call writes 993 of the 1000 announced bytes. The library then asks
                // again from offset 993, gets false, and gives up the answer with 7 bytes missing.
                reponse.set_content_provider(version_b_.size(), "application/octet-stream",
                                             [this](std::size_t debut, std::size_t, httplib::DataSink& puits) {
                                                 return debut == 0 &&
                                                        puits.write(version_b_.data(), version_b_.size() - 7);
                                             });
                break;
            case Envoi::tete_seule:
                reponse.set_content_provider(version_b_.size(), "application/octet-stream",
                                             [this](std::size_t debut, std::size_t, httplib::DataSink& puits) {
                                                 // The head has already gone out when the provider
                                                 // runs, so the client knows the length while this
                                                 // thread waits. If the body is not released within
                                                 // the safety net, the answer ends without any of it.
                                                 return corps_libere_.wait_for(filet) == std::future_status::ready &&
                                                        puits.write(version_b_.data() + debut,
                                                                    version_b_.size() - debut);
                                             });
                break;
            case Envoi::goutte:
                reponse.set_content_provider(version_b_.size(), "application/octet-stream",
                                             [this](std::size_t debut, std::size_t, httplib::DataSink& puits) {
                                                 // At about 20 bytes per second the whole program
                                                 // would take some 50 s, yet the connection never
                                                 // stays quiet for long: a watch on silence alone
                                                 // would not end this download.
                                                 std::this_thread::sleep_for(std::chrono::milliseconds(50));
                                                 return puits.write(version_b_.data() + debut, 1);
                                             });
                break;
            case Envoi::puis_silence:
                reponse.set_content_provider(
                    version_b_.size(), "application/octet-stream",
                    [this, &serveur](std::size_t debut, std::size_t, httplib::DataSink& puits) {
                        // The first call sends bytes 0 to 9. The next one blocks until the server
                        // stops, which holds the connection open: the client sees silence, not a
                        // closed connection, which would be another kind of failure.
                        if (debut == 0) {
                            return puits.write(version_b_.data(), 10);
                        }
                        serveur.attendre_l_arret();
                        return false;
                    });
                break;
            }
        });
    }

    void publier_le_document(std::string_view version, std::string_view plateforme = "linux-x86_64",
                             std::string_view signature = {})
    {
        std::scoped_lock v(verrou_);
        // Doubled braces are literal ones for the formatter. An empty `signature` stands for the
        // fixture's own, so that one has to be made beforehand. Version, platform and signature
        // are inserted as they are, without JSON escaping.
        document_ = fmt::format(
            R"({{"version":"{}","notes":"Corrections","pub_date":"2026-03-01T10:00:00Z","severite":"obligatoire",)"
            R"("platforms":{{"{}":{{"url":"{}","signature":"{}"}}}}}})",
            version, plateforme, serveur_->url("/fichier"), signature.empty() ? signature_ : signature);
    }

    // One run of the task, waited for.
    void executer(maj::Mode mode) { executer(contexte_, mode); }
    // With `pas`, once `depart` has returned, the clock moves on by `pas`
    // each time the run waits on it.
    void executer(maj::ContexteDeMaj& contexte, maj::Mode mode, std::chrono::milliseconds pas = {},
                  const std::function<void()>& depart = {})
    {
        // The completion handler refers to these locals, so the function waits for the end of the
        // run before it returns.
        std::promise<void> fini;
        std::atomic<bool> termine{false};
        auto attente = fini.get_future();
        // The exception pointer is ignored: a task that ends by throwing counts as finished here,
        // and a test notices it only through the log, the records or the files.
        asio::co_spawn(runtime_.contexte(), maj::chercher_une_maj(contexte, mode),
                       [this, &fini, &termine](const std::exception_ptr&) {
                           // The order matters. The flag is set before the clock is signalled, so
                           // that whoever is woken finds it true. The promise comes last, because
                           // once it is set the caller may return and the captured locals
                           // disappear.
                           termine.store(true);
                           coquille_.temps.signaler();
                           fini.set_value();
                       });
        // With the default of zero this function leaves the clock alone, and `depart` is not
        // called either. With a step, `depart` returns first, so a test can wait for a given state
        // before time starts to pass.
        if (pas > std::chrono::milliseconds(0)) {
            if (depart) {
                depart();
            }
            EXPECT_TRUE(coquille_.temps.avancer_jusqu_a([&termine] { return termine.load(); }, pas, filet));
        }
        // Bounded in real time and not on the test's clock, so a task stuck on a clock that nobody
        // moves still fails.
        ASSERT_EQ(attente.wait_for(filet), std::future_status::ready);
    }

    // The "maj:lancement" payloads emitted so far, all to "main".
    std::vector<std::string> enregistrements()
    {
        // The emissions are read on the loop, where they are recorded, and handed back as a copy.
        // The label is checked with a non-fatal assertion because a fatal one cannot be used in a
        // lambda that returns a value.
        return sur_la_boucle_et_attendre(coquille_, [this] {
            std::vector<std::string> charges;
            for (const auto& e : coquille_.emissions) {
                if (e.evenement == "maj:lancement") {
                    EXPECT_EQ(e.label, "main");
                    charges.push_back(e.charge);
                }
            }
            return charges;
        });
    }

    void montrer_la_fenetre(bool visible)
    {
        // Called from the test's thread and, in the stalled download, from the downloading one.
        // The change itself is made on the loop, and the caller waits until it is done.
        sur_la_boucle_et_attendre(coquille_, [this, visible] { coquille_.etats["main"].visible = visible; });
    }

    int redemarrages()
    {
        return sur_la_boucle_et_attendre(coquille_, [this] { return coquille_.redemarrages; });
    }

    // Expected during an install with the window closed, absent during one at launch, and gone
    // after a failed install.
    bool marque_presente() const { return fs::exists(donnees_ / "redemarrage-cache"); }
    std::string contenu_de_l_executable() const { return essais::lire_le_fichier_entier(executable_); }

    // `part` and `erreur` go in unquoted, so callers pass finished JSON: `null`, `0.01`, or a
    // string already quoted by `dump()`. The result is compared as text, so the order of the keys
    // and the difference between `1` and `1.0` count.
    static std::string enregistrement(std::string_view etape, std::string_view part, std::string_view erreur = "null")
    {
        return fmt::format(R"({{"etape":"{}","version":"{}","part":{},"erreur":{}}})", etape, nouvelle, part, erreur);
    }

    // Declared first so that it is destroyed last: the paths below are derived from it, and the
    // other members work on files inside it.
    essais::DossierTemporaire dossier_;
    fs::path executable_ = dossier_ / "app" / "quillmoor";
    fs::path donnees_ = dossier_ / "donnees";
    std::string version_b_ = essais::programme_elf(1000); // what the server serves; set before a run
    std::string signature_;

    // What the server serves; set before each run.
    std::mutex verrou_;
    std::string document_;
    // Read and reset under `verrou_`, whereas `telechargements_` is atomic and is read without it.
    int documents_demandes_ = 0;
    bool document_goutte_ = false;
    std::string encodage_du_document_;
    std::string encodage_du_fichier_;
    bool fichier_reencode_ = false;
    std::atomic<int> telechargements_{0};
    Envoi envoi_ = Envoi::annonce;
    // Can be set only once per test. After that the shared future stays ready and every later
    // `tete_seule` body goes out without waiting.
    std::promise<void> liberer_le_corps_;
    std::shared_future<void> corps_libere_ = liberer_le_corps_.get_future().share();
    // By default the whole program goes out as one piece, which is why most runs record `null` and
    // then directly `1.0`.
    std::vector<std::size_t> morceaux_{1000};

    const Resultat<tests::CertificatsDeTest>& certificats_ = tests::certificats_de_test();
    // Left null without certificates, so that the constructor gets through and `SetUp` can report
    // the reason. The settings below test the pointer for the same case.
    std::unique_ptr<tests::ServeurHttps> serveur_ =
        certificats_
            ? std::make_unique<tests::ServeurHttps>(
                  *certificats_, [this](httplib::Server& s, tests::ServeurHttps& serveur) { routes(s, serveur); })
            : nullptr;

    memoire::CoquilleMemoire coquille_;
    memoire::BoucleSurUnFil boucle_{coquille_};
    MajAuLancement maj_;
    GardeQuitter garde_;
    std::unique_ptr<plateforme::ClientHttp> curl_ = plateforme::creer_client_http("0.0.0-essai");
    ClientEspion http_{*curl_};
    std::unique_ptr<plateforme::Installateur> en_place_ = plateforme::systeme::creer_installateur_en_place(executable_);
    InstallateurCommutable installateur_{*en_place_};
    maj::ReglagesDeMaj reglages_{
        .point_d_acces = serveur_ ? serveur_->url("/updates/latest.json") : "",
        .cle_publique = essais::texte_de_cle(essais::fixture("cle-test.pub")),
        .version_courante = "0.1.174",
    };
    maj::FaciliteDeMaj facilite_{http_, installateur_, reglages_};
    // Called where the task installs, once the marker is set.
    std::function<void()> a_l_installation;
    std::atomic<int> places_enregistrees_{0};
    // Takes the shell's clock, the one that `executer` and the hooks advance. `TearDown` stops it
    // explicitly, because `contexte_`, which its work refers to, is declared later and would be
    // destroyed before it.
    Runtime runtime_{coquille_.temps, 2, 2};
    maj::ContexteDeMaj contexte_{
        .boucle = coquille_,
        .fenetres = coquille_,
        .vues = coquille_,
        .maj = maj_,
        .raison_d_attendre = [&] { return raison_d_attendre(garde_, maj_); },
        .facilite = facilite_,
        .runtime = runtime_,
        .enregistrer_la_place =
            [this] {
                // Counted before the hook runs, so the count stands whatever the hook then does to
                // the files.
                places_enregistrees_.fetch_add(1);
                if (a_l_installation) {
                    a_l_installation();
                }
            },
        .dossier = [this] { return std::optional(donnees_); },
        .horloge = maintenant_ms,
        .durees = durees_courtes,
    };
};

TEST_F(MajTest, EachWholePercentIsPublishedOnceThenInstalledInPlaceAndRestarted)
{
    // 0.1 % rounds to 0, 0.5 % to 1; the third piece leaves 1 % unchanged.
    morceaux_ = {1, 4, 5, 990};
    montrer_la_fenetre(true);
    Journal journal;

    executer(maj::Mode::au_lancement);

    // The pieces bring the total to 1, 5, 10 and 1000 bytes of 1000, that is 0.1 %, 0.5 %, 1 % and
    // 100 %. The first record has no share because the size is not known yet. The exact list also
    // needs the server's pacing: pieces merged on the way would skip a percentage.
    EXPECT_THAT(enregistrements(),
                ElementsAre(enregistrement("telecharge", "null"), enregistrement("telecharge", "0.0"),
                            enregistrement("telecharge", "0.01"), enregistrement("telecharge", "1.0"),
                            enregistrement("installe", "1.0"), enregistrement("redemarre", "1.0")));
    EXPECT_THAT(journal.lignes(), ElementsAre("[maj] 0.1.175 trouvee au lancement, telechargement",
                                              "[maj] 0.1.175 installee, redemarrage"));
    EXPECT_EQ(contenu_de_l_executable(), version_b_);
    // The old file was executable, so this shows that the replacement did not lose the bit;
    // without it the restart could not run the new file.
    EXPECT_NE(fs::status(executable_).permissions() & fs::perms::owner_exec, fs::perms::none);
    EXPECT_EQ(redemarrages(), 1);
    EXPECT_EQ(places_enregistrees_.load(), 1);
    EXPECT_FALSE(marque_presente()) << "at launch the new version starts visibly";
    EXPECT_FALSE(maj_.maj_en_cours.load());
    // After a successful run the last stage stays in `maj_`, while the tests of a failure expect
    // it to be empty again.
    EXPECT_EQ(maj_.etape(), (EtapeDeMaj{Etape::redemarre, std::string(nouvelle), 1.0, std::nullopt}));
}

// A server that sends a byte now and then never falls silent: below the
// minimum pace, the download is abandoned and the release retried later.
TEST_F(MajTest, ADripFeedIsAbandonedBelowTheMinimumPace)
{
    // A copy of the fixture's settings with only the pace changed: at least 1024 bytes per second,
    // judged over one second. The server manages about 20.
    maj::ReglagesDeMaj reglages = reglages_;
    reglages.rythme = {.octets_par_seconde = 1024, .fenetre = std::chrono::seconds(1)};
    // The fixture's context refers to `facilite_`, so a second context is needed to reach this
    // facility. Both are locals, which works because `executer` waits for each run.
    maj::FaciliteDeMaj facilite{http_, installateur_, reglages};
    maj::ContexteDeMaj contexte{
        .boucle = coquille_,
        .fenetres = coquille_,
        .vues = coquille_,
        .maj = maj_,
        .raison_d_attendre = [&] { return raison_d_attendre(garde_, maj_); },
        .facilite = facilite,
        .runtime = runtime_,
        .enregistrer_la_place = [] {},
        .dossier = [this] { return std::optional(donnees_); },
        .horloge = maintenant_ms,
        .durees = durees_courtes,
    };
    // The server drips a byte every 50 ms: the test's clock keeps that pace.
    http_.a_chaque_morceau = [this] { coquille_.avancer(std::chrono::milliseconds(50)); };
    montrer_la_fenetre(true);
    {
        SCOPED_TRACE("the release document");
        document_goutte_ = true;
        Journal journal;
        // Runs without a step, so the clock moves only through the hook: 50 ms per piece, for the
        // document too, since the watched client calls it for every url. Twenty pieces fill the
        // window of one second with some 20 bytes.
        executer(contexte, maj::Mode::fenetre_fermee);
        // One line only: the document never came in whole, so no release was found. In the second
        // part the release is found first, which makes two lines.
        EXPECT_THAT(journal.lignes(), ElementsAre("[maj] recherche fenetre fermee sans reponse : document de version "
                                                  "trop lent : moins de 1 Kio/s pendant 1 s"));
        // Without this the next run would be abandoned on the document and never reach the
        // program.
        document_goutte_ = false;
    }
    {
        SCOPED_TRACE("the program");
        envoi_ = Envoi::goutte;
        Journal journal;
        executer(contexte, maj::Mode::au_lancement);
        const auto lignes = journal.lignes();
        ASSERT_EQ(lignes.size(), 2U);
        EXPECT_EQ(lignes[1], "[maj] 0.1.175 non installee au lancement : telechargement : trop lent : moins de 1 "
                             "Kio/s pendant 1 s");
        EXPECT_EQ(contenu_de_l_executable(), "version A");
        EXPECT_EQ(maj_.etape(), std::nullopt);
    }
}

// Object stores and CDNs keep files compressed and label them so. The release
// document is read decoded; what is kept is always the program the key signed.
TEST_F(MajTest, EncodedAnswersAreReadAndTheSignedProgramIsKept)
{
    struct Cas {
        std::string document; // its Content-Encoding, none when empty
        std::string fichier;
        bool reencode; // the program encoded once more, or only labelled
    };
    // Works on the facility directly, without the task, on the test's own thread. One updater
    // serves all the cases, so nothing from one encoding may disturb the next.
    auto actualiseur = facilite_.preparer(std::chrono::seconds(20), runtime_.temps());
    ASSERT_TRUE(actualiseur) << actualiseur.error();
    // The cases cover each side alone, a program that is labelled without being encoded, and both
    // sides encoded at once. The expected result is the same for all: the bytes that were signed.
    for (const Cas& cas : {
             Cas{"gzip", "", false},
             Cas{"deflate", "", false},
             Cas{"br", "", false},
             Cas{"", "gzip", false},
             Cas{"", "gzip", true},
             Cas{"", "deflate", true},
             Cas{"br", "br", true},
         }) {
        SCOPED_TRACE(fmt::format("document {}, program {}{}", cas.document, cas.fichier, cas.reencode ? " again" : ""));
        {
            std::scoped_lock v(verrou_);
            encodage_du_document_ = cas.document;
            encodage_du_fichier_ = cas.fichier;
            fichier_reencode_ = cas.reencode;
        }
        // Two levels to check: an error means that the search failed, an empty optional that it
        // worked but found nothing newer.
        const auto trouvee = (*actualiseur)->verifier();
        ASSERT_TRUE(trouvee) << trouvee.error();
        ASSERT_TRUE(trouvee->has_value());
        const auto octets = (*actualiseur)->telecharger(**trouvee, [](std::uint64_t, std::optional<std::uint64_t>) {});
        ASSERT_TRUE(octets) << octets.error();
        // Compared inside a boolean check, so a mismatch does not print a thousand binary bytes.
        EXPECT_TRUE(*octets == version_b_);
    }
}

TEST_F(MajTest, AStalledDownloadIsAbandonedAfterSixtySecondsOfSilence)
{
    struct Cas {
        const char* nom;
        maj::Mode mode;
        bool visible;
        bool ouverte_pendant; // the user opens the window at the first piece
        bool echec_publie;
        const char* mot;
    };
    // The last row separates two rules that the others cannot: it starts hidden and becomes
    // visible during the download, and its failure is published. What counts is whether the window
    // shows when the download fails, not when the run starts.
    const Cas cas[] = {
        {"at launch", maj::Mode::au_lancement, true, false, true, "au lancement"},
        {"window closed throughout", maj::Mode::fenetre_fermee, false, false, false, "fenetre fermee"},
        {"window opened meanwhile", maj::Mode::fenetre_fermee, false, true, true, "fenetre fermee"},
    };
    envoi_ = Envoi::puis_silence;
    for (const auto& c : cas) {
        SCOPED_TRACE(c.nom);
        // One fixture serves all the rows, and `enregistrements` returns everything since the last
        // clearing.
        sur_la_boucle_et_attendre(coquille_, [this] { coquille_.emissions.clear(); });
        montrer_la_fenetre(c.visible);
        // The hook finishes before the first ten bytes are counted, and the clock starts only once
        // they are. The window is thus already open when the silence begins to be measured.
        http_.au_premier_morceau = [&] {
            if (c.ouverte_pendant) {
                montrer_la_fenetre(true);
            }
        };
        Journal journal;
        // The counter goes on from the previous rows: the second one starts at 10 and waits for
        // 20. Waiting for a plain 10 would start the clock too early there, and the `0.01` record
        // could be missing.
        const std::uint64_t avant = http_.octets_recus();

        // The clock runs once the ten bytes are in, a tick of the watch at a time.
        executer(contexte_, c.mode, std::chrono::seconds(maj::tic_du_telechargement_s),
                 [&] { ASSERT_TRUE(http_.attendre_les_octets(avant + 10)); });

        const auto lignes = journal.lignes();
        ASSERT_EQ(lignes.size(), 2U);
        // The number of seconds is captured, not fixed, because the watch looks once per tick and
        // may notice the silence somewhat after the limit.
        const std::regex attendu(fmt::format(
            R"(\[maj\] 0\.1\.175 non installee {} : telechargement : plus rien n'arrive depuis (\d+) s)", c.mot));
        std::smatch trouve;
        ASSERT_TRUE(std::regex_match(lignes[1], trouve, attendu)) << lignes[1];
        EXPECT_GE(std::stoi(trouve[1]), 60) << "a silence is a stall only beyond 60 s";
        // The page is expected to get the log's own text from this word on. `dump()` then adds the
        // quotes and escapes that the record needs.
        const std::string detail = lignes[1].substr(lignes[1].find("telechargement : "));
        // Ten bytes of 1000 are 1 %, hence `0.01` after the record made before the size was known.
        std::vector<std::string> attendus{enregistrement("telecharge", "null"), enregistrement("telecharge", "0.01")};
        if (c.echec_publie) {
            attendus.push_back(enregistrement("echec", "null", nlohmann::json(detail).dump()));
        }
        // The closing `null` withdraws the stage from the page. It is expected in every row,
        // whether or not a failure was published before it.
        attendus.emplace_back("null");
        EXPECT_THAT(enregistrements(), ElementsAreArray(attendus));
        EXPECT_EQ(maj_.etape(), std::nullopt);
        EXPECT_EQ(contenu_de_l_executable(), "version A");
    }
    EXPECT_EQ(redemarrages(), 0);
}

// A server that lies about the size: bytes beyond the announced length are
// never taken, and a body that falls short is a failed download. Either way
// the program in place is untouched and nothing is left beside it.
TEST_F(MajTest, ABodyThatDisagreesWithItsAnnouncedSizeInstallsNothing)
{
    montrer_la_fenetre(true);
    for (const Envoi envoi : {Envoi::plus_long, Envoi::plus_court}) {
        SCOPED_TRACE(envoi == Envoi::plus_long ? "longer than announced" : "shorter than announced");
        envoi_ = envoi;
        sur_la_boucle_et_attendre(coquille_, [this] { coquille_.emissions.clear(); });
        Journal journal;

        executer(maj::Mode::au_lancement);

        const auto lignes = journal.lignes();
        ASSERT_EQ(lignes.size(), 2U);
        // Only the beginning is fixed: the two bodies fail in different ways, and the rest of the
        // message is left open.
        EXPECT_THAT(lignes[1], StartsWith("[maj] 0.1.175 non installee au lancement : telechargement : "));
        // A bare `null` record has no fields, so it is handled apart, and a share that is still
        // `null` is skipped. For the longer body, a share above 1.0 would mean that bytes past the
        // announced 993 had been counted.
        for (const auto& charge : enregistrements()) {
            const auto part = charge == "null" ? nlohmann::json() : nlohmann::json::parse(charge)["part"];
            if (part.is_number()) {
                EXPECT_LE(part.get<double>(), 1.0) << charge;
            }
        }
        EXPECT_EQ(contenu_de_l_executable(), "version A");
        // The program must be alone in its folder: a partly written file left behind would be a
        // second name.
        EXPECT_THAT(noms(executable_.parent_path()), ElementsAre("quillmoor"));
    }
    EXPECT_EQ(redemarrages(), 0);
}

TEST_F(MajTest, AFailedInstallRemovesTheMarkerAndTellsThePageWhenItLooks)
{
    struct Cas {
        const char* nom;
        maj::Mode mode;
        bool visible;
        bool marque_a_l_installation;
        bool echec_publie;
        const char* mot;
    };
    // The rows differ in the marker as well: at launch the new version starts visibly, so none is
    // set, while with the window closed it is already there when the install begins.
    const Cas cas[] = {
        {"at launch", maj::Mode::au_lancement, true, false, true, "au lancement"},
        {"window closed", maj::Mode::fenetre_fermee, false, true, false, "fenetre fermee"},
    };
    for (const auto& c : cas) {
        SCOPED_TRACE(c.nom);
        sur_la_boucle_et_attendre(coquille_, [this] { coquille_.emissions.clear(); });
        montrer_la_fenetre(c.visible);
        // Puts the program and its folder back, as the hook of the previous row removed them.
        essais::ecrire_le_fichier(executable_, "version A");
        // Optional, so that a hook that never ran is told apart from a missing marker: an empty
        // value equals neither true nor false, and the comparison below fails.
        std::optional<bool> marque_vue;
        // The program's folder goes away once the download is done: the new
        // file cannot be written beside the old one.
        a_l_installation = [&] {
            marque_vue = marque_presente();
            fs::remove_all(executable_.parent_path());
        };
        Journal journal;

        executer(c.mode);

        EXPECT_EQ(marque_vue, c.marque_a_l_installation);
        EXPECT_FALSE(marque_presente());
        const auto lignes = journal.lignes();
        ASSERT_EQ(lignes.size(), 2U);
        // Stops at the opening parenthesis, where the system's own reason follows, which the test
        // leaves open.
        const std::string debut = fmt::format("[maj] 0.1.175 non installee {} : installation : Quillmoor "
                                              "ne peut pas se mettre à jour : il "
                                              "ne peut pas écrire dans {} (",
                                              c.mot, executable_.parent_path().string());
        EXPECT_THAT(lignes[1], StartsWith(debut));
        std::vector<std::string> attendus{enregistrement("telecharge", "null"), enregistrement("telecharge", "1.0"),
                                          enregistrement("installe", "1.0")};
        if (c.echec_publie) {
            attendus.push_back(enregistrement(
                "echec", "null", nlohmann::json(lignes[1].substr(lignes[1].find("installation : "))).dump()));
        }
        attendus.emplace_back("null");
        EXPECT_THAT(enregistrements(), ElementsAreArray(attendus));
    }
    EXPECT_EQ(redemarrages(), 0);
}

// ---- install in place

// Makes a folder or a file unchangeable even for root (immutable attribute), when the file system allows.
bool rendre_immuable(const fs::path& chemin, bool oui)
{
    // A read-only descriptor is enough for these requests and can also be opened on a folder.
    // False means that the path could not be opened, that the file system has no such attributes,
    // or that the caller may not change them.
    const int fd = ::open(chemin.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    int attributs = 0;
    // Reads the attributes first and writes them back with one bit changed, so that the file's
    // other attributes survive.
    bool fait = ::ioctl(fd, FS_IOC_GETFLAGS, &attributs) == 0;
    if (fait) {
        attributs = oui ? (attributs | FS_IMMUTABLE_FL) : (attributs & ~FS_IMMUTABLE_FL);
        fait = ::ioctl(fd, FS_IOC_SETFLAGS, &attributs) == 0;
    }
    ::close(fd);
    return fait;
}

TEST(InstallateurEnPlace, TheProbeNamesWhatStandsInTheWay)
{
    using plateforme::Empechement;
    using plateforme::Obstacle;
    essais::DossierTemporaire dossier;
    const fs::path libre = dossier / "quillmoor";
    const fs::path fige = dossier / "fige" / "quillmoor";
    essais::ecrire_le_fichier(libre, "programme");
    essais::ecrire_le_fichier(fige, "programme");
    // Tried only as root, since setting the attribute needs privileges. When it is false, the row
    // for the immutable program is left out and the other rows still run.
    const bool immuable = ::geteuid() == 0 && rendre_immuable(fige, true);
    // Clears the attribute on every way out of the test. Declared after `dossier`, it is destroyed
    // before it, so the attribute is gone when the temporary folder has to be deleted.
    struct Retablir {
        fs::path fige;
        bool immuable;
        ~Retablir()
        {
            if (immuable) {
                rendre_immuable(fige, false);
            }
        }
    } retablir{fige, immuable};
    struct Cas {
        const char* nom;
        fs::path executable;
        std::optional<Obstacle> obstacle;
    };
    // `/usr/lib/../bin` has to be resolved before it is judged, and the result is given as
    // `/usr/bin`. `/usrx` shares the characters of `/usr` but is another folder, so comparing
    // plain prefixes would be wrong. That row relies on `/usrx` not existing on the machine.
    std::vector<Cas> cas{
        {"a program of its own", libre, std::nullopt},
        {"no path", "", Obstacle{.empechement = Empechement::programme_introuvable}},
        {"under /usr", "/usr/bin/quillmoor",
         Obstacle{.empechement = Empechement::gestionnaire_de_paquets, .chemin = "/usr/bin/quillmoor"}},
        {"under /usr by a detour", "/usr/lib/../bin/quillmoor",
         Obstacle{.empechement = Empechement::gestionnaire_de_paquets, .chemin = "/usr/bin/quillmoor"}},
        {"a folder only named like /usr", "/usrx/quillmoor",
         Obstacle{.empechement = Empechement::dossier_non_inscriptible,
                  .chemin = "/usrx",
                  .raison = "No such file or directory"}},
    };
    if (immuable) {
        cas.push_back({"an immutable program", fige,
                       Obstacle{.empechement = Empechement::programme_fige,
                                .chemin = fige.string(),
                                .raison = "Operation not permitted"}});
    }
    for (const auto& c : cas) {
        SCOPED_TRACE(c.nom);
        EXPECT_EQ(plateforme::systeme::obstacle_au_remplacement(c.executable), c.obstacle);
    }
    EXPECT_THAT(noms(dossier.chemin()), ElementsAre("fige", "quillmoor")) << "the probe leaves nothing behind";
}

TEST(RemplacementEnPlace, ReplacesTheFileKeepingItsPermissionsPlusExecute)
{
    essais::DossierTemporaire dossier;
    const fs::path cible = dossier / "quillmoor";
    essais::ecrire_le_fichier(cible, "ancien");
    // With 0640 the owner and the group can read and the others cannot, so the expected 0750 also
    // shows that those without read access gain nothing.
    fs::permissions(cible, fs::perms(0640));

    ASSERT_TRUE(plateforme::systeme::remplacer_en_place(cible, "nouveau contenu"));

    EXPECT_EQ(essais::lire_le_fichier_entier(cible), "nouveau contenu");
    EXPECT_EQ(fs::status(cible).permissions(), fs::perms(0750)) << "read bits kept, execute added where readable";
    EXPECT_THAT(noms(dossier.chemin()), ElementsAre("quillmoor")) << "nothing left beside it";
}

TEST(RemplacementEnPlace, AFolderThatCannotBeWrittenChangesNothing)
{
    essais::DossierTemporaire dossier;
    const fs::path app = dossier / "app";
    const fs::path cible = app / "quillmoor";
    essais::ecrire_le_fichier(cible, "ancien");
    // These bits stop an ordinary user but not root, who ignores them; root gets the immutable
    // attribute on top.
    fs::permissions(app, fs::perms(0555));
    const bool immuable = ::geteuid() == 0 && rendre_immuable(app, true);
    // The order in the destructor matters: permissions cannot be changed while the folder is
    // immutable. Write access then comes back so that the temporary folder can be emptied.
    struct Retablir {
        fs::path app;
        bool immuable;
        ~Retablir()
        {
            if (immuable) {
                rendre_immuable(app, false);
            }
            fs::permissions(app, fs::perms(0755));
        }
    } retablir{app, immuable};
    // Checks the effect and not the settings: as root on a file system without the attribute the
    // folder stays writable, and the test could prove nothing.
    if (::access(app.c_str(), W_OK) == 0 && !immuable) {
        GTEST_SKIP() << "no way to make a folder unwritable here";
    }

    const auto r = plateforme::systeme::remplacer_en_place(cible, "nouveau");

    ASSERT_FALSE(r);
    EXPECT_THAT(r.error(), StartsWith(fmt::format("dossier de l'executable non inscriptible : {} : ", app.string())));
    EXPECT_EQ(essais::lire_le_fichier_entier(cible), "ancien");
    EXPECT_THAT(noms(app), ElementsAre("quillmoor"));
}

// ---- the page's own update path

class CheminDeLaPage : public MajTest {
protected:
    // Runs after all the members are built, the bridge included, so the state is registered after
    // the bridge's construction but before any command is called.
    CheminDeLaPage() { etats_.enregistrer<MajAuLancement>(); }

    Resultat<Json> appeler(std::string commande, Json args = Json::object())
    {
        return pont_.appeler(std::move(commande), std::move(args));
    }
    std::vector<Json> canal(std::string_view nom) { return pont_.canal(nom); }

    Configuration configuration_;
    Etats etats_;
    memoire::OuvreurMemoire ouvreur_;
    memoire::PartiesDuPont parties_{coquille_, http_, runtime_};
    // Shares `http_`, `runtime_` and `contexte_` with the task, so what the page downloads goes
    // through the same watched client and the same switchable installer.
    Contexte pont_contexte_{configuration_,     etats_,           coquille_,       ouvreur_, http_, runtime_,
                            parties_.fenetrage, parties_.discord, parties_.bureau, contexte_};
    memoire::PontSurLaBoucle pont_{coquille_, pont_contexte_, filet};
};

// The page shows a download as started as soon as the answer's head is in,
// with the announced size, even while no byte of the body has come.
TEST_F(CheminDeLaPage, StartedComesWithTheHeadBeforeAnyData)
{
    envoi_ = Envoi::tete_seule;
    const auto trouvee = appeler("updater:check");
    ASSERT_TRUE(trouvee && trouvee->is_object());
    // Goes to the bridge directly and not through `appeler`, which hands back the result: this
    // thread would wait for a body that only it can release. The promise is shared because the
    // answer's callback has to keep it alive by itself.
    auto telechargement = std::make_shared<std::promise<Resultat<Json>>>();
    auto fin = telechargement->get_future();
    sur_la_boucle_et_attendre(coquille_, [&] {
        pont_.traiter(pont::Appel{"main", "updater:download", Json{{"rid", (*trouvee)["rid"]}, {"onEvent", "tete"}}},
                      pont::Reponse([telechargement](Resultat<Json> r) { telechargement->set_value(std::move(r)); }));
    });
    const auto debut = std::chrono::steady_clock::now();
    while (canal("tete").empty() && std::chrono::steady_clock::now() - debut < filet) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10)); // waits for the record, not for time
    }
    // The whole list is compared, so this also shows that no progress record came before the body.
    EXPECT_EQ(canal("tete"), std::vector<Json>{Json::parse(R"({"event":"Started","data":{"contentLength":1000}})")});

    // Only now can the body leave the server, which proves that the record checked above came from
    // the head alone.
    liberer_le_corps_.set_value();
    ASSERT_EQ(fin.wait_for(filet), std::future_status::ready);
    EXPECT_EQ(fin.get(), Json(nullptr));
    // The records in between are left unchecked. Only the last one and the single start are
    // certain, however the body was cut up on its way.
    const auto records = canal("tete");
    EXPECT_EQ(records.back(), Json::parse(R"({"event":"Finished"})"));
    EXPECT_EQ(std::ranges::count(records, Json("Started"), [](const Json& r) { return r["event"]; }), 1);
}

// A program that cannot replace its own file (installed by the package
// manager, or a folder it cannot write) never downloads a release: the task
// does not even look for one, and the page learns why from update_obstacle.
TEST_F(CheminDeLaPage, AProgramThatCannotReplaceItselfNeverDownloads)
{
    const fs::path app = executable_.parent_path();
    // `immuable` starts out false and is set by the second case when it freezes the folder. The
    // destructor clears the attribute first, because permissions cannot be changed while it holds.
    struct Retablir {
        fs::path app;
        bool immuable = false;
        ~Retablir()
        {
            if (immuable) {
                rendre_immuable(app, false);
            }
            fs::permissions(app, fs::perms(0755));
        }
    } retablir{app};

    // The path alone decides here: no program has to exist at that place on the machine.
    const auto du_paquet = plateforme::systeme::creer_installateur_en_place("/usr/bin/quillmoor");
    const std::string paquet = "Quillmoor a été installé par le gestionnaire de "
                               "paquets : mettez-le à jour avec lui.";
    const std::string dossier = fmt::format("Quillmoor ne peut pas se mettre à jour : il ne peut pas "
                                            "écrire dans {} (",
                                            app.string());

    struct Cas {
        const char* nom;
        plateforme::Installateur* installateur;
        std::function<bool()> preparer;
        std::string raison; // the start of it
    };
    // The order matters: the first case runs while the folder can still be written, so its reason
    // can only come from the path under `/usr`. The second case then locks the folder for the rest
    // of the test.
    const std::vector<Cas> cas{
        {"installed under /usr by the package manager", du_paquet.get(), [] { return true; }, paquet},
        // Root ignores permission bits: an immutable folder holds for it too.
        {"a folder that cannot be written", en_place_.get(),
         [&] {
             fs::permissions(app, fs::perms(0555));
             retablir.immuable = ::geteuid() == 0 && rendre_immuable(app, true);
             // True only when the folder really refuses writes, through the attribute or through
             // the permission bits.
             return retablir.immuable || ::access(app.c_str(), W_OK) != 0;
         },
         dossier},
    };
    for (const auto& c : cas) {
        SCOPED_TRACE(c.nom);
        if (!c.preparer()) {
            ADD_FAILURE() << "no way to make a folder unwritable here";
            continue;
        }
        installateur_.remplacer_par(*c.installateur);
        {
            std::scoped_lock v(verrou_);
            // The page's own check at the end of the previous case fetched the document, so the
            // count has to start again from zero.
            documents_demandes_ = 0;
        }
        const auto obstacle = appeler("update_obstacle");
        ASSERT_TRUE(obstacle && obstacle->is_string());
        EXPECT_THAT(obstacle->get<std::string>(), StartsWith(c.raison));
        Journal journal;

        montrer_la_fenetre(true);
        executer(maj::Mode::au_lancement);
        montrer_la_fenetre(false);
        executer(maj::Mode::fenetre_fermee);

        // A single line for the two runs: the one at launch says why the search is off, the one
        // with the window closed says nothing.
        EXPECT_THAT(journal.lignes(),
                    ElementsAre("[maj] recherche du lancement coupee : " + obstacle->get<std::string>()));
        {
            std::scoped_lock v(verrou_);
            EXPECT_EQ(documents_demandes_, 0) << "the task does not even look";
        }
        // The page still learns of the release, to show it with the reason; a
        // download it asks for is refused before any request.
        const auto trouvee = appeler("updater:check");
        ASSERT_TRUE(trouvee && trouvee->is_object());
        // The refusal has to be the very text that `update_obstacle` gave, so the page shows one
        // reason in both places.
        EXPECT_EQ(appeler("updater:download_and_install", Json{{"rid", (*trouvee)["rid"]}, {"onEvent", "c"}}),
                  Resultat<Json>(Echec(obstacle->get<std::string>())));
        // Neither this counter nor the emissions are reset between the cases, so both checks hold
        // for everything the test has done so far.
        EXPECT_EQ(telechargements_.load(), 0);
        EXPECT_THAT(enregistrements(), IsEmpty());
        EXPECT_EQ(contenu_de_l_executable(), "version A");
    }
}

} // namespace
} // namespace quillmoor
