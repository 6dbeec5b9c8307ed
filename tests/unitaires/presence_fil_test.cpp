/*
 * Checks the thread that keeps the page's status shown in Discord, from the window rule that gates
 * it down to its shutdown, on an in-memory platform. A command stores the status in shared state
 * through the bridge on the event-loop thread; the presence thread reads it and drives a Discord
 * client that records events the tests wait on. Connections are numbered from 1 and each takes its
 * start second from a counter, so a reconnection shows in both. Tests either let time run freely,
 * so that an unchanged status is resent, or hold it still, so that nothing is resent.
 */
#include "coquille/pont.hpp"
#include "memoire/boucle_sur_un_fil.hpp"
#include "memoire/discord_memoire.hpp"
#include "memoire/horloge_libre.hpp"
#include "memoire/lignes_memoire.hpp"
#include "memoire/parties_du_pont.hpp"
#include "memoire/plateforme_memoire.hpp"
#include "memoire/reseau_memoire.hpp"
#include "plateforme/boucle.hpp"
#include "presence/fil_de_presence.hpp"
#include "presence/rpc_state.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

namespace quillmoor {
namespace {

using namespace quillmoor::presence;
using namespace quillmoor::coquille;

using memoire::EvenementDiscord;
using plateforme::ActiviteDiscord;
using Type = EvenementDiscord::Type;

// Start second expected on connection 1. The fixture's clock goes up by one at each reading, so
// connection 2 gets 1'700'000'001.
constexpr std::int64_t debut_de_l_horloge = 1'700'000'000;

// Being visible is not required: visible = false with minimisee = true still counts as open, while
// the same window without minimisee does not, nor does a shell that has no "main" entry.
TEST(FenetreOuverte, VisibleOuMinimisee)
{
    struct Cas {
        const char* nom;
        std::optional<plateforme::EtatFenetre> principale;
        bool ouverte;
    };
    const Cas cas[] = {
        {"visible", plateforme::EtatFenetre{.visible = true}, true},
        {"minimisee", plateforme::EtatFenetre{.visible = false, .minimisee = true}, true},
        {"cachee dans la barre", plateforme::EtatFenetre{.visible = false, .minimisee = false}, false},
        {"absente", std::nullopt, false},
    };
    for (const auto& c : cas) {
        SCOPED_TRACE(c.nom);
        memoire::CoquilleMemoire coquille;
        // Clears the entry first so that the "absente" case really runs without a window, whatever
        // state the shell begins with.
        coquille.etats.erase("main");
        if (c.principale) {
            coquille.etats["main"] = *c.principale;
        }
        EXPECT_EQ(fenetre_ouverte(coquille), c.ouverte);
    }
}

// Members are public because free functions such as cacher and couper act on the fixture from
// outside. The bridge and the presence thread meet in `etats`, where a command leaves the status
// for the thread to pick up. The thread does not start by itself: a test calls a demarrer
// overload, after setting any failure that the first pass must meet.
class FilDePresenceTest : public ::testing::Test {
public:
    FilDePresenceTest()
    {
        configuration.origine = "https://brenvik.fr";
        configuration.discord_app_id = "1318400000000000000";
        // Registered here because both the page's command and the start of the thread, through
        // obtenir<Statut>(), rely on this state.
        etats.enregistrer<Statut>();
        coquille.etats["main"].visible = true;
    }

    // The real passes on the test's clock, which runs freely: an unchanged
    // status goes out again at once. Durations given: the clock stands still,
    // and a wait ends only by what the test does.
    void demarrer()
    {
        horloge_libre.emplace(coquille.temps, std::chrono::seconds(1));
        demarrer(DureesDeLaPresence{});
    }
    void demarrer(DureesDeLaPresence durees)
    {
        // emplace destroys a FilDePresence already held before it builds the next one, so two
        // never run side by side. The journal callback keeps `this` and writes to lignes, which
        // must therefore outlive the thread.
        presence.emplace(etats.obtenir<Statut>(), coquille, coquille, discord, temps,
                         ReglagesDeLaPresence{
                             .application = configuration.discord_app_id,
                             .origine = configuration.origine,
                             .durees = durees,
                             .journal = [this](std::string_view t) { lignes.ecrire(t); },
                         });
    }

    // The page's command, on the event-loop thread like every synchronous command.
    void statut_discord(Json args)
    {
        // The reply has to come before traiter returns: otherwise recu is still empty when it is
        // handed back, and the comparison below fails. Capturing args by reference works because
        // the call waits for the lambda's result.
        const auto r = sur_la_boucle_et_attendre(coquille, [this, &args] {
            std::optional<Resultat<Json>> recu;
            pont.traiter(pont::Appel{"main", "statut_discord", args},
                         pont::Reponse([&](Resultat<Json> x) { recu = x; }));
            return recu;
        });
        // A failed ASSERT leaves this helper only; the calling test records the failure and goes
        // on.
        ASSERT_EQ(r, Resultat<Json>(Json(nullptr)));
    }

    // Sends three buttons on purpose: the activity expected on the Discord side holds the first
    // two, in order, without "Trop".
    void actif(bool oui, Json details = "Tableau de bord")
    {
        statut_discord({{"actif", oui},
                        {"details", std::move(details)},
                        {"etat", "Bot Alpha"},
                        {"boutons", Json::array({Json::array({"Telecharger", "https://brenvik.fr/telecharger"}),
                                                 Json::array({"Discord", "https://discord.com/invite/quillmoor"}),
                                                 Json::array({"Trop", "https://brenvik.fr/trop"})})}});
    }

    void fenetre(const std::function<void(std::map<std::string, plateforme::EtatFenetre>&)>& changement)
    {
        sur_la_boucle_et_attendre(coquille, [&] { changement(coquille.etats); });
    }

    // Waits for `n` more activities on connection `connexion` than there are now.
    bool encore_des_activites(int connexion, std::size_t n = 2)
    {
        const auto compte = [connexion](const std::vector<EvenementDiscord>& e) {
            return std::ranges::count_if(e, [connexion](const EvenementDiscord& x) {
                return x.type == Type::activite && x.connexion == connexion;
            });
        };
        // The count starts from now, so activities already sent do not satisfy the wait: with 4
        // present and n = 3, it ends at 7. Something must therefore still be sent, which the
        // freely running clock ensures even when the status does not change.
        const auto deja = compte(discord.evenements());
        return discord.attendre([&](const auto& e) { return compte(e) >= deja + static_cast<std::ptrdiff_t>(n); });
    }

    static bool a_un(const std::vector<EvenementDiscord>& e, Type type, int connexion)
    {
        return std::ranges::any_of(
            e, [&](const EvenementDiscord& x) { return x.type == type && x.connexion == connexion; });
    }

    // Searches backwards because resends leave several activities on one connection. No match
    // gives nullopt, so the tests that dereference the result first wait for an activity on that
    // connection.
    static std::optional<ActiviteDiscord> derniere_activite(const std::vector<EvenementDiscord>& e, int connexion)
    {
        for (auto it = e.rbegin(); it != e.rend(); ++it) {
            if (it->type == Type::activite && it->connexion == connexion) {
                return it->activite;
            }
        }
        return std::nullopt;
    }

    Configuration configuration;
    Etats etats;
    memoire::CoquilleMemoire coquille;
    memoire::OuvreurMemoire ouvreur;
    memoire::ReseauMemoire http{memoire::ReponseJouee{}};
    memoire::ClientDiscordMemoire discord;
    Runtime runtime{1, 1};
    memoire::PartiesDuPont parties{coquille, http, runtime};
    // Built from the members above, so it has to stay below them. The bridge gets parties.discord,
    // not the `discord` member watched by the tests, whose events thus come from the presence
    // code.
    Contexte contexte{configuration,
                      etats,
                      coquille,
                      ouvreur,
                      http,
                      runtime,
                      parties.fenetrage,
                      parties.discord,
                      parties.bureau,
                      parties.mises_a_jour};
    Pont pont{contexte};
    memoire::LignesMemoire lignes;
    // Atomic because the presence code advances it through temps on its own thread, while the test
    // body may set it.
    std::atomic<std::int64_t> secondes{debut_de_l_horloge};
    // Each connection sees a later second than the one before.
    memoire::TempsADates temps{
        coquille.temps, [this] { return std::chrono::system_clock::time_point(std::chrono::seconds(secondes++)); }};
    memoire::BoucleSurUnFil boucle{coquille};
    std::optional<memoire::HorlogeLibre> horloge_libre;
    std::optional<FilDePresence> presence; // last: stopped first
};

// Since time stands still, nothing is resent, and the waits can ask for exactly one activity and
// then exactly two.
TEST_F(FilDePresenceTest, UnChangementEstAppliqueSansAttendreLaFinDeLAttente)
{
    // A wait that never ends by itself: only the page's change can wake the thread.
    demarrer({.attente_d_un_changement = std::chrono::hours(1), .pause = std::chrono::milliseconds(0)});
    actif(true);
    ASSERT_TRUE(discord.attendre([](const auto& e) { return compter(e, Type::activite) == 1; }));
    auto e = discord.evenements();
    EXPECT_EQ(e[0].type, Type::connexion);
    EXPECT_EQ(e[0].application, "1318400000000000000");
    // The image address is the configured origin followed by "/logo.png", and debut is the first
    // value the counter gives.
    const ActiviteDiscord attendue{
        .details = "Tableau de bord",
        .state = "Bot Alpha",
        .assets = plateforme::ImagesDiscord{.large_image = "https://brenvik.fr/logo.png", .large_text = "Quillmoor"},
        .debut = debut_de_l_horloge,
        .boutons = {{"Telecharger", "https://brenvik.fr/telecharger"},
                    {"Discord", "https://discord.com/invite/quillmoor"}},
    };
    EXPECT_EQ(derniere_activite(e, 1), attendue);

    // Another text: same connection, same start time.
    actif(true, "Bot Alpha > Modules");
    ASSERT_TRUE(discord.attendre([](const auto& ev) { return compter(ev, Type::activite) == 2; }));
    auto changee = attendue;
    changee.details = "Bot Alpha > Modules";
    EXPECT_EQ(derniere_activite(discord.evenements(), 1), changee);
    EXPECT_EQ(compter(discord.evenements(), Type::connexion), 1U);
    EXPECT_EQ(lignes.lues(), std::vector<std::string>{"connecte a Discord"});
}

// A way to withdraw the status, with the step that undoes it. Plain function pointers that take
// the fixture let the table be built before any fixture exists.
struct Retrait {
    const char* nom;
    void (*retirer)(FilDePresenceTest&);
    void (*retablir)(FilDePresenceTest&);
};

class RetraitTest : public FilDePresenceTest, public ::testing::WithParamInterface<Retrait> {};

// However the status is withdrawn, the outcome must be the same: connection 1 is closed by
// request, then connection 2 opens once the cause is gone.
TEST_P(RetraitTest, FermeLaConnexionPuisReconnecteAvecUnNouveauDebut)
{
    demarrer();
    actif(true);
    ASSERT_TRUE(encore_des_activites(1, 1));
    GetParam().retirer(*this);
    ASSERT_TRUE(discord.attendre([](const auto& e) { return a_un(e, Type::fermeture, 1); }));
    GetParam().retablir(*this);
    ASSERT_TRUE(encore_des_activites(2, 1));

    const auto e = discord.evenements();
    EXPECT_FALSE(a_un(e, Type::abandon, 1));     // withdrawn by the close request, not dropped
    EXPECT_EQ(compter(e, Type::effacement), 0U); // no clear request either
    EXPECT_EQ(derniere_activite(e, 1)->debut, debut_de_l_horloge);
    EXPECT_EQ(derniere_activite(e, 2)->debut, debut_de_l_horloge + 1); // the elapsed time starts again
    EXPECT_EQ(lignes.lues(), (std::vector<std::string>{"connecte a Discord", "statut retire", "connecte a Discord"}));
}

void cacher(FilDePresenceTest& essai)
{
    essai.fenetre([](auto& f) { f["main"].visible = false; });
}
// Also undoes detruire: operator[] creates the missing "main" entry before visible is set.
void montrer(FilDePresenceTest& essai)
{
    essai.fenetre([](auto& f) { f["main"].visible = true; });
}
void detruire(FilDePresenceTest& essai)
{
    essai.fenetre([](auto& f) { f.erase("main"); });
}
void couper(FilDePresenceTest& essai)
{
    essai.actif(false);
}
void rallumer(FilDePresenceTest& essai)
{
    essai.actif(true);
}
// The name becomes part of the test's name, so GoogleTest needs it unique within the table and
// made of letters, digits or underscores.
std::string nom_du_retrait(const ::testing::TestParamInfo<Retrait>& parametre)
{
    return parametre.param.nom;
}

INSTANTIATE_TEST_SUITE_P(Presence, RetraitTest,
                         ::testing::Values(Retrait{"CacheeDansLaBarre", cacher, montrer},
                                           Retrait{"FenetreAbsente", detruire, montrer},
                                           Retrait{"StatutCoupeParLaPage", couper, rallumer}),
                         nom_du_retrait);

// The second wait asks for three sends, not one, because a pass already under way may have read
// the window before it was minimised.
TEST_F(FilDePresenceTest, MinimiserGardeLeStatut)
{
    demarrer();
    actif(true);
    ASSERT_TRUE(encore_des_activites(1, 1));
    fenetre([](auto& f) {
        f["main"].visible = false;
        f["main"].minimisee = true;
    });
    // Several passes after the change, all on the first connection.
    ASSERT_TRUE(encore_des_activites(1, 3));
    const auto e = discord.evenements();
    EXPECT_EQ(compter(e, Type::connexion), 1U);
    EXPECT_EQ(compter(e, Type::fermeture), 0U);
    EXPECT_EQ(lignes.lues(), std::vector<std::string>{"connecte a Discord"});
}

// Three refusals show that the thread keeps trying, and the empty journal that it does so
// silently. A refusal takes no connection number, so the first success is still connection 1.
TEST_F(FilDePresenceTest, SansDiscordRienNEstEcritPuisLeStatutApparait)
{
    discord.regler([](auto& p) { p.connexion = "Discord introuvable"; });
    demarrer();
    actif(true);
    ASSERT_TRUE(discord.attendre([](const auto& e) { return compter(e, Type::refus) >= 3; }));
    EXPECT_TRUE(lignes.lues().empty());

    discord.regler([](auto& p) { p.connexion.reset(); }); // Discord starts
    ASSERT_TRUE(encore_des_activites(1, 1));
    EXPECT_EQ(lignes.lues(), std::vector<std::string>{"connecte a Discord"});
}

TEST_F(FilDePresenceTest, UnEnvoiRateEcritUneLigneEtReconnecteAvecUnNouveauDebut)
{
    demarrer();
    actif(true);
    ASSERT_TRUE(encore_des_activites(1, 1));
    // The list holds a single message, so one send fails and those on connection 2 go through.
    discord.regler([](auto& p) { p.envois_rates = {"connexion a Discord rompue : Broken pipe"}; });
    ASSERT_TRUE(encore_des_activites(2, 1));

    const auto e = discord.evenements();
    // Dropped without the close request, which a broken pipe cannot carry.
    EXPECT_TRUE(a_un(e, Type::abandon, 1));
    EXPECT_FALSE(a_un(e, Type::fermeture, 1));
    EXPECT_EQ(derniere_activite(e, 1)->debut, debut_de_l_horloge);
    EXPECT_EQ(derniere_activite(e, 2)->debut, debut_de_l_horloge + 1);
    EXPECT_EQ(lignes.lues(), (std::vector<std::string>{"connecte a Discord", "connexion a Discord rompue : Broken pipe",
                                                       "connecte a Discord"}));
}

// Discord restarted: the pass that finds the old connection dead connects to
// the new client at once, so the presence is back within one period.
TEST_F(FilDePresenceTest, UneConnexionMorteEstRemplaceeDansLaMemePasse)
{
    // Runs the passes directly on the test's thread, so the two calls are exactly two passes. With
    // the real thread, a reconnection made one pass later would look the same in the event list.
    StatutDeLaPage statut;
    statut.actif = true;
    statut.details = "Tableau de bord";
    const ReglagesDeLaPresence reglages{
        .application = configuration.discord_app_id,
        .origine = configuration.origine,
        .journal = [this](std::string_view t) { lignes.ecrire(t); },
    };
    Presence etat;
    appliquer_le_statut(etat, true, statut, discord, reglages, temps);
    discord.regler([](auto& p) { p.envois_rates = {"connexion a Discord rompue : Broken pipe"}; });

    appliquer_le_statut(etat, true, statut, discord, reglages, temps);

    const auto e = discord.evenements();
    EXPECT_TRUE(a_un(e, Type::abandon, 1));
    ASSERT_TRUE(derniere_activite(e, 2).has_value()) << "sent on the new connection in the same pass";
    EXPECT_NE(etat.connexion, nullptr);
    EXPECT_EQ(lignes.lues(), (std::vector<std::string>{"connecte a Discord", "connexion a Discord rompue : Broken pipe",
                                                       "connecte a Discord"}));
}

// The connection opens but is abandoned before an activity goes out or "connecte a Discord" is
// written. Each attempt reads the next second, so the two awaited here use -5 and -4, both before
// the epoch.
TEST_F(FilDePresenceTest, HorlogeAvantLEpoqueAbandonneLaConnexion)
{
    secondes = -5;
    demarrer();
    actif(true);
    ASSERT_TRUE(discord.attendre([](const auto& e) { return compter(e, Type::abandon) >= 2; }));
    const auto e = discord.evenements();
    EXPECT_EQ(compter(e, Type::activite), 0U);
    EXPECT_EQ(compter(e, Type::fermeture), 0U);
    EXPECT_TRUE(lignes.lues().empty());
}

// A refused connection stays silent, but an exception is logged with its own text. How many passes
// fail before the setting is cleared depends on timing, so only the first and last lines are
// compared.
TEST_F(FilDePresenceTest, UnePanneDuTransportNArretePasLeFil)
{
    discord.regler([](auto& p) { p.exception_a_la_connexion = true; });
    demarrer();
    actif(true);
    ASSERT_TRUE(lignes.attendre([](const auto& l) { return !l.empty(); }));
    discord.regler([](auto& p) { p.exception_a_la_connexion = false; });
    ASSERT_TRUE(encore_des_activites(1, 1));
    const auto l = lignes.lues();
    EXPECT_EQ(l.front(), "panne du transport");
    EXPECT_EQ(l.back(), "connecte a Discord");
}

// Ends the test program when `travail` does not return within a minute: a
// thread that never wakes up would otherwise hang the whole run.
void sans_blocage(const char* quoi, const std::function<void()>& travail)
{
    std::mutex verrou;
    std::condition_variable fini;
    bool termine = false;
    // The watch needs its own thread: travail runs on the caller's and may never return, so no
    // assertion placed after it could report the hang.
    std::thread garde([&] {
        std::unique_lock v(verrou);
        // The predicate reads termine under the lock, so work that finishes before this wait
        // begins still ends it at once, and a spurious wake-up does not.
        if (!fini.wait_for(v, std::chrono::minutes(1), [&] { return termine; })) {
            std::fprintf(stderr, "bloque : %s\n", quoi);
            std::abort();
        }
    });
    travail();
    {
        std::scoped_lock v(verrou);
        termine = true;
    }
    fini.notify_all();
    garde.join();
}

// The thread ends whatever it waits on when the shell quits: the page's change,
// the pause after a pass, or nothing yet. Many times over, since a wake-up lost
// to the thread library shows only now and then.
TEST_F(FilDePresenceTest, LArretNeResteJamaisBloque)
{
    using std::chrono::hours;
    using std::chrono::milliseconds;
    struct Cas {
        const char* nom;
        DureesDeLaPresence durees;
        bool apres_un_passage; // stopped once a pass has sent the status
    };
    // The hour-long duration decides where the thread is when it is stopped: with no pause it sits
    // waiting for a change, and with the two values swapped it sits in the pause.
    const Cas cas[] = {
        {"dans l'attente d'un changement", {.attente_d_un_changement = hours(1), .pause = milliseconds(0)}, true},
        {"dans la pause", {.attente_d_un_changement = milliseconds(0), .pause = hours(1)}, true},
        {"des le depart", {.attente_d_un_changement = hours(1), .pause = hours(1)}, false},
    };
    // Sent once, before any thread exists. The status stays in `etats`, so the threads started
    // below, 300 for each case, find it without another command.
    actif(true);
    for (const auto& c : cas) {
        SCOPED_TRACE(c.nom);
        for (int i = 0; i < 300; ++i) {
            // Taken before the start because events pile up over the rounds. Counted afterwards,
            // it could already include this round's only send, and the wait would then expect one
            // that never comes.
            const auto envoyees = compter(discord.evenements(), Type::activite);
            demarrer(c.durees);
            if (c.apres_un_passage) {
                ASSERT_TRUE(discord.attendre([&](const auto& e) { return compter(e, Type::activite) > envoyees; }));
            }
            sans_blocage(c.nom, [this] { presence.reset(); });
        }
    }
}

} // namespace
} // namespace quillmoor
