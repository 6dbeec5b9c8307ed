// The seams' contract against the GTK back end, in the private session (Xvfb,
// D-Bus), and what only that back end does: when a view that waits for the
// main page starts.
#include "contrats/boucle.hpp"
#include "contrats/fenetres.hpp"
#include "plateforme/linux/application_gtk.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace quillmoor {
namespace {

plateforme::ReglagesDesFacilites reglages_du_contrat()
{
    return plateforme::ReglagesDesFacilites{
        .nom_du_produit = "Contrat",
        .identifiant = "fr.brenvik.contrat",
        .nom_au_demarrage = "Contrat",
        .fenetre_principale = {.label = "main",
                               .contenu = "index.html",
                               .titre = "Contrat",
                               .largeur = 860,
                               .hauteur = 640,
                               .largeur_min = 860,
                               .hauteur_min = 640},
    };
}

class BancGtk final : public contrats::BancDesFenetres {
public:
    plateforme::Application& application() override { return *application_; }

private:
    std::unique_ptr<plateforme::Application> application_ =
        plateforme::systeme::creer_application_gtk(reglages_du_contrat(), {});
};

using contrats::ContratDesFenetres;
INSTANTIATE_TEST_SUITE_P(Gtk, ContratDesFenetres,
                         ::testing::Values(contrats::DosDesFenetres{"gtk", [] { return std::make_unique<BancGtk>(); }}),
                         contrats::nom_du_dos);
using contrats::ContratDeLaBoucle;
INSTANTIATE_TEST_SUITE_P(Gtk, ContratDeLaBoucle,
                         ::testing::Values(contrats::DosDesFenetres{"gtk", [] { return std::make_unique<BancGtk>(); }}),
                         contrats::nom_du_dos);

// Runs the application's loop with these hooks, as a first launch.
Resultat<int> executer(plateforme::Application& application, plateforme::Crochets crochets)
{
    std::string programme = "quillmoor-contrat";
    std::vector<char*> argv{programme.data(), nullptr};
    return application.executer(1, argv.data(), std::move(crochets));
}

struct CasDeLaVueApresLaPrincipale {
    const char* nom;
    bool principale_trouvee; // the main page is served, or not found (WebKit then commits an error page of its own)
    std::vector<std::string> fin; // what the pages served, and commits when it is served, end with
};

class VueApresLaPrincipale : public ::testing::TestWithParam<CasDeLaVueApresLaPrincipale> {};

// A window whose page waits for the main one's asks for it only once the main
// page has committed (or, when it fails, ended its load): started with it, its
// web process would ask while the main page is still being answered.
TEST_P(VueApresLaPrincipale, SaPageSuitCelleDeLaPrincipale)
{
    using namespace std::chrono_literals;
    const auto& cas = GetParam();
    auto application = plateforme::systeme::creer_application_gtk(reglages_du_contrat(), {});
    std::vector<std::string> evenements;
    static const std::string corps = "<!doctype html><title>page</title>";
    bool delai_depasse = false;
    bool vue_trop_tot = false;
    plateforme::Crochets crochets;
    crochets.servir = [&](std::string_view chemin) -> std::optional<plateforme::PageServie> {
        evenements.push_back(fmt::format("servie {}", chemin));
        if (chemin == "/index.html") {
            // While the main page is being answered, the waiting window has no
            // view yet: one started alongside would already be there.
            vue_trop_tot = vue_trop_tot || application->adresse_actuelle("apres").has_value();
            if (!cas.principale_trouvee) {
                return std::nullopt;
            }
        } else {
            application->apres(0ms, [&] { application->sortir(0); });
        }
        return plateforme::PageServie{.cle = std::string(chemin), .type_mime = "text/html", .corps = &corps};
    };
    crochets.navigation = [&](std::string_view label, const plateforme::DemandeDeNavigation& demande) {
        if (demande.cadre_principal && cas.principale_trouvee) {
            evenements.push_back(fmt::format("engagee {}", label));
        }
        return true;
    };
    crochets.installation = [&]() -> Resultat<void> {
        const plateforme::NouvelleFenetre apres{
            .label = "apres",
            .page = "apres.html",
            .titre = "Apres",
            .taille_logique = {240, 240},
            .transparente = true,
            .decoree = false,
            .apres_la_principale = true,
        };
        if (auto creee = application->creer_une_fenetre(apres); !creee) {
            return creee;
        }
        // The window itself is there at once, before its page.
        EXPECT_TRUE(application->fenetre_existe("apres"));
        EXPECT_TRUE(application->etat_de_la_fenetre("apres")->visible);
        application->apres(20s, [&] {
            delai_depasse = true;
            application->sortir(0);
        });
        return {};
    };
    const auto statut = executer(*application, std::move(crochets));
    ASSERT_TRUE(statut.has_value()) << statut.error();
    EXPECT_FALSE(delai_depasse) << fmt::format("{}", fmt::join(evenements, " ; "));
    EXPECT_FALSE(vue_trop_tot);
    ASSERT_GE(evenements.size(), cas.fin.size()) << fmt::format("{}", fmt::join(evenements, " ; "));
    EXPECT_EQ(
        std::vector<std::string>(evenements.end() - static_cast<std::ptrdiff_t>(cas.fin.size()), evenements.end()),
        cas.fin)
        << fmt::format("{}", fmt::join(evenements, " ; "));
}

std::string nom_du_cas(const ::testing::TestParamInfo<CasDeLaVueApresLaPrincipale>& parametre)
{
    return parametre.param.nom;
}

INSTANTIATE_TEST_SUITE_P(
    Cas, VueApresLaPrincipale,
    ::testing::Values(
        CasDeLaVueApresLaPrincipale{"servie", true, {"servie /index.html", "engagee main", "servie /apres.html"}},
        CasDeLaVueApresLaPrincipale{"introuvable", false, {"servie /index.html", "servie /apres.html"}}),
    nom_du_cas);

} // namespace
} // namespace quillmoor
