// The link opener hands the shell web addresses only: a path, a program or
// another scheme would be run or opened by whatever handles it.
#include "plateforme/windows/ouvreur_shell.hpp"

#include <gtest/gtest.h>

#include <string>

namespace quillmoor {
namespace {

TEST(OuvreurShell, CeQuiNEstPasUneAdresseWebEstRefuseSansRienLancer)
{
    const auto ouvreur = plateforme::systeme::creer_ouvreur_shell();
    const char* refusees[] = {
        "C:\\Windows\\System32\\calc.exe",
        "calc.exe",
        "\\\\serveur\\partage\\programme.exe",
        "file:///C:/Windows/System32/calc.exe",
        "javascript:alert(1)",
        "ms-settings:privacy",
        "brenvik://connexion?code=1",
        "https://",
        "https:// calc.exe",
        "https://example.com/\"calc.exe",
        "https://example.com/\r\ncalc.exe",
        "",
    };
    for (const char* url : refusees) {
        SCOPED_TRACE(url);
        const auto r = ouvreur->ouvrir(url);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error(), std::string("ouverture impossible : adresse refusee : ") + url);
    }
}

} // namespace
} // namespace quillmoor
