/*
 * Checks how a request path becomes a response: which stored file answers, with which MIME type,
 * body and Content-Security-Policy. An in-memory source and a fixed configuration feed the
 * functions under test. Paths are first resolved to keys, then whole responses are served, and
 * last the policy text is built alone from known nonces. Nonces change from one response to the
 * next, so the tests read them back from the body or compare two responses, except where the
 * policy builder is called directly.
 */
#include "coquille/pages.hpp"
#include "coquille/politique.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <regex>

namespace quillmoor {
namespace {

using namespace quillmoor::coquille;

using ::testing::HasSubstr;
using ::testing::Not;

// Content source held in memory, which each test fills directly. Lookups hand out pointers into
// the map, so the source must outlive the responses made from it; adding other files later does
// not move the strings already stored.
class SourceFixe final : public interface::SourceDeContenu {
public:
    // The transparent comparator std::less<> lets find take a string_view without building a
    // std::string.
    std::map<std::string, std::string, std::less<>> fichiers;
    std::vector<std::string> empreintes;

    const std::string* obtenir(std::string_view cle) const override
    {
        auto it = fichiers.find(cle);
        return it == fichiers.end() ? nullptr : &it->second;
    }
    std::vector<std::pair<std::string_view, std::string_view>> enumerer() const override { return {}; }
    std::vector<std::string> empreintes_pour_la_page(std::string_view cle) const override
    {
        // Only .html keys get the hashes, so a test can set empreintes and still check that
        // another file's policy lists none.
        return cle.ends_with(".html") ? empreintes : std::vector<std::string>{};
    }
};

// The two origins land in different directives: origine in connect-src and media-src,
// origine_des_paiements in frame-src.
Configuration configuration()
{
    Configuration c;
    c.origine = "https://brenvik.fr";
    c.origine_des_paiements = "https://hooks.stripe.com";
    return c;
}

TEST(Pages, LesAdressesDeviennentDesCles)
{
    SourceFixe s;
    s.fichiers["/index.html"] = "<p>";
    s.fichiers["/assets/app.js"] = "x";
    s.fichiers["/a b.css"] = "y";
    // The query and fragment are cut and percent escapes decoded before the lookup, which is
    // case-sensitive. What matches no file falls back to /index.html, so a route such as
    // /tableau/bots/12 still loads the page; so do a path with .. and the malformed escape %zz.
    const std::pair<const char*, const char*> cas[] = {
        {"/", "/index.html"},
        {"", "/index.html"},
        {"/index.html", "/index.html"},
        {"/assets/app.js", "/assets/app.js"},
        {"/assets/app.js?v=2#x", "/assets/app.js"},
        {"/a%20b.css", "/a b.css"},
        {"/assets/absent.js", "/index.html"},
        {"/tableau/bots/12", "/index.html"},
        {"/ASSETS/APP.JS", "/index.html"},
        {"/../index.html", "/index.html"},
        {"/%zz", "/index.html"},
    };
    for (const auto& [chemin, cle] : cas) {
        SCOPED_TRACE(chemin);
        EXPECT_EQ(cle_de_la_page(s, chemin), cle);
    }
}

TEST(Pages, ChaqueReponseHtmlPorteSesPropresNonces)
{
    SourceFixe s;
    s.fichiers["/index.html"] = std::string("<script nonce=\"") + std::string(interface::marque_nonce_script) +
                                "\" src=\"https://x\"></script><style nonce=\"" +
                                std::string(interface::marque_nonce_style) + "\"></style>";
    s.empreintes = {"'sha256-AAAA'", "'sha256-BBBB'"};
    const Configuration c = configuration();

    // The same page is served twice so that the two bodies can be compared: with identical input,
    // only the nonces can make them differ.
    auto a = servir_la_page(c, s, "/");
    auto b = servir_la_page(c, s, "/");
    ASSERT_TRUE(a && b && a->corps_reecrit && a->politique);
    EXPECT_EQ(a->type_mime, "text/html; charset=utf-8");
    EXPECT_EQ(a->corps_reecrit->find(interface::marque_nonce_script), std::string::npos);
    EXPECT_EQ(a->corps_reecrit->find(interface::marque_nonce_style), std::string::npos);
    EXPECT_NE(*a->corps_reecrit, *b->corps_reecrit);

    std::smatch m;
    // The match results hold iterators into the searched string, so it needs a name and must
    // outlive m. Each nonce is copied out of m before the next search overwrites it.
    const std::string corps = *a->corps_reecrit;
    ASSERT_TRUE(std::regex_search(corps, m, std::regex("<script nonce=\"([A-Za-z0-9_-]{22})\"")));
    const std::string nonce_script = m[1];
    ASSERT_TRUE(std::regex_search(corps, m, std::regex("<style nonce=\"([A-Za-z0-9_-]{22})\"")));
    const std::string nonce_style = m[1];
    EXPECT_NE(nonce_script, nonce_style);
    // The whole header, written out: the nonces are those of the body, the hashes the page's.
    EXPECT_EQ(*a->politique, "default-src 'self'; connect-src 'self' ipc: https://brenvik.fr; "
                             "img-src 'self' data: blob: https:; media-src 'self' https://brenvik.fr; "
                             "style-src 'self' 'unsafe-inline' 'nonce-" +
                                 nonce_style + "'; font-src 'self' data:; script-src 'self' 'nonce-" + nonce_script +
                                 "' 'sha256-AAAA' 'sha256-BBBB'; frame-src https://hooks.stripe.com; "
                                 "base-uri 'none'; form-action 'self'");
}

TEST(Pages, LesAutresFichiersPassentTelsQuels)
{
    SourceFixe s;
    s.fichiers["/index.html"] = "<p>";
    // The script holds a nonce marker on purpose: outside HTML it must come through unreplaced.
    s.fichiers["/assets/app.js"] = std::string(interface::marque_nonce_script);
    auto js = servir_la_page(configuration(), s, "/assets/app.js");
    ASSERT_TRUE(js);
    EXPECT_EQ(js->type_mime, "text/javascript; charset=utf-8");
    EXPECT_FALSE(js->corps_reecrit);
    // Compares addresses, not text: the response points at the source's own string and copies
    // nothing.
    EXPECT_EQ(js->corps, &s.fichiers["/assets/app.js"]);

    // With no /index.html to fall back on, there is no response at all.
    SourceFixe vide;
    EXPECT_FALSE(servir_la_page(configuration(), vide, "/"));
}

// Any file can be opened as a document (an SVG with a script inside, say):
// every response carries a policy, whose nonces are nobody's and which lists
// no hash, so no inline script of such a file runs.
TEST(Pages, ChaqueReponsePorteLaPolitique)
{
    SourceFixe s;
    s.fichiers["/index.html"] = "<p>";
    s.empreintes = {"'sha256-AAAA'"};
    const struct {
        const char* chemin;
        const char* type;
    } cas[] = {
        {"/logo.svg", "image/svg+xml"},
        {"/assets/app.js", "text/javascript; charset=utf-8"},
        {"/assets/app.css", "text/css; charset=utf-8"},
        {"/donnees.json", "application/json"},
        {"/icone.png", "image/png"},
        {"/inconnu.bin", "application/octet-stream"},
    };
    for (const auto& c : cas) {
        SCOPED_TRACE(c.chemin);
        // The file must exist before the request, or the path would fall back to /index.html and
        // come back as HTML. The content is the same for each case, so the expected type can only
        // come from the extension.
        s.fichiers[c.chemin] = "<svg onload=\"alert(1)\"><script>alert(2)</script></svg>";
        const auto a = servir_la_page(configuration(), s, c.chemin);
        const auto b = servir_la_page(configuration(), s, c.chemin);
        ASSERT_TRUE(a && b && a->politique && b->politique);
        EXPECT_EQ(a->type_mime, c.type);
        EXPECT_FALSE(a->corps_reecrit);
        EXPECT_THAT(*a->politique, HasSubstr("default-src 'self'; "));
        EXPECT_THAT(*a->politique, HasSubstr("frame-src https://hooks.stripe.com; "));
        EXPECT_THAT(*a->politique, Not(HasSubstr("sha256-")));
        EXPECT_NE(*a->politique, *b->politique) << "nonces differ at each response";
    }
}

TEST(Politique, DirectivesDansLOrdre)
{
    // The script nonce is passed before the style nonce, while the header lists style-src first:
    // N2 therefore appears ahead of N1. Swapped arguments would show up here.
    const std::string p = politique_de_securite(configuration(), "N1", "N2", std::vector<std::string>{"'sha256-h'"});
    EXPECT_EQ(p, "default-src 'self'; connect-src 'self' ipc: https://brenvik.fr; img-src 'self' data: blob: https:; "
                 "media-src 'self' https://brenvik.fr; style-src 'self' 'unsafe-inline' 'nonce-N2'; "
                 "font-src 'self' data:; script-src 'self' 'nonce-N1' 'sha256-h'; frame-src https://hooks.stripe.com; "
                 "base-uri 'none'; form-action 'self'");
}

} // namespace
} // namespace quillmoor
