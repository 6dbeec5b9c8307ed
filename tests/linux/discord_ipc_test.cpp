// Discord's IPC over Unix sockets, against a peer speaking the real framing:
// the transport's contract, and what only this back end does (where sockets
// are looked for, whose they are, what a peer may do).
#include "contrats/discord.hpp"
#include "linux/pair_discord.hpp"
#include "memoire/journal_d_erreurs.hpp"
#include "plateforme/linux/discord_ipc.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <map>
#include <optional>

namespace quillmoor::plateforme {
namespace {

using tests::ConduiteDuPair;
using tests::ConnexionVue;
using tests::DossierTemporaire;
using tests::ErreurDiscord;
using tests::Json;
using tests::PairDiscord;

constexpr std::string_view application = "1318400000000000000";

// A silent peer must fail the call, not hang it: a short wait keeps that test quick.
constexpr DureesDiscordIpc courtes{.reponse = std::chrono::milliseconds(100)};
// Long enough for any machine when the peer does answer.
constexpr DureesDiscordIpc genereuses{.reponse = std::chrono::seconds(20)};

// Each base is followed at once by its two sub-folders, before the next base. In the last case
// "/run/user/1000/" and "/tmp/" lose their slash, TMP and TEMP merge into one "/tmp" sibling,
// "/var/tmp", and the final "/tmp" fallback is dropped as a repeat of TMPDIR: three bases, nine
// folders.
TEST(DossiersDesSocketsDiscord, OrdreDeRechercheEtDoublons)
{
    using Env = std::map<std::string, std::string>;
    const auto chemins = [](std::initializer_list<const char*> bases) {
        std::vector<DossierDeSockets> c;
        for (const char* b : bases) {
            c.emplace_back(b);
            c.emplace_back(b, "app/com.discordapp.Discord");
            c.emplace_back(b, "snap.discord");
        }
        return c;
    };
    struct Cas {
        const char* nom;
        Env env;
        std::vector<DossierDeSockets> attendus;
    };
    const Cas cas[] = {
        {"rien: /tmp seul", {}, chemins({"/tmp"})},
        {"variables vides ignorees", {{"XDG_RUNTIME_DIR", ""}, {"TMPDIR", ""}}, chemins({"/tmp"})},
        {"XDG_RUNTIME_DIR d'abord", {{"XDG_RUNTIME_DIR", "/run/user/1000"}}, chemins({"/run/user/1000", "/tmp"})},
        {"les quatre dans l'ordre, barres finales et doublons retires",
         {{"XDG_RUNTIME_DIR", "/run/user/1000/"}, {"TMPDIR", "/tmp/"}, {"TMP", "/var/tmp"}, {"TEMP", "/var/tmp"}},
         chemins({"/run/user/1000", "/tmp", "/var/tmp"})},
    };
    for (const auto& c : cas) {
        SCOPED_TRACE(c.nom);
        // The lookup is passed in, so the test leaves the process environment alone. Like getenv,
        // it returns null for an unset name, which the cases keep distinct from an empty value.
        const auto lus = dossiers_des_sockets_discord([&](const char* nom) -> const char* {
            const auto it = c.env.find(nom);
            return it == c.env.end() ? nullptr : it->second.c_str();
        });
        EXPECT_EQ(lus, c.attendus);
        // Joining a base with an empty sub-folder through the path operator would give "/tmp/",
        // which does not compare equal to "/tmp".
        EXPECT_EQ(lus.front().chemin(), lus.front().base) << "la base elle-meme, sans barre finale";
    }
}

class DiscordIpcTest : public ::testing::Test {
protected:
    // The client is a temporary that dies when this returns, so the connection must work without
    // it. Tests that connect twice through one client build it themselves.
    Resultat<std::unique_ptr<ConnexionDiscord>> connecter(DureesDiscordIpc durees = genereuses)
    {
        return creer_client_discord({dossier.chemin()}, durees)->connecter(application);
    }

    DossierTemporaire dossier;
};

// Adapts the socket peer to the contract's interface, so the shared tests can run without knowing
// about sockets.
class PairUnix final : public contrats::PairDuContrat {
public:
    PairUnix(const std::filesystem::path& dossier, int rang) : pair_(dossier, rang) {}
    bool en_marche() const override { return pair_.en_marche(); }
    bool attendre_les_departs(std::size_t n) const override
    {
        return pair_.attendre([n](const std::vector<ConnexionVue>& v) {
            // The size check matters because all_of holds on an empty list: with n = 1 and no
            // connection yet, the wait would otherwise end at once.
            return v.size() >= n && std::ranges::all_of(v, [](const ConnexionVue& c) { return c.terminee; });
        });
    }
    // Merges all connections into one view, in the order the peer lists them. A connection that
    // ended before its handshake adds no handshake, and one CLOSE on one connection is enough to
    // set fermeture_recue.
    contrats::VueDuPair vue() const override
    {
        contrats::VueDuPair vue;
        for (const auto& c : pair_.connexions()) {
            if (c.poignee_de_main) {
                vue.poignees_de_main.push_back(*c.poignee_de_main);
            }
            vue.commandes.insert(vue.commandes.end(), c.commandes.begin(), c.commandes.end());
            vue.fermeture_recue = vue.fermeture_recue || c.fermeture_recue;
        }
        return vue;
    }
    void rompre() override { pair_.rompre(); }

private:
    PairDiscord pair_;
};

// Sockets in a folder of its own.
class BancUnix final : public contrats::BancDiscord {
public:
    std::unique_ptr<contrats::PairDuContrat> servir(int rang) override
    {
        // Peers and clients of a bench share its one folder, so a client can only find what
        // servir() put there.
        return std::make_unique<PairUnix>(dossier_.chemin(), rang);
    }
    std::unique_ptr<ClientDiscord> client(DureesDiscordIpc durees) override
    {
        return creer_client_discord({dossier_.chemin()}, durees);
    }
    std::string sorte() const override { return "socket"; }
    // The client runs inside the test program itself, hence its own process number.
    std::int64_t processus() const override { return ::getpid(); }

private:
    DossierTemporaire dossier_;
};

using contrats::ContratDiscord;
// As a function, the parameter yields a new bench with an empty folder on each call, so sockets of
// one test are not found by the next.
INSTANTIATE_TEST_SUITE_P(Unix, ContratDiscord,
                         ::testing::Values(contrats::DosDiscord{"unix", [] { return std::make_unique<BancUnix>(); }}),
                         contrats::nom_du_dos_discord);

TEST_F(DiscordIpcTest, PingsEvenementsEtReponsesPerimeesPendantLesAttentes)
{
    PairDiscord pair(dossier.chemin(), 0,
                     ConduiteDuPair{.ping_avant_ready = true, .ping_avant_reponse = true, .bruit_avant_reponse = true});
    auto connexion = connecter();
    ASSERT_TRUE(connexion) << connexion.error();
    EXPECT_TRUE((*connexion)->definir_l_activite(ActiviteDiscord{.details = "ok"}));
    const ConnexionVue vue = pair.connexions()[0];
    // One PING comes while connecting waits for READY and one while the single command waits for
    // its answer, which makes two. Both waits must answer it and go on reading.
    ASSERT_EQ(vue.pings_envoyes.size(), 2U);
    EXPECT_EQ(vue.pongs, vue.pings_envoyes); // each PONG carries its PING's payload
}

// The messages are compared whole, since they are what the caller receives. The short wait only
// decides the case where READY does not come.
TEST_F(DiscordIpcTest, ErreursDeConnexion)
{
    struct Cas {
        const char* nom;
        std::optional<ConduiteDuPair> pair; // none: no Discord at all
        std::string erreur;
    };
    const Cas cas[] = {
        {"Discord absent", std::nullopt, "Discord introuvable : aucun socket discord-ipc-0 a 9 ne repond"},
        {"identifiant refuse", ConduiteDuPair{.refus = ErreurDiscord{4000, "Invalid Client ID"}},
         "Discord a ferme la connexion : Invalid Client ID (4000)"},
        {"READY jamais recu", ConduiteDuPair{.ready = false}, "Discord ne repond pas (delai depasse)"},
        {"trame geante", ConduiteDuPair{.trame_geante = true}, "trame Discord trop grande : 1073741824 octets"},
    };
    for (const auto& c : cas) {
        SCOPED_TRACE(c.nom);
        // Declared inside the loop, the peer is gone before the next case puts its own at number 0
        // of the same folder. Left empty, it leaves the folder without a socket.
        std::optional<PairDiscord> pair;
        if (c.pair) {
            pair.emplace(dossier.chemin(), 0, *c.pair);
        }
        auto connexion = connecter(courtes);
        ASSERT_FALSE(connexion);
        EXPECT_EQ(connexion.error(), c.erreur);
    }
}

// One connection goes through every step, so the order counts: a refusal, then a silence, then a
// success that proves neither did harm, and last the break, after which nothing works again.
TEST_F(DiscordIpcTest, ErreursDesCommandes)
{
    PairDiscord pair(dossier.chemin());
    auto connexion = creer_client_discord({dossier.chemin()}, courtes)->connecter(application);
    ASSERT_TRUE(connexion) << connexion.error();
    auto& c = **connexion;
    const ActiviteDiscord activite{.details = "Bots"};

    pair.regler(ConduiteDuPair{.erreur = ErreurDiscord{4000, "child \"activity\" fails"}});
    EXPECT_EQ(c.definir_l_activite(activite),
              Resultat<void>(Echec("Discord a refuse : child \"activity\" fails (4000)")));
    EXPECT_EQ(c.effacer_l_activite(), Resultat<void>(Echec("Discord a refuse : child \"activity\" fails (4000)")));

    // The peer stays connected but does not answer, so this call lasts the full 100 ms of
    // `courtes`.
    pair.regler(ConduiteDuPair{.repondre = false});
    EXPECT_EQ(c.definir_l_activite(activite), Resultat<void>(Echec("Discord ne repond pas (delai depasse)")));

    // Refusals and silences leave the connection usable; late answers are skipped by nonce.
    pair.regler(ConduiteDuPair{});
    EXPECT_TRUE(c.definir_l_activite(activite));

    pair.rompre(); // Discord quits
    // "Broken pipe" is the system's text for EPIPE, met when writing to a socket whose other end
    // is closed. The write must also hold back SIGPIPE, whose default action would end the test
    // program.
    const Resultat<void> rompue = Echec("connexion a Discord rompue : Broken pipe");
    EXPECT_EQ(c.definir_l_activite(activite), rompue);
    EXPECT_EQ(c.effacer_l_activite(), rompue); // the broken stream stays broken
    EXPECT_EQ(c.fermer(), rompue);
}

// The 100 ms must bound the whole call. If each frame received started the wait afresh, a steady
// flow of events would keep the caller for as long as it lasted.
TEST_F(DiscordIpcTest, UnPairBavardNeRetientPasLAppelant)
{
    PairDiscord pair(dossier.chemin(), 0, ConduiteDuPair{.bavard = true});
    auto connexion = creer_client_discord({dossier.chemin()}, courtes)->connecter(application);
    ASSERT_TRUE(connexion) << connexion.error();
    // Events keep coming, none of them the answer: the wait ends all the same.
    EXPECT_EQ((*connexion)->definir_l_activite(ActiviteDiscord{.details = "Bots"}),
              Resultat<void>(Echec("Discord ne repond pas (delai depasse)")));
    connexion->reset(); // lets the peer's flood end
}

// A socket file nobody listens on, as a Discord that crashed leaves behind.
void socket_perime(const std::filesystem::path& chemin)
{
    // bind() creates the file and close() does not remove it. Without listen(), connecting to it
    // is refused. The ASSERT macros require this function to return void.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un adresse{};
    adresse.sun_family = AF_UNIX;
    // The structure starts zeroed and the last byte is never written, so the path stays
    // null-terminated.
    std::strncpy(adresse.sun_path, chemin.c_str(), sizeof(adresse.sun_path) - 1);
    ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&adresse), sizeof(adresse)), 0);
    ::close(fd);
}

// Number 0 refuses the connection and number 1 is a plain file; neither may stop the search, which
// reaches number 3 of the second folder.
TEST_F(DiscordIpcTest, LePremierSocketQuiAccepteDonneLaReponse)
{
    DossierTemporaire autre;
    socket_perime(dossier.chemin() / "discord-ipc-0");
    std::ofstream(dossier.chemin() / "discord-ipc-1") << "pas un socket";
    PairDiscord plus_loin(autre.chemin(), 3);
    auto client = creer_client_discord({dossier.chemin(), autre.chemin()}, genereuses);
    auto connexion = client->connecter(application);
    ASSERT_TRUE(connexion) << connexion.error();
    EXPECT_EQ(plus_loin.connexions().size(), 1U);

    // A Discord that refuses is final: the search does not go on to the next one.
    PairDiscord refusant(dossier.chemin(), 2, ConduiteDuPair{.refus = ErreurDiscord{4000, "Invalid Client ID"}});
    // Number 2 of the first folder is now met before the second folder. The count of `plus_loin`
    // staying at 1 below shows that the refusal ended the search.
    auto refusee = client->connecter(application);
    ASSERT_FALSE(refusee);
    EXPECT_EQ(refusee.error(), "Discord a ferme la connexion : Invalid Client ID (4000)");
    EXPECT_EQ(plus_loin.connexions().size(), 1U);
}

// Serves as user and as group. The expected log messages below spell the number out, so they must
// change with it.
constexpr uid_t nobody = 65534;

// `discord-ipc-N` served by a child process running as nobody, as any local
// user can leave under /tmp. It answers every connection with READY at once,
// so a client that trusts it believes it reached Discord.
class PairEtranger {
public:
    // The path, the address and the READY frame are all built before fork(), because the child may
    // not allocate memory. Every early return leaves erreur_ at its starting text, so a peer that
    // did not start is reported to the test.
    PairEtranger(const std::filesystem::path& dossier, int numero)
    {
        sockaddr_un adresse{};
        adresse.sun_family = AF_UNIX;
        const std::string chemin = (dossier / ("discord-ipc-" + std::to_string(numero))).string();
        // A path exactly as long as sun_path would leave no room for its final null, hence ">=".
        if (chemin.size() >= sizeof(adresse.sun_path)) {
            return;
        }
        std::memcpy(adresse.sun_path, chemin.c_str(), chemin.size() + 1);
        const std::string charge = Json{{"cmd", "DISPATCH"}, {"evt", "READY"}, {"data", {{"v", 1}}}}.dump();
        // The header is eight bytes: the opcode, then the payload's length, both on four bytes
        // with the lowest first. A payload of 300 bytes, 0x12C, would give 2C 01 00 00.
        std::string ready(8, '\0');
        ready[0] = 1; // FRAME
        for (std::size_t i = 0; i < 4; ++i) {
            ready[4 + i] = static_cast<char>((charge.size() >> (8U * i)) & 0xFFU);
        }
        ready += charge;

        // Carries one byte from child to parent: 'p' once it listens, 'u' if it could not change
        // user, 's' if the socket failed. The other pipe, fin_, carries no data: closing its write
        // end is the signal to stop.
        int pret[2];
        if (::pipe2(pret, O_CLOEXEC) != 0) {
            return;
        }
        // fork() runs only once both pipes exist. On failure pid_ is negative, and the destructor
        // closes whatever fin_ holds without waiting for a child.
        if (::pipe2(fin_, O_CLOEXEC) != 0 || (pid_ = ::fork()) < 0) {
            ::close(pret[0]);
            ::close(pret[1]);
            return;
        }
        // The child must drop its copy of fin_[1]: while it held one, the pipe would stay open and
        // the parent's close would go unseen.
        if (pid_ == 0) {
            // Only async-signal-safe calls from here: the parent may have other threads.
            ::close(pret[0]);
            ::close(fin_[1]);
            // _exit() leaves without running the exit handlers and flushing the buffers copied
            // from the test program.
            const auto echec = [&](char etape) {
                (void)::write(pret[1], &etape, 1);
                ::_exit(1);
            };
            // The order is imposed: once setuid() has given up root, the process may no longer
            // change its groups.
            if (::setgroups(0, nullptr) != 0 || ::setgid(nobody) != 0 || ::setuid(nobody) != 0) {
                echec('u');
            }
            // The socket is created after the change of user, so that both the file and the
            // listening process belong to nobody. For bind() to succeed, that user must be able to
            // write in the folder, which the test arranges beforehand.
            const int ecoute = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            if (ecoute < 0 || ::bind(ecoute, reinterpret_cast<const sockaddr*>(&adresse), sizeof(adresse)) != 0 ||
                ::listen(ecoute, 8) != 0) {
                echec('s');
            }
            (void)::write(pret[1], "p", 1);
            for (;;) {
                pollfd attentes[2] = {{.fd = fin_[0], .events = POLLIN, .revents = 0},
                                      {.fd = ecoute, .events = POLLIN, .revents = 0}};
                // After an error such as an interrupted call, revents holds nothing usable, so the
                // loop polls again before reading it.
                if (::poll(attentes, 2, -1) < 0) {
                    continue;
                }
                // Closing the write end is reported as POLLHUP, not POLLIN, so any event on this
                // pipe counts as the end.
                if (attentes[0].revents != 0) {
                    ::_exit(0); // the test is over
                }
                if (const int client = ::accept(ecoute, nullptr, nullptr); client >= 0) {
                    (void)::send(client, ready.data(), ready.size(), MSG_NOSIGNAL);
                }
            }
        }
        ::close(pret[1]);
        // The parent has closed its own write end, so the read below cannot hang on a dead child:
        // it returns 0, and the constructor keeps an error. Otherwise it blocks until the child
        // reports, so no client can connect before the socket listens.
        char etat = 0;
        const ssize_t lu = ::read(pret[0], &etat, 1);
        ::close(pret[0]);
        if (lu == 1 && etat == 'p') {
            erreur_.clear();
        } else {
            erreur_ =
                etat == 'u' ? "passage a l'utilisateur nobody impossible" : "nobody ne peut pas ecouter sur " + chemin;
        }
    }
    // A copy would close the same descriptors and wait for the same child twice.
    PairEtranger(const PairEtranger&) = delete;
    PairEtranger& operator=(const PairEtranger&) = delete;
    // The write end must be closed before waitpid(), since the child exits only on that signal.
    // The test on pid_ matters too: waitpid() with -1 would wait for any child of the test
    // program.
    ~PairEtranger()
    {
        if (fin_[1] >= 0) {
            ::close(fin_[1]);
        }
        if (fin_[0] >= 0) {
            ::close(fin_[0]);
        }
        if (pid_ > 0) {
            ::waitpid(pid_, nullptr, 0);
        }
    }

    [[nodiscard]] const std::string& erreur() const { return erreur_; }

private:
    int fin_[2] = {-1, -1}; // closed by the parent: the child exits
    pid_t pid_ = -1;
    // Starts as a failure and is cleared only by the child's 'p'.
    std::string erreur_ = "pair etranger pas demarre";
};

TEST_F(DiscordIpcTest, UnSocketDUnAutreUtilisateurEstIgnore)
{
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root to start the foreign peer as nobody";
    }
    // Writable by everyone, sticky, as /tmp is.
    std::filesystem::permissions(dossier.chemin(), std::filesystem::perms::all | std::filesystem::perms::sticky_bit);
    // The foreign socket takes number 0 and the real peer number 1, so the search meets the
    // foreign one first.
    PairEtranger etranger(dossier.chemin(), 0);
    ASSERT_EQ(etranger.erreur(), "");
    PairDiscord pair(dossier.chemin(), 1);
    ASSERT_TRUE(pair.en_marche());

    memoire::JournalDErreurs journal("[presence] ");
    auto client = creer_client_discord({dossier.chemin()}, genereuses);
    auto connexion = client->connecter(application);
    ASSERT_TRUE(connexion) << connexion.error();
    // The foreign peer also sends READY, so a successful connection proves nothing by itself. It
    // is this count that shows which peer was reached.
    EXPECT_EQ(pair.connexions().size(), 1U);
    // Each pass of the presence looks again: the socket is not said again.
    connexion->reset();
    // The same client is used for both passes, and the journal spans them: two connections, yet a
    // single line is expected.
    ASSERT_TRUE(client->connecter(application));
    EXPECT_EQ(pair.connexions().size(), 2U);
    EXPECT_EQ(journal.lignes(), std::vector<std::string>{"[presence] " + (dossier.chemin() / "discord-ipc-0").string() +
                                                         " ignore : il appartient a l'utilisateur 65534"});
}

// What another user can leave under /tmp to steer the client to a socket of
// this user's own that is not Discord: a link in place of the socket, a
// sub-folder that is a link, a sub-folder of theirs holding this user's
// socket. None is followed, each is said once, and Discord further on is found.
TEST_F(DiscordIpcTest, LesLiensEtLesSousDossiersDAutruiNeMenentNullePart)
{
    DossierTemporaire ailleurs;
    DossierTemporaire plus_loin;
    const auto& base = dossier.chemin();
    // This decoy is a working peer owned by the current user, so checking the owner of the socket
    // alone would not rule it out. It is reachable through the link at number 0, and as number 5
    // through the linked "snap.discord".
    PairDiscord leurre(ailleurs.chemin(), 5);
    ASSERT_TRUE(leurre.en_marche());
    std::filesystem::create_symlink(leurre.chemin(), base / "discord-ipc-0");
    std::filesystem::create_directory_symlink(ailleurs.chemin(), base / "snap.discord");
    // The lines are listed in the order the client goes through the folders: the base, then "app",
    // then "snap.discord". The additions below must keep that order.
    std::vector<std::string> attendues{
        "[presence] " + (base / "discord-ipc-0").string() + " ignore : lien symbolique",
    };
    std::optional<PairDiscord> leurre_d_autrui;
    // Giving a folder to another user takes root. Without it the test still covers the two links.
    if (::geteuid() == 0) {
        std::filesystem::create_directories(base / "app" / "com.discordapp.Discord");
        leurre_d_autrui.emplace(base / "app" / "com.discordapp.Discord", 0);
        ASSERT_TRUE(leurre_d_autrui->en_marche());
        // Only "app" changes hands; the folder inside it and the socket keep their owner. The
        // client must therefore check the intermediate folder, not just the last one.
        ASSERT_EQ(::chown((base / "app").c_str(), nobody, nobody), 0);
        attendues.push_back("[presence] " + (base / "app").string() + " ignore : il appartient a l'utilisateur 65534");
    }
    attendues.push_back("[presence] " + (base / "snap.discord").string() + " ignore : lien symbolique");
    PairDiscord discord(plus_loin.chemin(), 0);
    ASSERT_TRUE(discord.en_marche());

    memoire::JournalDErreurs journal("[presence] ");
    auto client = creer_client_discord(
        {{base}, {base, "app/com.discordapp.Discord"}, {base, "snap.discord"}, {plus_loin.chemin()}}, genereuses);
    // The second pass searches the same folders with the same client: Discord gains one connection
    // per pass, while each ignored path must keep its single line.
    for (int passe = 1; passe <= 2; ++passe) {
        SCOPED_TRACE(passe);
        auto connexion = client->connecter(application);
        ASSERT_TRUE(connexion) << connexion.error();
        EXPECT_EQ(discord.connexions().size(), static_cast<std::size_t>(passe));
    }
    // No connection at all is accepted here, not even one opened and then dropped.
    EXPECT_TRUE(leurre.connexions().empty());
    if (leurre_d_autrui) {
        EXPECT_TRUE(leurre_d_autrui->connexions().empty());
    }
    EXPECT_EQ(journal.lignes(), attendues);
}

} // namespace
} // namespace quillmoor::plateforme
