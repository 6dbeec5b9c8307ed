#include "coquille/configuration.hpp"

#include <gtest/gtest.h>

#include <string>

namespace quillmoor {
namespace {

using namespace quillmoor::coquille;

struct CasDOrigine {
    const char* texte;
    bool valide;
};

TEST(OrigineDeTest, TableDesFormes)
{
    const CasDOrigine cas[] = {
        {"https://127.0.0.1:8444", true},
        {"https://127.0.0.1:1", true},
        {"https://127.0.0.1:65535", true},
        {"https://localhost:9000", true},
        {"https://service.example", true},
        {"https://service.example:443", true},
        {"http://127.0.0.1:8444", true},
        {"http://localhost:8444", true},
        {"http://localhost", true},
        // Plain http only to this machine.
        {"http://service.example:8444", false},
        {"http://127.0.0.2:8444", false},
        {"http://127.0.0.1.evil.com:8444", false},
        // Nothing but host and port.
        {"https://127.0.0.1:8444/", false},
        {"https://127.0.0.1:8444/api", false},
        {"https://127.0.0.1:8444?x=1", false},
        {"https://127.0.0.1:8444#x", false},
        {"https://user@127.0.0.1:8444", false},
        {"https://user:pass@127.0.0.1", false},
        {"https://127.0.0.1:8444\\evil", false},
        {"https://127.0.0.1 :8444", false},
        {"https://127.0.0.1:8444\n", false},
        {"https://exa_mple.com", false},
        // Ports.
        {"https://127.0.0.1:", false},
        {"https://127.0.0.1:0", false},
        {"https://127.0.0.1:65536", false},
        {"https://127.0.0.1:99999", false},
        {"https://127.0.0.1:123456", false},
        {"https://127.0.0.1:8a", false},
        {"https://:8444", false},
        // Schemes.
        {"", false},
        {"https://", false},
        {"127.0.0.1:8444", false},
        {"ftp://127.0.0.1:8444", false},
        {"HTTPS://127.0.0.1:8444", false},
        {"javascript:alert(1)", false},
    };
    for (const auto& [texte, valide] : cas) {
        SCOPED_TRACE(texte);
        const auto lue = lire_l_origine_de_test(texte);
        EXPECT_EQ(lue.has_value(), valide) << (lue ? *lue : lue.error());
        if (lue) {
            EXPECT_EQ(*lue, texte);
        }
    }
}

TEST(OrigineDeTest, PriseQuandLAutomatisationEstPermise)
{
    EXPECT_EQ(origine_effective("https://brenvik.fr", "https://127.0.0.1:40123", true), "https://127.0.0.1:40123");
    EXPECT_EQ(origine_effective("https://brenvik.fr", "http://localhost:40123", true), "http://localhost:40123");
    EXPECT_EQ(origine_effective("https://brenvik.fr", nullptr, true), "https://brenvik.fr");
}

TEST(OrigineDeTest, RefuseeLOrigineIntegreeResteEtLeDiagnosticLeDit)
{
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(origine_effective("https://brenvik.fr", "https://127.0.0.1:40123/api", true), "https://brenvik.fr");
    const std::string erreurs = ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(erreurs.starts_with("[coquille] QUILLMOOR_ORIGINE_DE_TEST")) << erreurs;
    EXPECT_NE(erreurs.find("https://brenvik.fr"), std::string::npos) << erreurs;
    EXPECT_EQ(erreurs.find('\n'), erreurs.size() - 1) << erreurs;
}

// A production build never reads it: whatever the environment holds, the
// built-in origin stays, and nothing is said about it.
TEST(OrigineDeTest, IgnoreeSansAutomatisation)
{
    for (const char* surcharge :
         {"https://127.0.0.1:40123", "http://localhost:1", "https://evil.example", "n'importe"}) {
        SCOPED_TRACE(surcharge);
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(origine_effective("https://brenvik.fr", surcharge, false), "https://brenvik.fr");
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    }
}

} // namespace
} // namespace quillmoor
