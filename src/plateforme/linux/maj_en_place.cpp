#include "plateforme/linux/maj_en_place.hpp"

#include "commun/descripteur.hpp"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>
#include <vector>

namespace quillmoor::plateforme::systeme {
namespace {

namespace fs = std::filesystem;

std::string raison(int erreur)
{
    return std::strerror(erreur);
}

// A rename survives a crash only once its folder is synced; the rename is
// done either way, so a failure here changes nothing.
void synchroniser_le_dossier(const fs::path& fichier)
{
    const fs::path dossier = fichier.parent_path().empty() ? fs::path(".") : fichier.parent_path();
    if (const int d = ::open(dossier.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); d >= 0) {
        (void)::fsync(d);
        ::close(d);
    }
}

class FichierNeufPosix final : public FichierNeuf {
public:
    FichierNeufPosix(fs::path chemin, Descripteur fichier, mode_t droits)
        : chemin_(std::move(chemin)), fichier_(std::move(fichier)), droits_(droits)
    {
    }
    const fs::path& chemin() const override { return chemin_; }

    Resultat<void> ecrire(std::string_view octets) override
    {
        while (!octets.empty()) {
            const ssize_t n = ::write(fichier_.get(), octets.data(), octets.size());
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n <= 0) {
                return Echec(raison(n < 0 ? errno : EIO));
            }
            octets.remove_prefix(static_cast<std::size_t>(n));
        }
        return {};
    }

    Resultat<void> synchroniser() override
    {
        if (::fchmod(fichier_.get(), droits_) != 0 || ::fsync(fichier_.get()) != 0 || fichier_.fermer() != 0) {
            return Echec(raison(errno));
        }
        return {};
    }

private:
    const fs::path chemin_;
    Descripteur fichier_;
    const mode_t droits_;
};

// A running program's file can be replaced by a rename over it and removed;
// the previous program is kept as a second hard link, which costs no copy
// and is as durable as the rename.
class FichiersPosix final : public FichiersEnPlace {
public:
    bool fichier_en_marche_remplacable() const override { return true; }

    std::optional<Obstacle> obstacle(const fs::path& executable) const override
    {
        return obstacle_au_remplacement(executable);
    }

    Resultat<std::unique_ptr<FichierNeuf>> creer(const fs::path& cible, const fs::path& prefixe) override
    {
        mode_t droits = 0755;
        if (struct stat etat{}; ::stat(cible.c_str(), &etat) == 0) {
            droits = etat.st_mode & 07777;
        }
        droits |= S_IXUSR | ((droits & S_IRGRP) != 0 ? S_IXGRP : 0) | ((droits & S_IROTH) != 0 ? S_IXOTH : 0);
        std::string modele = prefixe.string() + "XXXXXX";
        const int fd = ::mkostemp(modele.data(), O_CLOEXEC);
        if (fd < 0) {
            return Echec(raison(errno));
        }
        return std::make_unique<FichierNeufPosix>(fs::path(modele), Descripteur(fd), droits);
    }

    Resultat<void> garder(const fs::path& cible, const fs::path& precedent) override
    {
        if (::link(cible.c_str(), precedent.c_str()) != 0) {
            return Echec(raison(errno));
        }
        return {};
    }

    Resultat<void> renommer(const fs::path& de, const fs::path& vers) override
    {
        if (::rename(de.c_str(), vers.c_str()) != 0) {
            return Echec(raison(errno));
        }
        synchroniser_le_dossier(vers);
        return {};
    }

    Resultat<void> supprimer(const fs::path& fichier) override
    {
        if (::unlink(fichier.c_str()) != 0 && errno != ENOENT) {
            return Echec(raison(errno));
        }
        return {};
    }

    bool existe(const fs::path& fichier) const override
    {
        struct stat etat {};
        return ::lstat(fichier.c_str(), &etat) == 0;
    }

    std::vector<fs::path> fichiers(const fs::path& dossier) const override
    {
        std::vector<fs::path> trouves;
        std::error_code erreur;
        for (fs::directory_iterator i(dossier, erreur), fin; !erreur && i != fin; i.increment(erreur)) {
            std::error_code type;
            if (i->is_regular_file(type)) {
                trouves.push_back(i->path());
            }
        }
        return trouves;
    }

    std::string en_texte(const fs::path& chemin) const override { return chemin.string(); }
};

} // namespace

std::string plateforme_de_ce_programme()
{
    return cle_de_plateforme("linux");
}

std::optional<Obstacle> obstacle_au_remplacement(const fs::path& executable)
{
    if (executable.empty() || !executable.has_filename()) {
        return Obstacle{.empechement = Empechement::programme_introuvable};
    }
    // /usr belongs to the system's package manager (/usr/local excepted): a
    // file replaced there behind its back would be overwritten, or reported
    // as damaged, at its next upgrade; and the package would keep its version.
    const fs::path chemin = executable.lexically_normal();
    const auto sous = [&chemin](const fs::path& racine) {
        const auto [fin, _] = std::ranges::mismatch(racine, chemin);
        return fin == racine.end();
    };
    if (sous("/usr") && !sous("/usr/local")) {
        return Obstacle{.empechement = Empechement::gestionnaire_de_paquets, .chemin = chemin.string()};
    }
    // A new file must be made beside the program, then renamed over it.
    const fs::path dossier = chemin.parent_path().empty() ? fs::path(".") : chemin.parent_path();
    std::string modele = (dossier / fmt::format(".{}.essai-XXXXXX", chemin.filename().string())).string();
    const int fd = ::mkostemp(modele.data(), O_CLOEXEC);
    if (fd < 0) {
        return Obstacle{
            .empechement = Empechement::dossier_non_inscriptible, .chemin = dossier.string(), .raison = raison(errno)};
    }
    ::close(fd);
    ::unlink(modele.c_str());
    // A program file that is immutable or on a read-only mount cannot be
    // replaced even by its owner; mere permission bits do not stop a rename.
    if (::access(chemin.c_str(), W_OK) != 0 && (errno == EPERM || errno == EROFS)) {
        return Obstacle{.empechement = Empechement::programme_fige, .chemin = chemin.string(), .raison = raison(errno)};
    }
    return std::nullopt;
}

std::unique_ptr<Installateur> creer_installateur_en_place(fs::path executable)
{
    return std::make_unique<InstallateurEnPlace>(creer_fichiers_en_place(), std::move(executable),
                                                 plateforme_de_ce_programme());
}

std::unique_ptr<FichiersEnPlace> creer_fichiers_en_place()
{
    return std::make_unique<FichiersPosix>();
}

Resultat<void> remplacer_en_place(const fs::path& cible, std::string_view octets, SuiviDuRemplacement suivi,
                                  bool garder_le_precedent)
{
    FichiersPosix fichiers;
    return plateforme::remplacer_en_place(fichiers, cible, octets, suivi, garder_le_precedent);
}

Resultat<void> remettre_le_precedent(const fs::path& cible)
{
    FichiersPosix fichiers;
    return plateforme::remettre_le_precedent(fichiers, cible);
}

Resultat<void> oublier_le_precedent(const fs::path& cible)
{
    FichiersPosix fichiers;
    return plateforme::oublier_le_precedent(fichiers, cible);
}

} // namespace quillmoor::plateforme::systeme
