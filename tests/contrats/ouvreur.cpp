// The link opener hands the browser web addresses only, each as it was given:
// a path, a program or another scheme would be run or opened by whatever
// handles it.
#include "contrats/ouvreur.hpp"

#include <string>
#include <vector>

namespace quillmoor::contrats {
namespace {

TEST_P(ContratOuvreur, CeQuiNEstPasUneAdresseWebEstRefuseSansRienLancer)
{
    const char* refusees[] = {
        "C:\\Windows\\System32\\calc.exe",
        "calc.exe",
        "\\\\serveur\\partage\\programme.exe",
        "/usr/bin/xterm",
        "file:///C:/Windows/System32/calc.exe",
        "file:///etc/passwd",
        "javascript:alert(1)",
        "ms-settings:privacy",
        "brenvik://connexion?code=1",
        "ftp://example.com/",
        "https://",
        "http://",
        "https:// calc.exe",
        "https://example.com/\"calc.exe",
        "https://example.com/\r\ncalc.exe",
        "https://example.com/\tx",
        "https://example.com/\x7F",
        " https://example.com/",
        "",
    };
    for (const char* url : refusees) {
        SCOPED_TRACE(url);
        const auto r = ouvreur().ouvrir(url);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error(), std::string("ouverture impossible : adresse refusee : ") + url);
    }
    if (!banc().navigateur_de_remplacement()) {
        return;
    }
    // One address let through afterwards is the only one the browser got.
    const std::string temoin = "https://example.com/temoin";
    ASSERT_TRUE(ouvreur().ouvrir(temoin));
    EXPECT_EQ(banc().attendre_les_lancements(1), std::vector<std::string>{temoin});
}

TEST_P(ContratOuvreur, LesAdressesWebVontAuNavigateurTellesQuelles)
{
    const std::vector<std::string> adresses = {
        "https://example.com/",         "http://example.com:8080/chemin/",
        "HTTPS://Example.com/Casse",    "https://example.com/recherche?q=un%20mot&page=2#resultats",
        "https://discord.com/invite/x",
    };
    if (!banc().navigateur_de_remplacement()) {
        GTEST_SKIP() << "ce dos n'a pas de navigateur de remplacement";
    }
    for (const auto& url : adresses) {
        SCOPED_TRACE(url);
        const auto r = ouvreur().ouvrir(url);
        ASSERT_TRUE(r) << r.error();
        // One at a time: the browser may take them in any order otherwise.
        EXPECT_EQ(banc().attendre_les_lancements(1), std::vector<std::string>{url});
    }
}

} // namespace
} // namespace quillmoor::contrats
