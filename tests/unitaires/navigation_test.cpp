// Where each window may go: its own frame only to the application's pages, a
// frame inside it also to the payment origin, never a new window; a link the
// user follows to an allowed site goes to the system browser instead.
#include "coquille/configuration.hpp"
#include "coquille/navigation.hpp"

#include <gtest/gtest.h>

#include <string>

namespace quillmoor {
namespace {

using namespace quillmoor::coquille;

using plateforme::DemandeDeNavigation;
using S = SuiteDeNavigation;

// The settings both tests decide with. The payment origin is deliberately separate from the
// external hosts: checkout.stripe.com is listed for links, while hooks.stripe.com appears only as
// the origin a frame may load.
Configuration production()
{
    Configuration c;
    c.origine = "https://brenvik.fr";
    c.domaine = "brenvik.fr";
    c.hotes_externes = {"discord.com", "checkout.stripe.com"};
    c.origine_des_paiements = "https://hooks.stripe.com";
    return c;
}

TEST(Navigation, OnlyTheApplicationsPagesFillAWindow)
{
    // The kind of request, turned into two flags below: cadre sets neither, cadre_engage sets
    // cadre_principal, and fenetre sets nouvelle_fenetre. No row combines the two flags.
    enum Genre { cadre, cadre_engage, fenetre };
    struct Cas {
        const char* nom;
        std::string url;
        Genre genre;
        bool geste;
        S attendue;
    };
    const std::vector<Cas> cas{
        {"own page", "quillmoor://localhost/index.html", cadre, false, S::charger},
        {"own page, another path, committed", "quillmoor://localhost/bots/42?x=1#y", cadre_engage, false, S::charger},
        {"own scheme, another host", "quillmoor://ailleurs/index.html", cadre, false, S::refuser},
        {"own scheme, user part", "quillmoor://localhost@ailleurs/", cadre, false, S::refuser},
        {"plain http", "http://127.0.0.1:8080/connexion", cadre, false, S::refuser},
        {"plain http, clicked", "http://brenvik.fr/", cadre, true, S::refuser},
        {"the service, by script", "https://brenvik.fr/connexion", cadre, false, S::refuser},
        {"the service, clicked: the browser", "https://brenvik.fr/blog/1", cadre, true, S::ouvrir_dans_le_navigateur},
        {"discord, clicked: the browser", "https://discord.com/invite/x", cadre, true, S::ouvrir_dans_le_navigateur},
        {"an unknown site, clicked", "https://brenvik.fr.ailleurs.com/", cadre, true, S::refuser},
        {"the payment frame", "https://hooks.stripe.com/3d_secure/x", cadre, false, S::charger},
        {"the payment origin alone", "https://hooks.stripe.com", cadre, false, S::charger},
        {"the payment origin in the window's own frame", "https://hooks.stripe.com/x", cadre_engage, false, S::refuser},
        {"payment look-alike host", "https://hooks.stripe.com.ailleurs.fr/", cadre, false, S::refuser},
        {"payment look-alike user part", "https://hooks.stripe.com@ailleurs.fr/", cadre, false, S::refuser},
        {"payment origin on another port", "https://hooks.stripe.com:8443/", cadre, false, S::refuser},
        {"payment origin in the clear", "http://hooks.stripe.com/", cadre, false, S::refuser},
        {"about:blank", "about:blank", cadre, false, S::refuser},
        {"about:blank committed", "about:blank", cadre_engage, false, S::refuser},
        {"data: page", "data:text/html,<p>connectez-vous</p>", cadre, false, S::refuser},
        {"javascript:", "javascript:alert(1)", cadre, true, S::refuser},
        {"file:", "file:///etc/passwd", cadre, true, S::refuser},
        {"empty", "", cadre, false, S::refuser},
        {"new window by script", "https://brenvik.fr/", fenetre, false, S::refuser},
        {"new window to own pages", "quillmoor://localhost/index.html", fenetre, true, S::refuser},
        {"new window clicked, allowed: the browser", "https://brenvik.fr/aide", fenetre, true,
         S::ouvrir_dans_le_navigateur},
        {"new window clicked, not allowed", "https://ailleurs.fr/", fenetre, true, S::refuser},
    };
    const Configuration c = production();
    for (const auto& k : cas) {
        SCOPED_TRACE(k.nom);
        // For "the payment origin in the window's own frame", cadre_engage gives cadre_principal =
        // true and the answer turns from charger to refuser, though the origin is the one that
        // loads in an inner frame.
        const DemandeDeNavigation demande{.url = k.url,
                                          .nouvelle_fenetre = k.genre == fenetre,
                                          .geste = k.geste,
                                          .cadre_principal = k.genre == cadre_engage};
        // The last argument is the address the application's own pages are served from, with its
        // closing slash.
        EXPECT_EQ(decider_la_navigation(c, demande, "quillmoor://localhost/"), k.attendue);
    }
}

// The pages are wherever the platform serves them: under WebView2, one https
// origin of the computer's own; only that origin is the application's there.
TEST(Navigation, TheApplicationsPagesAreWhereThePlatformServesThem)
{
    // There is no gesture column: the field keeps its default, and no row here expects the system
    // browser.
    struct Cas {
        const char* url;
        bool nouvelle_fenetre;
        bool cadre_principal;
        S attendue;
    };
    const Cas cas[] = {
        {"https://quillmoor.localhost/index.html", false, false, S::charger},
        {"https://quillmoor.localhost/bots/42?x=1", false, true, S::charger},
        {"https://quillmoor.localhost", false, true, S::refuser},
        {"https://quillmoor.localhost.ailleurs.fr/", false, false, S::refuser},
        {"https://quillmoor.localhost@ailleurs.fr/", false, false, S::refuser},
        {"http://quillmoor.localhost/index.html", false, false, S::refuser},
        {"quillmoor://localhost/index.html", false, false, S::refuser},
        {"https://quillmoor.localhost/index.html", true, false, S::refuser},
    };
    const Configuration c = production();
    for (const auto& k : cas) {
        SCOPED_TRACE(k.url);
        const DemandeDeNavigation demande{
            .url = k.url, .nouvelle_fenetre = k.nouvelle_fenetre, .cadre_principal = k.cadre_principal};
        // Only this base address differs from the first test; the configuration is the same, so
        // any change in the answers comes from it.
        EXPECT_EQ(decider_la_navigation(c, demande, "https://quillmoor.localhost/"), k.attendue);
    }
    // No address, no page of the application's own.
    EXPECT_EQ(decider_la_navigation(c, DemandeDeNavigation{.url = "quillmoor://localhost/index.html"}, ""), S::refuser);
}

} // namespace
} // namespace quillmoor
