#include "memoire/maj_memoire.hpp"

#include "plateforme/requete_http.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <thread>
#include <utility>

namespace quillmoor::memoire {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view arret = "processus arrete";

class FichierNeufMemoire final : public plateforme::FichierNeuf {
public:
    FichierNeufMemoire(std::shared_ptr<DossierMemoire> dossier, fs::path chemin)
        : dossier_(std::move(dossier)), chemin_(std::move(chemin))
    {
    }
    const fs::path& chemin() const override { return chemin_; }
    Resultat<void> ecrire(std::string_view octets) override
    {
        std::scoped_lock v(dossier_->verrou);
        const auto it = dossier_->fichiers.find(chemin_);
        if (dossier_->arrete || it == dossier_->fichiers.end()) {
            return Echec(std::string(arret));
        }
        it->second.octets += octets;
        return {};
    }
    Resultat<void> synchroniser() override
    {
        std::scoped_lock v(dossier_->verrou);
        if (dossier_->arrete) {
            return Echec(std::string(arret));
        }
        return {};
    }

private:
    const std::shared_ptr<DossierMemoire> dossier_;
    const fs::path chemin_;
};

} // namespace

FichiersMemoire::FichiersMemoire(bool remplacable, std::shared_ptr<DossierMemoire> dossier)
    : remplacable_(remplacable), dossier_(std::move(dossier))
{
}

std::optional<plateforme::Obstacle> FichiersMemoire::obstacle(const fs::path& executable) const
{
    if (executable.empty() || !executable.has_filename()) {
        return plateforme::Obstacle{.empechement = plateforme::Empechement::programme_introuvable};
    }
    return std::nullopt;
}

Resultat<std::unique_ptr<plateforme::FichierNeuf>> FichiersMemoire::creer(const fs::path& /*cible*/,
                                                                          const fs::path& prefixe)
{
    std::scoped_lock v(dossier_->verrou);
    if (dossier_->arrete) {
        return Echec(std::string(arret));
    }
    for (int n = 0;; ++n) {
        fs::path nom = prefixe;
        nom += fmt::format("{:06}", n);
        if (dossier_->fichiers.try_emplace(nom).second) {
            return std::make_unique<FichierNeufMemoire>(dossier_, std::move(nom));
        }
    }
}

Resultat<void> FichiersMemoire::garder(const fs::path& cible, const fs::path& precedent)
{
    if (!remplacable_) {
        return renommer(cible, precedent);
    }
    std::scoped_lock v(dossier_->verrou);
    const auto it = dossier_->fichiers.find(cible);
    if (dossier_->arrete || it == dossier_->fichiers.end() || dossier_->fichiers.contains(precedent)) {
        return Echec(std::string(dossier_->arrete ? arret : "second nom impossible"));
    }
    // A second name of the same file: in memory, a copy that nothing changes.
    dossier_->fichiers[precedent] = it->second;
    return {};
}

Resultat<void> FichiersMemoire::renommer(const fs::path& de, const fs::path& vers)
{
    std::scoped_lock v(dossier_->verrou);
    auto& fichiers = dossier_->fichiers;
    const auto it = fichiers.find(de);
    if (dossier_->arrete || it == fichiers.end()) {
        return Echec(std::string(dossier_->arrete ? arret : "fichier introuvable"));
    }
    if (!remplacable_ && fichiers.contains(vers)) {
        return Echec("fichier existant");
    }
    auto fichier = std::move(it->second);
    fichiers.erase(it);
    fichiers.insert_or_assign(vers, std::move(fichier));
    return {};
}

Resultat<void> FichiersMemoire::supprimer(const fs::path& fichier)
{
    std::scoped_lock v(dossier_->verrou);
    if (dossier_->arrete) {
        return Echec(std::string(arret));
    }
    const auto it = dossier_->fichiers.find(fichier);
    if (it == dossier_->fichiers.end()) {
        return {};
    }
    if (!remplacable_ && it->second.en_marche) {
        return Echec("fichier en marche");
    }
    dossier_->fichiers.erase(it);
    return {};
}

bool FichiersMemoire::existe(const fs::path& fichier) const
{
    std::scoped_lock v(dossier_->verrou);
    return dossier_->fichiers.contains(fichier);
}

std::vector<fs::path> FichiersMemoire::fichiers(const fs::path& dossier) const
{
    std::scoped_lock v(dossier_->verrou);
    std::vector<fs::path> trouves;
    for (const auto& [chemin, _] : dossier_->fichiers) {
        if ((chemin.parent_path().empty() ? fs::path(".") : chemin.parent_path()) == dossier) {
            trouves.push_back(chemin);
        }
    }
    return trouves;
}

std::optional<std::string> FichiersMemoire::lire(const fs::path& fichier) const
{
    std::scoped_lock v(dossier_->verrou);
    const auto it = dossier_->fichiers.find(fichier);
    return it == dossier_->fichiers.end() ? std::nullopt : std::optional(it->second.octets);
}

void FichiersMemoire::ecrire(const fs::path& fichier, std::string octets, bool en_marche)
{
    std::scoped_lock v(dossier_->verrou);
    dossier_->fichiers.insert_or_assign(fichier, DossierMemoire::Fichier{std::move(octets), en_marche});
}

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

namespace {

const fs::path programme_en_memoire = "/programme/quillmoor";

} // namespace

// Runs `faire` on a folder holding the fields' program and previous program,
// then reads them back. Called under the lock.
Resultat<void> InstallateurMemoire::sur_le_dossier(
    const std::function<Resultat<void>(plateforme::FichiersEnPlace&, const fs::path&)>& faire)
{
    FichiersMemoire dossier;
    const fs::path precedent_en_memoire = plateforme::chemin_du_precedent(programme_en_memoire);
    dossier.ecrire(programme_en_memoire, programme);
    if (precedent) {
        dossier.ecrire(precedent_en_memoire, *precedent);
    }
    auto fait = faire(dossier, programme_en_memoire);
    programme = dossier.lire(programme_en_memoire).value_or("");
    precedent = dossier.lire(precedent_en_memoire);
    return fait;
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
    auto fait = sur_le_dossier([octets](plateforme::FichiersEnPlace& f, const fs::path& cible) {
        return plateforme::remplacer_en_place(f, cible, octets, nullptr, true);
    });
    if (fait) {
        ++remplacements;
    }
    return fait;
}

bool InstallateurMemoire::programme_a_l_essai() const
{
    std::scoped_lock v(verrou);
    return precedent.has_value();
}

Resultat<void> InstallateurMemoire::garder_le_programme()
{
    std::scoped_lock v(verrou);
    auto fait = sur_le_dossier([](plateforme::FichiersEnPlace& f, const fs::path& cible) {
        return plateforme::oublier_le_precedent(f, cible);
    });
    if (fait) {
        ++gardes;
    }
    return fait;
}

Resultat<void> InstallateurMemoire::revenir_au_precedent()
{
    std::scoped_lock v(verrou);
    auto fait = sur_le_dossier([](plateforme::FichiersEnPlace& f, const fs::path& cible) {
        return plateforme::remettre_le_precedent(f, cible);
    });
    if (fait) {
        ++retours;
    }
    return fait;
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
