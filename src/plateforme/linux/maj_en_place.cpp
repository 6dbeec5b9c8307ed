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

namespace quillmoor::plateforme::systeme {
namespace {

namespace fs = std::filesystem;

std::string raison(int erreur)
{
    return std::strerror(erreur);
}

// The new file beside the target until it has replaced it.
// A replacement killed before its rename leaves its new file behind, never
// used (the program is only ever run under its own name) but as large as the
// program. Only names this function makes are touched: the prefix, then the
// six characters mkostemp chose.
void oublier_les_remplacements_interrompus(const fs::path& dossier, std::string_view prefixe)
{
    std::error_code erreur;
    for (fs::directory_iterator i(dossier, erreur), fin; !erreur && i != fin; i.increment(erreur)) {
        const std::string nom = i->path().filename().string();
        std::error_code type;
        if (nom.size() == prefixe.size() + 6 && nom.starts_with(prefixe) && i->is_regular_file(type)) {
            std::error_code ignoree;
            fs::remove(i->path(), ignoree);
        }
    }
}

class FichierProvisoire {
public:
    explicit FichierProvisoire(std::string chemin) : chemin_(std::move(chemin)) {}
    FichierProvisoire(const FichierProvisoire&) = delete;
    FichierProvisoire& operator=(const FichierProvisoire&) = delete;
    ~FichierProvisoire()
    {
        if (!chemin_.empty()) {
            ::unlink(chemin_.c_str());
        }
    }
    [[nodiscard]] const std::string& chemin() const { return chemin_; }
    void garder() { chemin_.clear(); }

private:
    std::string chemin_;
};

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

Resultat<void> tout_ecrire(int fd, std::string_view octets)
{
    while (!octets.empty()) {
        const ssize_t n = ::write(fd, octets.data(), octets.size());
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return Echec(fmt::format("ecriture impossible : {}", raison(n < 0 ? errno : EIO)));
        }
        octets.remove_prefix(static_cast<std::size_t>(n));
    }
    return {};
}

class InstallateurEnPlace final : public Installateur {
public:
    explicit InstallateurEnPlace(fs::path executable) : executable_(std::move(executable)) {}

    std::string plateforme() const override { return plateforme_de_ce_programme(); }
    std::optional<Obstacle> obstacle() const override { return obstacle_au_remplacement(executable_); }
    Resultat<void> remplacer(std::string_view octets) override
    {
        return remplacer_en_place(executable_, octets, nullptr, true);
    }

    bool programme_a_l_essai() const override
    {
        std::error_code ignoree;
        return !executable_.empty() && fs::exists(chemin_du_precedent(executable_), ignoree);
    }
    Resultat<void> garder_le_programme() override { return oublier_le_precedent(executable_); }
    Resultat<void> revenir_au_precedent() override { return remettre_le_precedent(executable_); }

private:
    const fs::path executable_;
};

} // namespace

std::string plateforme_de_ce_programme()
{
#if defined(__x86_64__)
    return "linux-x86_64";
#elif defined(__aarch64__)
    return "linux-aarch64";
#elif defined(__i386__)
    return "linux-i686";
#else
    return "linux-inconnue";
#endif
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
    return std::make_unique<InstallateurEnPlace>(std::move(executable));
}

fs::path chemin_du_precedent(const fs::path& cible)
{
    return cible.parent_path() / fmt::format(".{}.precedent", cible.filename().string());
}

Resultat<void> remettre_le_precedent(const fs::path& cible)
{
    const fs::path precedent = chemin_du_precedent(cible);
    if (::rename(precedent.c_str(), cible.c_str()) != 0) {
        return Echec(errno == ENOENT ? std::string("aucune version precedente")
                                     : fmt::format("retour impossible : {}", raison(errno)));
    }
    synchroniser_le_dossier(cible);
    return {};
}

Resultat<void> oublier_le_precedent(const fs::path& cible)
{
    if (::unlink(chemin_du_precedent(cible).c_str()) != 0 && errno != ENOENT) {
        return Echec(fmt::format("version precedente non retiree : {}", raison(errno)));
    }
    return {};
}

Resultat<void> remplacer_en_place(const fs::path& cible, std::string_view octets, SuiviDuRemplacement suivi,
                                  bool garder_le_precedent)
{
    const auto etape = [suivi](EtapeDuRemplacement e) {
        if (suivi != nullptr) {
            suivi(e);
        }
    };
    if (cible.empty() || !cible.has_filename()) {
        return Echec("remplacement impossible : executable introuvable");
    }
    const fs::path dossier = cible.parent_path().empty() ? fs::path(".") : cible.parent_path();
    mode_t droits = 0755;
    if (struct stat etat{}; ::stat(cible.c_str(), &etat) == 0) {
        droits = etat.st_mode & 07777;
    }
    droits |= S_IXUSR | ((droits & S_IRGRP) != 0 ? S_IXGRP : 0) | ((droits & S_IROTH) != 0 ? S_IXOTH : 0);

    // A name of our own making, created exclusively: nothing from outside names a path.
    const std::string prefixe = fmt::format(".{}.maj-", cible.filename().string());
    oublier_les_remplacements_interrompus(dossier, prefixe);
    std::string modele = (dossier / (prefixe + "XXXXXX")).string();
    const int fd = ::mkostemp(modele.data(), O_CLOEXEC);
    if (fd < 0) {
        return Echec(
            fmt::format("dossier de l'executable non inscriptible : {} : {}", dossier.string(), raison(errno)));
    }
    FichierProvisoire provisoire(modele);
    Descripteur fichier(fd);
    // Until the new file is in place, the previous program's name goes with a failure.
    FichierProvisoire precedent(garder_le_precedent ? chemin_du_precedent(cible).string() : std::string());
    if (garder_le_precedent) {
        ::unlink(precedent.chemin().c_str()); // left by an earlier install
        if (::link(cible.c_str(), precedent.chemin().c_str()) != 0) {
            return Echec(fmt::format("version precedente non gardee : {}", raison(errno)));
        }
        etape(EtapeDuRemplacement::precedent_garde);
    }
    etape(EtapeDuRemplacement::cree);
    if (auto ecrit = tout_ecrire(fichier.get(), octets); !ecrit) {
        return ecrit;
    }
    etape(EtapeDuRemplacement::ecrit);
    if (::fchmod(fichier.get(), droits) != 0 || ::fsync(fichier.get()) != 0 || fichier.fermer() != 0) {
        return Echec(fmt::format("ecriture impossible : {}", raison(errno)));
    }
    etape(EtapeDuRemplacement::synchronise);
    if (::rename(provisoire.chemin().c_str(), cible.c_str()) != 0) {
        return Echec(fmt::format("remplacement impossible : {}", raison(errno)));
    }
    provisoire.garder();
    precedent.garder();
    etape(EtapeDuRemplacement::renomme);
    synchroniser_le_dossier(cible);
    return {};
}

} // namespace quillmoor::plateforme::systeme
