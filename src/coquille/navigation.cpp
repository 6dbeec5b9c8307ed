/*
 * Sorts a navigation into loading in the view, handing over to the system browser, or refusal. The
 * in-view test comes first, and whatever matches neither test is refused.
 */
#include "coquille/navigation.hpp"

#include "coquille/liens.hpp"

#include <string_view>

namespace quillmoor::coquille {
namespace {

// The origin itself, then the end or the start of a path, query or fragment:
// "https://origine.example.evil" and "https://origine@evil" are other hosts.
bool de_l_origine(std::string_view url, std::string_view origine)
{
    // Any text starts with an empty prefix, so without the first test an unset origin would match
    // addresses beginning with "/".
    if (origine.empty() || !url.starts_with(origine)) {
        return false;
    }
    const std::string_view reste = url.substr(origine.size());
    return reste.empty() || reste.front() == '/' || reste.front() == '?' || reste.front() == '#';
}

} // namespace

SuiteDeNavigation decider_la_navigation(const Configuration& configuration,
                                        const plateforme::DemandeDeNavigation& demande, std::string_view pages)
{
    const std::string_view url = demande.url;
    // A new window never loads in the view, even for the application's own pages. The empty test
    // on pages matters for the same prefix reason.
    const bool dans_la_vue = !demande.nouvelle_fenetre &&
                             ((!pages.empty() && url.starts_with(pages)) ||
                              (!demande.cadre_principal && de_l_origine(url, configuration.origine_des_paiements)));
    if (dans_la_vue) {
        return SuiteDeNavigation::charger;
    }
    if (demande.geste && !demande.cadre_principal && lien_autorise(configuration, url)) {
        return SuiteDeNavigation::ouvrir_dans_le_navigateur;
    }
    return SuiteDeNavigation::refuser;
}

} // namespace quillmoor::coquille
