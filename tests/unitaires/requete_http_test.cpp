// What the HTTP back ends share: what a request may carry, how a response head
// and a redirection's address are read.
#include "plateforme/requete_http.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace quillmoor::plateforme::http {
namespace {

using ::testing::ElementsAre;
using ::testing::Pair;

TEST(RequeteHttp, MethodsAndHeadersAreCheckedBeforeAnythingIsSent)
{
    // Lower case is accepted and raised to capitals. Nothing is trimmed, so "GET " with its
    // trailing space is refused, and the message quotes the method exactly as it was given.
    EXPECT_EQ(methode_normalisee("patch"), Resultat<std::string>("PATCH"));
    EXPECT_EQ(methode_normalisee("TRACE"), Resultat<std::string>(Echec("methode non prise en charge : TRACE")));
    EXPECT_EQ(methode_normalisee("GET "), Resultat<std::string>(Echec("methode non prise en charge : GET ")));

    struct Cas {
        Entetes entetes;
        Resultat<void> attendu;
    };
    // An empty value passes, but an empty name, or one holding a space or a colon, does not. CR,
    // LF and NUL are refused in values because a line break would start a header of its own. The
    // message names the header and leaves out its value, which may be a secret. The explicit
    // length 7 keeps the bytes after the NUL.
    const std::vector<Cas> cas{
        {{{"Authorization", "Bearer a.b"}, {"X-Vide", ""}, {"Accept", "*/*"}}, {}},
        {{{"X-Ok", "1"}, {"X Espace", "v"}}, Echec("entete invalide : X Espace")},
        {{{"", "v"}}, Echec("entete invalide : ")},
        {{{"X-A:", "v"}}, Echec("entete invalide : X-A:")},
        {{{"X-Jeton", "secret\r\nX-Injecte: 1"}}, Echec("entete invalide : X-Jeton")},
        {{{"X-Jeton", std::string("se\0cret", 7)}}, Echec("entete invalide : X-Jeton")},
    };
    for (const auto& c : cas) {
        EXPECT_EQ(verifier_les_entetes(c.entetes), c.attendu);
    }
}

TEST(RequeteHttp, ResponseHeadLinesKeepOnlyTheLastHead)
{
    ReponseHttp reponse;
    // A new status line discards what came before, so the 302 and its Location are gone at the
    // end. The folded line joins the previous value with a single space, and the line without a
    // colon is dropped.
    for (const std::string_view ligne :
         {"HTTP/1.1 302 Found\r\n", "Location: /ailleurs\r\n", "\r\n", "HTTP/1.1 200  Tres bien \r\n",
          "X-Plie: debut\r\n", " \t suite\r\n", "Content-Type:text/plain\r\n", "sans deux-points\r\n", "\r\n"}) {
        lire_une_ligne_d_entete(ligne, reponse);
    }
    EXPECT_EQ(reponse.raison, "Tres bien");
    EXPECT_THAT(reponse.entetes, ElementsAre(Pair("X-Plie", "debut suite"), Pair("Content-Type", "text/plain")));

    // The headers are cleared by the status line itself, before any new header arrives. A missing
    // reason stays empty here; the usual phrase comes from a separate lookup.
    lire_une_ligne_d_entete("HTTP/2 204\r\n", reponse);
    EXPECT_EQ(reponse.raison, "");
    EXPECT_TRUE(reponse.entetes.empty());
    EXPECT_EQ(phrase_standard(204), "No Content");
    EXPECT_EQ(phrase_standard(599), "");
}

TEST(RequeteHttp, RedirectionAddressesAreReadAgainstTheAnsweringOne)
{
    struct Cas {
        std::string base;
        std::string location;
        std::string attendue;
    };
    // "../c" against /a/b first drops "b", then "a", giving /c; going above the root stays at the
    // root. Dots in a query are left alone, and fragments and outer spaces disappear. Another
    // scheme comes back unchanged, not refused.
    const std::vector<Cas> cas{
        {"https://h:1/a/b?q=1", "https://autre/x", "https://autre/x"},
        {"https://h:1/a/b?q=1", "//autre:2/x", "https://autre:2/x"},
        {"https://h:1/a/b?q=1", "/x?y=2", "https://h:1/x?y=2"},
        {"https://h:1/a/b?q=1", "c", "https://h:1/a/c"},
        {"https://h:1/a/b?q=1", "../c", "https://h:1/c"},
        {"https://h:1/a/b/c", "./../../d/./e/..?x=/../y", "https://h:1/d/?x=/../y"},
        {"https://h:1/a/b", "/x/../../y", "https://h:1/y"},
        {"https://h:1/a/b?q=1", "?r=3", "https://h:1/a/b?r=3"},
        {"https://h:1", "c", "https://h:1/c"},
        {"https://h:1/a#f", " c#fragment ", "https://h:1/c"},
        {"https://h/a", "file:///etc/passwd", "file:///etc/passwd"},
        {"https://h/a", "mailto:x@y", "mailto:x@y"},
    };
    for (const auto& c : cas) {
        SCOPED_TRACE(c.base + " + " + c.location);
        EXPECT_EQ(adresse_de_la_redirection(c.base, c.location), c.attendue);
    }

    // Without the second argument a scheme needs "://", so that "h:8443/x" reads as a host and
    // port.
    EXPECT_EQ(schema_de("HTTPS://h/"), "https");
    EXPECT_EQ(schema_de("h:8443/x"), "");
    EXPECT_EQ(schema_de("mailto:x"), "");
    EXPECT_EQ(schema_de("mailto:x", true), "mailto");
    EXPECT_TRUE(adresse_en_clair("HTTP://h/"));
    EXPECT_FALSE(adresse_en_clair("h/"));

    // Scheme, host and port must all match, ignoring case; the host is compared whole, not by its
    // beginning.
    EXPECT_TRUE(meme_origine("https://H:1/a?b", "https://h:1"));
    EXPECT_FALSE(meme_origine("https://h:1/a", "https://h:2/a"));
    EXPECT_FALSE(meme_origine("https://h/a", "http://h/a"));
    EXPECT_FALSE(meme_origine("https://h/a", "https://h.evil/a"));
}

} // namespace
} // namespace quillmoor::plateforme::http
