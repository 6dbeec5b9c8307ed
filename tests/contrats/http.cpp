// The cases of the HTTP client's contract.
#include "contrats/http.hpp"
#include "memoire/echange_http.hpp"

#include <fmt/format.h>
#include <gmock/gmock.h>

#include <chrono>
#include <stdexcept>
#include <vector>

namespace quillmoor::contrats {

using memoire::Echange;
using memoire::envoyer;
using memoire::valeurs;
using plateforme::Entetes;
using plateforme::ReponseHttp;
using ::testing::ElementsAre;

// A safety net only: a broken transfer fails instead of hanging.
constexpr std::chrono::seconds filet_de_securite{30};

// Builds the request the cases start from, aimed at the bench's own address for the path. GET is
// the default set in the header, and each case adds its headers and body to the returned copy
// before sending it.
plateforme::RequeteHttp ContratHttp::requete(std::string_view chemin, std::string methode) const
{
    plateforme::RequeteHttp envoi;
    envoi.methode = std::move(methode);
    envoi.url = banc_->url(chemin);
    envoi.delai_total = filet_de_securite;
    return envoi;
}

// The service sends back the Authorization header it received, so one exchange checks headers in
// both directions. ElementsAre with a single value also demands exactly one header of that name,
// so a duplicate fails the case.
TEST_P(ContratHttp, GetGivesStatusReasonHeadersAndBody)
{
    auto get = requete("/bonjour");
    get.entetes = {{"Authorization", "Bearer jeton-secret"}};

    const Echange echange = envoyer(client(), get);

    ASSERT_TRUE(echange.reponse) << echange.reponse.error();
    const ReponseHttp& reponse = *echange.reponse;
    EXPECT_EQ(reponse.statut, 200);
    EXPECT_EQ(reponse.raison, "OK");
    // Nothing redirects this path, so the final address has to be the requested one, character for
    // character.
    EXPECT_EQ(reponse.url_finale, get.url);
    EXPECT_THAT(valeurs(reponse.entetes, "X-Essai"), ElementsAre("valeur"));
    EXPECT_THAT(valeurs(reponse.entetes, "Content-Type"), ElementsAre("text/plain"));
    EXPECT_THAT(valeurs(reponse.entetes, "X-Autorisation-Recue"), ElementsAre("Bearer jeton-secret"));
    EXPECT_EQ(echange.corps(), "bonjour le monde");
}

// Some web application firewalls turn away requests that name no client.
TEST_P(ContratHttp, RequestsNameTheShellUnlessTheyCarryTheirOwnUserAgent)
{
    struct Cas {
        std::string methode;
        Entetes entetes;
        std::string agent_recu;
    };
    // The expected default agent depends on the bench: one whose systeme() gives "Memoire" must be
    // seen as "Quillmoor/9.8.7-essai (Memoire)".
    const std::string agent = fmt::format("Quillmoor/9.8.7-essai ({})", banc().systeme());
    // The last two rows set the agent themselves, once in lower case, since header names ignore
    // case. A client that added its default beside the caller's value would yield two values, or
    // the wrong one, and fail ElementsAre.
    const std::vector<Cas> cas{
        {"GET", {}, agent},
        {"POST", {{"Content-Type", "application/json"}}, agent},
        {"GET", {{"User-Agent", "page/2"}}, "page/2"},
        {"GET", {{"user-agent", "minuscules/1"}}, "minuscules/1"},
    };
    for (const auto& c : cas) {
        SCOPED_TRACE(c.methode + " expecting " + c.agent_recu);
        auto envoi = requete("/echo", c.methode);
        envoi.entetes = c.entetes;

        const Echange echange = envoyer(client(), envoi);

        ASSERT_TRUE(echange.reponse) << echange.reponse.error();
        EXPECT_THAT(valeurs(echange.reponse->entetes, "X-Agent-Recu"), ElementsAre(c.agent_recu));
    }
}

TEST_P(ContratHttp, EachMethodReachesTheServerWithItsBodyByteForByte)
{
    const std::string binaire = memoire::octets_de_toutes_sortes();
    struct Cas {
        std::string methode;
        std::string corps;
        Entetes entetes;
        std::string methode_recue;
        std::string type_recu;
        std::string corps_renvoye;
    };
    // "(aucun)" is what the service reports when no Content-Type arrived, so a client may not
    // invent one, even for a POST with a body. The "post" row expects "POST" at the server: the
    // method is put in upper case on the way. DELETE appears with and without a body, as both must
    // go through.
    const std::vector<Cas> cas{
        {"GET", "", {}, "GET", "(aucun)", ""},
        {"POST", binaire, {}, "POST", "(aucun)", binaire},
        {"post", "minuscules", {}, "POST", "(aucun)", "minuscules"},
        {"POST", "", {}, "POST", "(aucun)", ""},
        {"POST", R"({"a":1})", {{"Content-Type", "application/json"}}, "POST", "application/json", R"({"a":1})"},
        {"PUT", binaire, {}, "PUT", "(aucun)", binaire},
        {"PATCH", binaire, {}, "PATCH", "(aucun)", binaire},
        {"DELETE", "", {}, "DELETE", "(aucun)", ""},
        {"DELETE", "supprime", {}, "DELETE", "(aucun)", "supprime"},
        {"OPTIONS", "", {}, "OPTIONS", "(aucun)", ""},
        // The server answers HEAD like GET, without the body.
        {"HEAD", "", {}, "HEAD", "(aucun)", ""},
    };
    for (const auto& c : cas) {
        SCOPED_TRACE(c.methode + " with " + std::to_string(c.corps.size()) + " bytes");
        auto envoi = requete("/echo", c.methode);
        envoi.corps = c.corps;
        envoi.entetes = c.entetes;

        const Echange echange = envoyer(client(), envoi);

        // ASSERT_TRUE leaves the whole test, not just this turn of the loop, so the rows after a
        // failed transfer are not run; the trace names the row that stopped it.
        ASSERT_TRUE(echange.reponse) << echange.reponse.error();
        EXPECT_EQ(echange.reponse->statut, 200);
        EXPECT_THAT(valeurs(echange.reponse->entetes, "X-Methode"), ElementsAre(c.methode_recue));
        EXPECT_THAT(valeurs(echange.reponse->entetes, "X-Type-Recu"), ElementsAre(c.type_recu));
        // The bodies are compared inside EXPECT_TRUE so that a mismatch prints a size rather than
        // the binary content.
        EXPECT_TRUE(echange.corps() == c.corps_renvoye) << "received " << echange.corps().size() << " bytes";
    }
}

TEST_P(ContratHttp, ErrorStatusesAreResponsesNotFailures)
{
    struct Cas {
        std::string chemin;
        long statut;
        std::string raison;
        std::string corps;
    };
    // A 503 still has to come back as a response with its reason and body; the error side of the
    // result is left for transfers that did not complete. The 204 row and the unknown path both
    // expect an empty body.
    const std::vector<Cas> cas{
        {"/statut/204", 204, "No Content", ""},
        {"/statut/404", 404, "Not Found", "corps du 404"},
        {"/statut/503", 503, "Service Unavailable", "corps du 503"},
        {"/inconnu", 404, "Not Found", ""},
    };
    for (const auto& c : cas) {
        SCOPED_TRACE(c.chemin);
        const Echange echange = envoyer(client(), requete(c.chemin));

        ASSERT_TRUE(echange.reponse) << echange.reponse.error();
        EXPECT_EQ(echange.reponse->statut, c.statut);
        EXPECT_EQ(echange.reponse->raison, c.raison);
        EXPECT_EQ(echange.corps(), c.corps);
    }
}

TEST_P(ContratHttp, ReceiverEndsTheTransferByRefusingOrThrowing)
{
    // Counts the calls to show that a refusal is final: after the first false, no further piece
    // may be delivered, although the large body has more to give.
    size_t appels = 0;
    const auto refus = client().envoyer(requete("/gros"), [&](std::string_view) {
        ++appels;
        return false;
    });
    ASSERT_FALSE(refus);
    // The exact message is part of the contract, so each back end has to give this text whatever
    // its own library reports.
    EXPECT_EQ(refus.error(), "transfert interrompu");
    EXPECT_EQ(appels, 1U);

    // The receiver's own exception comes back to its owner, not the back end's error.
    EXPECT_THROW(
        (void)client().envoyer(requete("/gros"), [](std::string_view) -> bool { throw std::length_error("trop"); }),
        std::length_error);
}

TEST_P(ContratHttp, LargeBodyArrivesInSeveralPiecesIntact)
{
    // The same bytes are asked for twice, once sent whole and once in chunks, so both ways of
    // framing a body must give the same result.
    for (const std::string chemin : {"/gros", "/gros-par-morceaux"}) {
        SCOPED_TRACE(chemin);
        const Echange echange = envoyer(client(), requete(chemin));

        ASSERT_TRUE(echange.reponse) << echange.reponse.error();
        EXPECT_EQ(echange.reponse->statut, 200);
        // A client that gathered the whole body before calling the receiver once would fail here,
        // even with the right bytes.
        EXPECT_GT(echange.morceaux.size(), 1U);
        const std::string corps = echange.corps();
        // The size is checked first because it gives a readable failure; the content check below
        // only says true or false, which keeps megabytes out of the test log.
        EXPECT_EQ(corps.size(), banc().gros_corps().size());
        EXPECT_TRUE(corps == banc().gros_corps());
    }
}

} // namespace quillmoor::contrats
