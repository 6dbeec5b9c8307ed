#include "commun/journal.hpp"

#include "commun/descripteur.hpp"

#include <fmt/format.h>

#include <cerrno>
#include <cstring>
#include <system_error>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quillmoor {
namespace {

std::string erreur_systeme(std::string_view quoi)
{
    return fmt::format("{} : {}", quoi, std::strerror(errno));
}

} // namespace

Resultat<void> ajouter_au_journal(const std::filesystem::path& fichier, std::string_view lot, std::uintmax_t limite)
{
    const auto dossier = fichier.parent_path();
    std::error_code e;
    if (!std::filesystem::is_directory(dossier, e)) {
        std::filesystem::create_directories(dossier, e);
        if (e) {
            return Echec(fmt::format("mkdir : {}", e.message()));
        }
        std::filesystem::permissions(dossier, std::filesystem::perms::owner_all, e); // best effort
    }
    // Every process that writes the journal takes this lock for its whole batch,
    // so a rotation never loses or splits another process's lines.
    auto chemin_du_verrou = fichier;
    chemin_du_verrou += ".verrou";
    Descripteur verrou(::open(chemin_du_verrou.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (verrou.get() < 0) {
        return Echec(erreur_systeme("verrou"));
    }
    while (::flock(verrou.get(), LOCK_EX) != 0) {
        if (errno != EINTR) {
            return Echec(erreur_systeme("verrou"));
        }
    }
    struct stat etat {};
    if (::lstat(fichier.c_str(), &etat) == 0 && etat.st_size > 0 &&
        static_cast<std::uintmax_t>(etat.st_size) + lot.size() > limite) {
        if (::rename(fichier.c_str(), fichier_precedent_du_journal(fichier).c_str()) != 0) {
            return Echec(erreur_systeme("rotation"));
        }
    }
    Descripteur sortie(::open(fichier.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (sortie.get() < 0) {
        return Echec(erreur_systeme("ouverture"));
    }
    // A full disk may take the start of a batch and refuse the rest: the file
    // is then cut back to where it was, so that it only ever holds whole lines.
    struct stat avant {};
    if (::fstat(sortie.get(), &avant) != 0) {
        return Echec(erreur_systeme("ouverture"));
    }
    const char* p = lot.data();
    std::size_t reste = lot.size();
    while (reste > 0) {
        const ssize_t n = ::write(sortie.get(), p, reste);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            auto echec = Echec(erreur_systeme("ecriture"));
            while (::ftruncate(sortie.get(), avant.st_size) != 0 && errno == EINTR) {
            }
            return echec;
        }
        p += n;
        reste -= static_cast<std::size_t>(n);
    }
    return {};
}

} // namespace quillmoor
