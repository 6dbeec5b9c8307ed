#include "memoire/maj_memoire.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <thread>
#include <utility>

namespace quillmoor::memoire {

std::string InstallateurMemoire::plateforme() const
{
    std::scoped_lock v(verrou);
    return cle_de_plateforme;
}

std::optional<plateforme::Obstacle> InstallateurMemoire::obstacle() const
{
    std::scoped_lock v(verrou);
    return obstacle_joue;
}

Resultat<void> InstallateurMemoire::remplacer(std::string_view octets)
{
    std::function<void()> crochet;
    {
        std::scoped_lock v(verrou);
        crochet = au_remplacement;
    }
    if (crochet) {
        crochet();
    }
    std::scoped_lock v(verrou);
    if (echec_du_remplacement) {
        return Echec(*echec_du_remplacement);
    }
    precedent = std::exchange(programme, std::string(octets));
    ++remplacements;
    return {};
}

bool InstallateurMemoire::programme_a_l_essai() const
{
    std::scoped_lock v(verrou);
    return precedent.has_value();
}

Resultat<void> InstallateurMemoire::garder_le_programme()
{
    std::scoped_lock v(verrou);
    precedent.reset();
    ++gardes;
    return {};
}

Resultat<void> InstallateurMemoire::revenir_au_precedent()
{
    std::scoped_lock v(verrou);
    if (!precedent) {
        return Echec("aucune version precedente");
    }
    programme = std::move(*precedent);
    precedent.reset();
    ++retours;
    return {};
}

std::string document_de_version(std::string_view version, std::string_view plateforme, std::string_view url,
                                std::string_view signature)
{
    return fmt::format(
        R"({{"version":"{}","notes":"Corrections","pub_date":"2026-03-01T10:00:00Z","severite":"obligatoire",)"
        R"("platforms":{{"{}":{{"url":"{}","signature":"{}"}}}}}})",
        version, plateforme, url, signature);
}

} // namespace quillmoor::memoire
