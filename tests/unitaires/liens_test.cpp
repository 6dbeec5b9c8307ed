#include "coquille/configuration.hpp"
#include "coquille/entrees.hpp"
#include "coquille/liens.hpp"

#include <gtest/gtest.h>

namespace quillmoor {
namespace {

using namespace quillmoor::coquille;

Configuration production()
{
    Configuration c;
    c.origine = "https://brenvik.fr";
    c.domaine = "brenvik.fr";
    c.hotes_externes = {"discord.com", "checkout.stripe.com", "billing.stripe.com"};
    return c;
}

struct CasDeLien {
    const char* url;
    bool autorise;
};

TEST(LienAutorise, TableDesAdresses)
{
    const CasDeLien cas[] = {
        {"https://brenvik.fr", true},
        {"https://brenvik.fr/", true},
        {"https://brenvik.fr/tableau?bot=12#logs", true},
        {"https://www.brenvik.fr/aide", true},
        {"https://docs.brenvik.fr/guide", true},
        {"https://a-1.brenvik.fr", true},
        {"https://discord.com/invite/quillmoor", true},
        {"https://checkout.stripe.com/c/pay/cs_test", true},
        {"https://billing.stripe.com/p/session/x", true},
        {"https://brenvik.fr/caf%C3%A9/é", true},
        // other schemes and spellings
        {"http://brenvik.fr/", false},
        {"HTTPS://brenvik.fr/", false},
        {"javascript:alert(1)", false},
        {"file:///etc/passwd", false},
        {"brenvik://auth/callback", false},
        {"https:/brenvik.fr", false},
        // ports and user parts
        {"https://brenvik.fr:443/", false},
        {"https://brenvik.fr:8443", false},
        {"https://user@brenvik.fr/", false},
        {"https://user:mdp@brenvik.fr/", false},
        {"https://brenvik.fr@evil.com/", false},
        // look-alike hosts
        {"https://brenvik.fr.evil.com/", false},
        {"https://evilbrenvik.fr/", false},
        {"https://evil.com/brenvik.fr", false},
        {"https://a.b.brenvik.fr/", false},
        {"https://Docs.brenvik.fr/", false},
        {"https://doc_s.brenvik.fr/", false},
        {"https://.brenvik.fr/", false},
        {"https://BRENVIK.FR/", false},
        {"https://discord.com.evil.com/", false},
        {"https://stripe.com/", false},
        {"https://js.stripe.com/v3", false},
        {"https://discordapp.com/", false},
        // what may follow the host
        {"https://brenvik.fr?x=1", false},
        {"https://brenvik.fr#x", false},
        {"https://brenvik.fr\\evil.com", false},
        // white space anywhere
        {" https://brenvik.fr/", false},
        {"https://brenvik.fr/ ", false},
        {"https://brenvik.fr/a b", false},
        {"https://brenvik.fr/a\tb", false},
        {"https://brenvik.fr/a\nb", false},
        {"https://brenvik.fr/a\xc2\xa0"
         "b",
         false}, // no-break space
        {"https://brenvik.fr/a\xe2\x80\xa8"
         "b",
         false},                             // line separator
        {"https://brenvik.fr/a\xff", false}, // not UTF-8
        {"", false},
        {"https://", false},
    };
    const Configuration c = production();
    for (const auto& [url, attendu] : cas) {
        SCOPED_TRACE(url);
        EXPECT_EQ(lien_autorise(c, url), attendu);
    }
}

TEST(LienAutorise, UnServiceLocalAvecSonPort)
{
    Configuration c = production();
    c.origine = "https://127.0.0.1:8443";
    c.domaine = "127.0.0.1";
    const CasDeLien cas[] = {
        {"https://127.0.0.1:8443/connexion?code_challenge=x", true},
        {"https://127.0.0.1:8443", true},
        {"https://127.0.0.1:84430/", false},
        {"https://127.0.0.1:8444/", false},
        {"https://127.0.0.1:8443@evil.com/", false},
        {"https://127.0.0.1:8443/a b", false},
        {"https://discord.com/invite/x", true},
    };
    for (const auto& [url, attendu] : cas) {
        SCOPED_TRACE(url);
        EXPECT_EQ(lien_autorise(c, url), attendu);
    }
}

// A test build's override may be plain http to this machine: its pages are
// links too, and nothing else over http becomes one.
TEST(LienAutorise, UneOrigineDeTestEnHttpLocal)
{
    Configuration c = production();
    c.origine = "http://127.0.0.1:8443";
    c.domaine = "127.0.0.1";
    const CasDeLien cas[] = {
        {"http://127.0.0.1:8443/connexion?code_challenge=x", true},
        {"http://127.0.0.1:8443", true},
        {"http://127.0.0.1:84430/", false},
        {"http://127.0.0.1:8443@evil.com/", false},
        {"http://discord.com/invite/x", false},
        {"https://discord.com/invite/x", true},
        {"/connexion", false},
    };
    for (const auto& [url, attendu] : cas) {
        SCOPED_TRACE(url);
        EXPECT_EQ(lien_autorise(c, url), attendu);
    }
}

TEST(LienAutorise, UneTresLongueAdresseNeFaitPasDeborderLaPile)
{
    const std::string url = "https://brenvik.fr/" + std::string(4'000'000, 'a');
    EXPECT_TRUE(lien_autorise(production(), url));
}

TEST(PerimetreHttp, SeulementLOrigineSuivieDUneBarre)
{
    const CasDeLien cas[] = {
        {"https://brenvik.fr/api/me", true},
        {"https://brenvik.fr/", true},
        {"https://brenvik.fr", false},
        {"https://brenvik.fr.evil.com/api", false},
        {"https://brenvik.fr@evil.com/", false},
        {"https://brenvik.fr:444/api", false},
        {"http://brenvik.fr/api", false},
        {"https://evil.com/https://brenvik.fr/", false},
        {"https://brenvik.fr/a b", false},
        {"https://brenvik.fr/a\r\nHost: evil.com", false},
        {"https://brenvik.fr/\\\\evil.com", false},
    };
    const Configuration c = production();
    for (const auto& [url, attendu] : cas) {
        SCOPED_TRACE(url);
        EXPECT_EQ(requete_dans_le_perimetre(c, url), attendu);
    }
}

TEST(Configuration, LOrigineDeLaConstructionDonneLeDomaine)
{
    auto c = construire_la_configuration(lire_les_entrees());
    ASSERT_TRUE(c.has_value()) << c.error();
    EXPECT_TRUE(c->origine.starts_with("https://"));
    EXPECT_FALSE(c->domaine.empty());
    EXPECT_EQ(c->identifiant, "fr.brenvik.dashboard");
    EXPECT_EQ(c->fenetre_principale.label, "main");
    EXPECT_EQ(c->fenetre_principale.largeur_max, 860);
    EXPECT_FALSE(c->fenetre_principale.visible);
}

} // namespace
} // namespace quillmoor
