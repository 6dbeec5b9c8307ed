// The WinHTTP back end against real local servers (tests/windows/serveur_https.py),
// through wine's WinHTTP and its TLS under CI: the HTTP contract, and what only
// this back end does.
#include "contrats/http.hpp"
#include "memoire/echange_http.hpp"
#include "plateforme/windows/http_winhttp.hpp"
#include "windows/serveurs_https.hpp"

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <future>
#include <optional>
#include <stdexcept>
#include <thread>

namespace quillmoor::plateforme {
namespace {

using ::testing::AnyOf;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::StartsWith;

// A safety net only: a broken stop or cancellation fails instead of hanging.
constexpr std::chrono::seconds filet_de_securite{30};

using memoire::Echange;
using memoire::envoyer;
using memoire::octets_de_toutes_sortes;
using memoire::valeurs;

// The server's large body: byte i is bits 24 to 31 of i * 2654435761.
const std::string& gros_corps()
{
    // Built on the first call, then shared by the tests that download it. The 17 bytes beyond 4
    // MiB keep the size, 4194321, from being a multiple of a usual buffer size, so the last read
    // is a partial one.
    static const std::string corps = [] {
        std::string octets(4 * 1024 * 1024 + 17, '\0');
        for (std::uint64_t i = 0; i < octets.size(); ++i) {
            // For i = 1 the product is 0x9E3779B1, giving 0x9E; for i = 2 it is 0x13C6EF362, and
            // the mask cuts 0x13C to 0x3C. The product needs 64 bits, which i has. Since the bytes
            // vary with their position, a lost or swapped piece shows up. Keep the formula in step
            // with the server's.
            octets[i] = static_cast<char>((i * 2654435761ULL >> 24U) & 0xFFU);
        }
        return octets;
    }();
    return corps;
}

// Started once for the program: the contract's cases and these share them.
// Under wine, a start after another one had ended left TLS refused (WinHTTP's
// error 12157) with the second test CA trusted.
const tests::ServeursHttps& serveurs_partages()
{
    static const tests::ServeursHttps serveurs;
    return serveurs;
}

class HttpWinhttp : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(serveurs().pret()) << serveurs().pret().error();
        ASSERT_TRUE(client_);
    }

    static const tests::ServeursHttps& serveurs() { return serveurs_partages(); }

    static RequeteHttp requete(std::string_view chemin, std::string methode = "GET")
    {
        RequeteHttp envoi;
        envoi.methode = std::move(methode);
        envoi.url = serveurs().url(chemin);
        envoi.delai_total = filet_de_securite;
        return envoi;
    }

    std::unique_ptr<ClientHttp> client_ = systeme::creer_client_http("9.8.7-essai");
};

class BancWinhttp final : public contrats::BancHttp {
public:
    std::string panne() const override { return serveurs().pret() ? "" : serveurs().pret().error(); }
    ClientHttp& client() override { return *client_; }
    std::string url(std::string_view chemin) const override { return serveurs().url(chemin); }
    const std::string& gros_corps() const override { return quillmoor::plateforme::gros_corps(); }
    std::string systeme() const override { return "Windows"; }

private:
    static const tests::ServeursHttps& serveurs() { return serveurs_partages(); }
    std::unique_ptr<ClientHttp> client_ = systeme::creer_client_http("9.8.7-essai");
};

using contrats::ContratHttp;
INSTANTIATE_TEST_SUITE_P(Winhttp, ContratHttp,
                         ::testing::Values(contrats::DosHttp{"winhttp",
                                                             [] { return std::make_unique<BancWinhttp>(); }}),
                         contrats::nom_du_dos_http);

// The server's own phrase is kept as written; only a missing one is filled in.
TEST_F(HttpWinhttp, ReasonPhraseIsTheServersOrTheStandardOne)
{
    struct Cas {
        std::string ligne; // after "HTTP/1.1 ", URL-encoded
        long statut;
        std::string raison;
    };
    // %20 is a space, so "503%20" yields a status line that ends right after the space, with no
    // phrase; the standard text then takes its place. For 599 the phrase stays empty.
    const std::vector<Cas> cas{
        {"503%20Tout%20est%20en%20panne", 503, "Tout est en panne"},
        {"200%20Tres%20bien", 200, "Tres bien"},
        {"503%20", 503, "Service Unavailable"},
        {"599%20", 599, ""}, // no standard phrase to give
    };
    for (const auto& c : cas) {
        SCOPED_TRACE(c.ligne);
        auto envoi = requete("/ligne?statut=" + c.ligne);
        // Starts with a text no server sends: for 599 the expected phrase is empty, and an empty
        // start would hide a callback that was not called.
        std::string raison_de_l_entete = "(pas appelee)";
        envoi.a_l_entete = [&](const ReponseHttp& tete) { raison_de_l_entete = tete.raison; };

        const Echange echange = envoyer(*client_, envoi);

        ASSERT_TRUE(echange.reponse) << echange.reponse.error();
        EXPECT_EQ(echange.reponse->statut, c.statut);
        EXPECT_EQ(echange.reponse->raison, c.raison);
        // The head callback must already see the completed phrase, not only the response returned
        // at the end.
        EXPECT_EQ(raison_de_l_entete, c.raison);
        EXPECT_EQ(echange.corps(), "ok");
    }
}

TEST_F(HttpWinhttp, TheFinalHeadIsHandedOverBeforeTheFirstPieceOfBody)
{
    struct Cas {
        std::string chemin;
        long statut;
        std::vector<std::string> etape; // X-Etape of the head handed over
        std::vector<std::string> longueur;
    };
    // The lengths are those of the bodies: "bonjour le monde" has 16 bytes, "arrivee" 7 and "corps
    // du 404" 12. /depart answers with a redirection first, so its X-Etape of "finale" shows which
    // of the two heads was handed over.
    const std::vector<Cas> cas{
        {"/bonjour", 200, {}, {"16"}},
        {"/depart", 200, {"finale"}, {"7"}},
        {"/statut/404", 404, {}, {"12"}},
        // No body: the head still arrives, and is an answer.
        {"/statut/204", 204, {}, {}},
    };
    for (const auto& c : cas) {
        SCOPED_TRACE(c.chemin);
        auto get = requete(c.chemin);
        // Counted, since a followed redirection brings two heads and only the last may reach the
        // callback.
        int appels = 0;
        ReponseHttp tete;
        get.a_l_entete = [&](const ReponseHttp& recue) {
            ++appels;
            tete = recue;
        };
        // Takes the value of appels when the first piece arrives: 1 if the head came before it, 0
        // if it came after. It stays at -1 when there is no body, as for the 204.
        int appels_au_premier_morceau = -1;

        // The nullptr stands where a cancellation flag would go; the last argument is called when
        // the first piece arrives.
        const Echange echange = envoyer(*client_, get, nullptr, [&] { appels_au_premier_morceau = appels; });

        ASSERT_TRUE(echange.reponse) << echange.reponse.error();
        EXPECT_EQ(appels, 1);
        EXPECT_TRUE(appels_au_premier_morceau == 1 || echange.morceaux.empty()) << "the head comes first";
        EXPECT_EQ(tete.statut, c.statut);
        EXPECT_EQ(valeurs(tete.entetes, "X-Etape"), c.etape);
        EXPECT_EQ(valeurs(tete.entetes, "Content-Length"), c.longueur);
    }
}

TEST_F(HttpWinhttp, RedirectionsKeepOnlyTheFinalResponse)
{
    // The echo route names the method it received in X-Methode and returns the body, which tells a
    // redirection that kept both from one that turned into a GET.
    const std::string echo = serveurs().url("/echo");
    // Another origin: the same routes under another port.
    const std::string ailleurs = fmt::format("https://localhost:{}/bonjour", serveurs().ports().https_bis);
    struct Cas {
        std::string nom;
        std::string methode;
        std::string chemin;
        bool suivre;
        long statut;
        std::string url_finale;
        std::vector<std::string> methode_recue;
        std::string corps;
        std::vector<std::string> autorisation_recue;
    };
    // In autorisation_recue, {} means that the final route does not report the header, while {""}
    // means that it reports having received none. The second is what a change of port must give:
    // the same host on another port is another origin. Ten redirections are followed here; the
    // next test shows that an eleventh is refused.
    const std::vector<Cas> cas{
        {"followed", "GET", "/depart", true, 200, serveurs().url("/arrivee"), {}, "arrivee", {}},
        {"not followed", "GET", "/depart", false, 302, serveurs().url("/depart"), {}, "corps de la redirection", {}},
        {"relative, with dots and a query",
         "GET",
         "/dossier/relative",
         true,
         200,
         serveurs().url("/echo?depuis=relative"),
         {"GET"},
         "",
         {}},
        {"ten in a row", "GET", "/chaine/10", true, 200, serveurs().url("/chaine/0"), {}, "fin de la chaine", {}},
        {"303 turns POST into GET", "POST", "/redirige/303?vers=" + echo, true, 200, echo, {"GET"}, "", {}},
        {"302 turns POST into GET", "POST", "/redirige/302?vers=" + echo, true, 200, echo, {"GET"}, "", {}},
        {"307 keeps POST and its body", "POST", "/redirige/307?vers=" + echo, true, 200, echo, {"POST"}, "charge", {}},
        {"308 keeps PUT and its body", "PUT", "/redirige/308?vers=" + echo, true, 200, echo, {"PUT"}, "charge", {}},
        {"same origin keeps the credentials",
         "GET",
         "/redirige/302?vers=" + serveurs().url("/bonjour"),
         true,
         200,
         serveurs().url("/bonjour"),
         {},
         "bonjour le monde",
         {"Bearer jeton"}},
        {"another origin gets no credentials",
         "GET",
         "/redirige/302?vers=" + ailleurs,
         true,
         200,
         ailleurs,
         {},
         "bonjour le monde",
         {""}},
    };
    for (const auto& c : cas) {
        SCOPED_TRACE(c.nom);
        auto envoi = requete(c.chemin, c.methode);
        envoi.suivre_les_redirections = c.suivre;
        // A body goes with each method but GET. After a 307 or 308 the echo must return "charge";
        // after a 302 or 303 it must return nothing, the body having been dropped with the POST.
        envoi.corps = c.methode == "GET" ? "" : "charge";
        envoi.entetes = {{"Authorization", "Bearer jeton"}};

        const Echange echange = envoyer(*client_, envoi);

        ASSERT_TRUE(echange.reponse) << echange.reponse.error();
        EXPECT_EQ(echange.reponse->statut, c.statut);
        EXPECT_EQ(echange.reponse->url_finale, c.url_finale);
        EXPECT_EQ(valeurs(echange.reponse->entetes, "X-Methode"), c.methode_recue);
        // A followed redirection must leave no trace of its own headers in the response; one that
        // is not followed keeps its Location, which the caller needs.
        EXPECT_EQ(valeurs(echange.reponse->entetes, "Location").size(), c.suivre ? 0U : 1U);
        EXPECT_EQ(valeurs(echange.reponse->entetes, "X-Autorisation-Recue"), c.autorisation_recue);
        EXPECT_EQ(echange.corps(), c.corps);
    }
}

TEST_F(HttpWinhttp, FailuresCarryAClearText)
{
    const auto& ports = serveurs().ports();
    // debut is the fixed text that names the kind of failure, precision the detail expected
    // somewhere after it.
    struct Cas {
        std::string nom;
        std::string methode;
        std::string url;
        Entetes entetes;
        std::string debut;
        std::string precision;
    };
    // Port 99999 is above the limit of 65535, so the address is refused as malformed. The .invalid
    // domain is reserved and does not resolve. /chaine/11 is one step beyond the ten allowed. Byte
    // 0xFF does not occur in UTF-8. The values of the bad headers contain "secret", which the loop
    // looks for in the error text; the name of the header may be shown, its value may not.
    const std::vector<Cas> cas{
        {"not TLS at all",
         "GET",
         fmt::format("https://localhost:{}/", ports.charabia),
         {},
         "negociation TLS impossible : ",
         "erreur"},
        {"redirection loop", "GET", serveurs().url("/boucle"), {}, "trop de redirections : ", "10"},
        {"eleven in a row", "GET", serveurs().url("/chaine/11"), {}, "trop de redirections : ", "10"},
        {"redirection to file:", "GET", serveurs().url("/vers-un-fichier"), {}, "protocole refuse : ", "\"file\""},
        {"redirection from https to http",
         "GET",
         serveurs().url("/vers-le-clair"),
         {},
         "protocole refuse : ",
         "\"http\""},
        {"file: address", "GET", "file:///etc/passwd", {}, "protocole refuse : ", "\"file\""},
        {"malformed address", "GET", "https://127.0.0.1:99999/", {}, "adresse invalide : ", "erreur"},
        {"unknown host", "GET", "https://hote-inconnu.invalid/", {}, "hote introuvable : ", "erreur"},
        {"nobody listening",
         "GET",
         fmt::format("https://127.0.0.1:{}/", ports.ferme),
         {},
         "connexion impossible : ",
         "erreur"},
        {"unknown method", "TRACE", serveurs().url("/echo"), {}, "methode non prise en charge : ", "TRACE"},
        {"line break in a header value",
         "GET",
         serveurs().url("/echo"),
         {{"X-Jeton", "secret\r\nX-Injecte: 1"}},
         "entete invalide : ",
         "X-Jeton"},
        {"malformed header name",
         "GET",
         serveurs().url("/echo"),
         {{"X Jeton", "secret"}},
         "entete invalide : ",
         "X Jeton"},
        {"header value that is not UTF-8",
         "GET",
         serveurs().url("/echo"),
         {{"X-Jeton", "secret\xff"}},
         "entete invalide : ",
         "X-Jeton"},
    };
    for (const auto& c : cas) {
        SCOPED_TRACE(c.nom);
        // Built by hand, as some addresses do not belong to the test servers and requete() would
        // put theirs in front.
        RequeteHttp envoi;
        envoi.methode = c.methode;
        envoi.url = c.url;
        envoi.entetes = c.entetes;
        envoi.delai_total = filet_de_securite;

        const Echange echange = envoyer(*client_, envoi);

        ASSERT_FALSE(echange.reponse);
        EXPECT_THAT(echange.reponse.error(), StartsWith(c.debut));
        EXPECT_THAT(echange.reponse.error(), HasSubstr(c.precision));
        // Header values may be tokens: never repeated in an error.
        EXPECT_THAT(echange.reponse.error(), Not(HasSubstr("secret")));
        // Nothing may have reached the receiver, not even the body of a redirection that was then
        // refused.
        EXPECT_THAT(echange.morceaux, IsEmpty());
    }
}

// Verification stays on: the same routes behind a certificate of another CA,
// or under a name the certificate does not bear, are refused before any byte
// of the request leaves. Windows reports these as a refused certificate
// (12175 and its reason); wine folds every verification failure into a failed
// channel (12157), which is all its WinHTTP tells.
TEST_F(HttpWinhttp, UntrustedCertificatesAreRefused)
{
    const auto& ports = serveurs().ports();
    struct Cas {
        std::string nom;
        std::string url;
        bool acceptee;
    };
    // The first case is the control: it shows that the client accepts a good certificate, so the
    // two refusals are due to the certificates and not to servers that cannot be reached.
    const std::vector<Cas> cas{
        {"the trusted test CA", serveurs().url("/bonjour"), true},
        {"another CA", fmt::format("https://localhost:{}/bonjour", ports.autre_ca), false},
        {"a name the certificate does not bear", fmt::format("https://127.0.0.2:{}/bonjour", ports.autre_nom), false},
    };
    for (const auto& c : cas) {
        SCOPED_TRACE(c.nom);
        RequeteHttp envoi;
        envoi.url = c.url;
        envoi.delai_total = filet_de_securite;

        const Echange echange = envoyer(*client_, envoi);

        // The accepted case is checked in full and leaves the loop body here; what follows expects
        // a failure.
        if (c.acceptee) {
            ASSERT_TRUE(echange.reponse) << echange.reponse.error();
            EXPECT_EQ(echange.corps(), "bonjour le monde");
            continue;
        }
        ASSERT_FALSE(echange.reponse);
        EXPECT_THAT(echange.reponse.error(),
                    AnyOf(StartsWith("certificat refuse : "), StartsWith("negociation TLS impossible : ")));
        EXPECT_THAT(echange.morceaux, IsEmpty());
    }
}

// Answers no server should give end in an error that says so, never in a hang,
// a crash or a short body taken for a whole one.
TEST_F(HttpWinhttp, HostileAnswersEndInAClearError)
{
    struct Cas {
        std::string chemin;
        std::string debut;
    };
    // Cutting the connection in the middle of a body has its own text, distinct from an answer
    // that never became a valid head. The pieces are not checked here: a cut body may have
    // delivered some before the error, so a receiver must wait for the result before it trusts
    // what it got.
    const std::vector<Cas> cas{
        // Closed before the announced length.
        {"/coupe", "connexion interrompue : "},
        {"/rien", "requete impossible : "},
        {"/charabia", "requete impossible : "},
        // 110 KiB of head: past the client's own bound, whatever WinHTTP reads.
        {"/entete-geant", "requete impossible : "},
    };
    for (const auto& c : cas) {
        SCOPED_TRACE(c.chemin);
        const Echange echange = envoyer(*client_, requete(c.chemin));

        // The message reads the response through ->, which is fine because it is evaluated only
        // when the assertion fails, that is, when there is a response.
        ASSERT_FALSE(echange.reponse) << "status " << echange.reponse->statut << ", " << echange.corps().size()
                                      << " bytes";
        EXPECT_THAT(echange.reponse.error(), StartsWith(c.debut));
    }

    // Headers without end: wine's WinHTTP reads them as long as they come, so
    // the overall limit is what ends the request.
    auto sans_fin = requete("/entetes-sans-fin");
    // Replaces the 30 seconds set by requete(), which would work too but make the test wait that
    // long.
    sans_fin.delai_total = std::chrono::seconds(1);
    const Echange echange = envoyer(*client_, sans_fin);
    ASSERT_FALSE(echange.reponse);
    EXPECT_THAT(echange.reponse.error(), StartsWith("delai total depasse : "));
}

TEST_F(HttpWinhttp, StallingPeersEndInATimeOut)
{
    using std::chrono::milliseconds;
    const std::string muet = fmt::format("https://localhost:{}/", serveurs().ports().muet);
    struct Cas {
        std::string nom;
        std::string url;
        milliseconds delai_de_connexion;
        milliseconds delai_total;
        std::string debut_attendu;
        size_t morceaux;
    };
    // The text names the phase that was under way, not the limit that ran out. In the second case
    // a connection limit of 0 means none, and the overall 300 ms expire during the handshake, yet
    // the error speaks of the connection. In the third the handshake succeeds well within its 10
    // s, and the same 300 ms then expire while the response is awaited.
    const std::vector<Cas> cas{
        {"TLS handshake never answered", muet, milliseconds(200), filet_de_securite,
         "delai de connexion depasse : ", 0},
        {"no connection limit, but an overall one", muet, milliseconds(0), milliseconds(300),
         "delai de connexion depasse : ", 0},
        {"response never sent", serveurs().url("/muet"), milliseconds(10'000), milliseconds(300),
         "delai total depasse : ", 0},
    };
    for (const auto& c : cas) {
        SCOPED_TRACE(c.nom);
        RequeteHttp envoi;
        envoi.url = c.url;
        envoi.delai_de_connexion = c.delai_de_connexion;
        envoi.delai_total = c.delai_total;

        const Echange echange = envoyer(*client_, envoi);

        ASSERT_FALSE(echange.reponse);
        EXPECT_THAT(echange.reponse.error(), StartsWith(c.debut_attendu));
        EXPECT_EQ(echange.morceaux.empty(), c.morceaux == 0) << echange.morceaux.size() << " pieces";
    }
}

TEST_F(HttpWinhttp, CancellationFromAnotherThreadEndsTheRequest)
{
    enum class Quand { d_avance, au_premier_morceau, pendant_l_attente };
    struct Cas {
        std::string nom;
        std::string chemin;
        Quand quand;
        size_t morceaux;
    };
    const std::vector<Cas> cas{
        {"set before sending", "/goutte", Quand::d_avance, 0},
        // The head never comes: whenever the flag is set, only it ends the request.
        {"set while the head is awaited", "/muet", Quand::pendant_l_attente, 0},
    };
    for (const auto& c : cas) {
        SCOPED_TRACE(c.nom);
        // True from the start for the case set in advance, so that it does not depend on how soon
        // the thread runs. Declared before the thread, it is destroyed after the join and is still
        // there when the thread writes to it.
        std::atomic<bool> annulation{c.quand == Quand::d_avance};
        // Declared before the promise so that, should the first piece never
        // come, the broken promise releases the thread before it is joined.
        std::jthread annuleur;
        std::promise<void> premier_morceau;
        // The flag is shared by reference; the moment and the future are moved or copied in, so
        // the thread does not depend on the loop's other locals.
        annuleur = std::jthread([&annulation, quand = c.quand, recu = premier_morceau.get_future()] {
            if (quand == Quand::au_premier_morceau) {
                // Cancels anyway past the safety net: the count below then fails.
                (void)recu.wait_for(filet_de_securite);
            } else if (quand == Quand::pendant_l_attente) {
                // Leaves the request time to get under way, so that the flag is usually raised
                // during the wait and not before it.
                std::this_thread::sleep_for(std::chrono::milliseconds(200));
            }
            annulation = true;
        });
        auto envoi = requete(c.chemin);
        // Zero means no overall limit. With one, a time-out could end the request and hide a
        // cancellation that does not work.
        envoi.delai_total = std::chrono::milliseconds(0); // only the cancellation ends it

        // A promise takes set_value() only once and throws the second time, so this hook has to
        // stay tied to the first piece alone.
        const Echange echange = envoyer(*client_, envoi, &annulation, [&] { premier_morceau.set_value(); });

        ASSERT_FALSE(echange.reponse);
        EXPECT_EQ(echange.reponse.error(), "requete annulee");
        EXPECT_EQ(echange.morceaux.empty(), c.morceaux == 0) << echange.morceaux.size() << " pieces";
    }
}

// Several requests at once from one client: each has its own handles.
TEST_F(HttpWinhttp, OneClientServesSeveralThreadsAtOnce)
{
    std::vector<std::future<Echange>> echanges;
    for (int i = 0; i < 4; ++i) {
        // launch::async gives each request its own thread; the default policy could defer them and
        // run them one after the other inside get(). client_ is shared through this, while each
        // request is built separately.
        echanges.push_back(std::async(std::launch::async, [this] { return envoyer(*client_, requete("/gros")); }));
    }
    // Should an ASSERT leave the loop early, the futures still held wait for their threads when
    // destroyed, so client_ is not destroyed under a running request.
    for (auto& echange : echanges) {
        const Echange fini = echange.get();
        ASSERT_TRUE(fini.reponse) << fini.reponse.error();
        // Each thread must get the complete body: bytes mixed between requests would break the
        // comparison even with the right size.
        EXPECT_TRUE(fini.corps() == gros_corps());
    }
}

} // namespace
} // namespace quillmoor::plateforme
