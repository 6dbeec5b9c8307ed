// The release document as the Windows program reads it: its entry is the NSIS
// installer, under the platform key alone or followed by its kind.
#include "maj/document.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace quillmoor::maj {
namespace {

std::string document(const std::string& entrees)
{
    return fmt::format(R"({{"version":"0.1.175","platforms":{{{}}}}})", entrees);
}

TEST(DocumentDeVersionWindows, LInstallateurSousLaCleOuSousLaCleEtSonGenre)
{
    const std::string exacte = R"("windows-x86_64":{"url":"https://cdn/q.exe","signature":"c2ln"})";
    const std::string nsis = R"("windows-x86_64-nsis":{"url":"https://cdn/q-nsis.exe","signature":"c2ln"})";
    const std::string msi = R"("windows-x86_64-msi":{"url":"https://cdn/q.msi","signature":"c2ln"})";
    const std::string linux_ = R"("linux-x86_64":{"url":"https://cdn/q","signature":"c2ln"})";
    struct Cas {
        const char* nom;
        std::string plateforme;
        std::string texte;
        std::optional<std::string> url; // of the release offered
        std::string erreur;             // when one is expected
    };
    const std::vector<Cas> cas{
        {"la cle seule", "windows-x86_64", document(exacte + "," + linux_), "https://cdn/q.exe", ""},
        {"la cle et le genre nsis", "windows-x86_64", document(nsis + "," + linux_), "https://cdn/q-nsis.exe", ""},
        {"la cle seule avant son genre", "windows-x86_64", document(nsis + "," + exacte), "https://cdn/q.exe", ""},
        // An MSI is not what this program installs: its updater starts an NSIS installer.
        {"seulement un msi", "windows-x86_64", document(msi), std::nullopt,
         "aucune version pour windows-x86_64 dans le document"},
        {"le genre d'une autre machine", "windows-x86_64",
         document(R"("windows-aarch64-nsis":{"url":"u","signature":"s"})"), std::nullopt,
         "aucune version pour windows-x86_64 dans le document"},
        {"une entree nsis sans signature", "windows-x86_64",
         document(R"("windows-x86_64-nsis":{"url":"https://cdn/q.exe"})"), std::nullopt,
         "document de version illisible : signature absente pour windows-x86_64"},
        // Linux keeps the exact key only.
        {"linux et un genre", "linux-x86_64", document(R"("linux-x86_64-nsis":{"url":"u","signature":"s"})"),
         std::nullopt, "aucune version pour linux-x86_64 dans le document"},
    };
    for (const auto& c : cas) {
        SCOPED_TRACE(c.nom);
        const auto lu = lire_le_document_de_version(c.texte, c.plateforme, "0.1.174");
        if (!c.erreur.empty()) {
            ASSERT_FALSE(lu);
            EXPECT_EQ(lu.error(), c.erreur);
            continue;
        }
        ASSERT_TRUE(lu) << lu.error();
        ASSERT_TRUE(lu->has_value());
        EXPECT_EQ((*lu)->url, *c.url);
    }
}

} // namespace
} // namespace quillmoor::maj
