/*
 * Reads whole files under a size limit and writes them so that the destination is replaced only by
 * a complete text. Both readers differ in how they open the file and share `lire_tout`. A
 * replacement goes through a partial file, written and synchronized first, then renamed; its owner
 * deletes it if any step fails.
 */
#include "commun/fichiers.hpp"

#include "commun/systeme.hpp"

#include <fmt/format.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <system_error>

namespace quillmoor {
namespace {

namespace fs = std::filesystem;

std::string texte_systeme(int numero)
{
    return std::error_code(numero, std::generic_category()).message();
}

struct FermerLeFichier {
    // The deleter of the unique_ptr that owns the file.
    void operator()(std::FILE* f) const { std::fclose(f); } // NOLINT(cppcoreguidelines-owning-memory)
};

// Takes ownership of the file, which is closed on every return path.
Resultat<std::string> lire_tout(std::unique_ptr<std::FILE, FermerLeFichier> f, std::uintmax_t limite)
{
    std::string contenu;
    std::array<char, 65536> tampon{};
    for (;;) {
        const std::size_t lus = std::fread(tampon.data(), 1, tampon.size(), f.get());
        // `contenu` never exceeds `limite`, so the subtraction cannot wrap. With a limit of
        // 100000, a first full block of 65536 leaves 34464: a second read of 34464 bytes fits, one
        // more byte fails.
        if (lus > limite - contenu.size()) {
            return Echec(fmt::format("plus de {} octets", limite));
        }
        contenu.append(tampon.data(), lus);
        // A short read means end of file or an error; `ferror` below tells them apart, so a
        // partial content is not returned as a success.
        if (lus < tampon.size()) {
            break;
        }
    }
    if (std::ferror(f.get()) != 0) {
        return Echec(texte_systeme(errno != 0 ? errno : EIO));
    }
    return contenu;
}

} // namespace

Resultat<std::string> lire_le_fichier(const fs::path& chemin, std::uintmax_t limite)
{
    // Cleared so that a value left by an earlier call is not reported as the cause of this
    // failure.
    errno = 0;
    std::unique_ptr<std::FILE, FermerLeFichier> f(systeme::ouvrir_le_fichier(chemin, "rb"));
    if (!f) {
        return Echec(texte_systeme(errno));
    }
    return lire_tout(std::move(f), limite);
}

Resultat<std::string> lire_un_fichier_ordinaire(const fs::path& chemin, std::uintmax_t limite)
{
    errno = 0;
    std::unique_ptr<std::FILE, FermerLeFichier> f(systeme::ouvrir_un_fichier_ordinaire(chemin));
    if (!f) {
        return Echec(errno == EINVAL || errno == EISDIR ? std::string("ce n'est pas un fichier ordinaire")
                                                        : texte_systeme(errno));
    }
    return lire_tout(std::move(f), limite);
}

Resultat<void> ecrire_durablement(const fs::path& chemin, std::string_view texte)
{
    errno = 0;
    std::unique_ptr<std::FILE, FermerLeFichier> f(systeme::ouvrir_le_fichier(chemin, "wb"));
    if (!f) {
        return Echec(texte_systeme(errno));
    }
    // The order matters: `fflush` hands the C library's buffer to the system, and only then can
    // the synchronization cover all the text.
    if (std::fwrite(texte.data(), 1, texte.size(), f.get()) != texte.size() || std::fflush(f.get()) != 0 ||
        !systeme::synchroniser_sur_le_disque(f.get())) {
        return Echec(texte_systeme(errno != 0 ? errno : EIO));
    }
    // Closed by hand because the deleter would drop the error; `release` comes first so the file
    // is not closed a second time.
    if (std::fclose(f.release()) != 0) {
        return Echec(texte_systeme(errno != 0 ? errno : EIO));
    }
    return {};
}

Resultat<void> remplacer_atomiquement(const fs::path& chemin, std::string_view texte)
{
    // Until the rename succeeds, each early return lets the destructor remove the partial file,
    // and `chemin` keeps its former content.
    FichierPartiel partiel(chemin);
    if (auto ecrit = ecrire_durablement(partiel.chemin(), texte); !ecrit) {
        return ecrit;
    }
    return partiel.renommer(chemin);
}

FichierPartiel::~FichierPartiel()
{
    if (!chemin_.empty()) {
        std::error_code ignoree; // best effort: the failure being reported matters more
        fs::remove(chemin_, ignoree);
    }
}

Resultat<void> FichierPartiel::renommer(const fs::path& destination)
{
    std::error_code erreur;
    fs::rename(chemin_, destination, erreur);
    if (erreur) {
        return Echec(erreur.message());
    }
    // The empty path tells the destructor that nothing is left to remove; after a failed rename it
    // stays set and the partial file is deleted.
    chemin_.clear();
    return {};
}

} // namespace quillmoor
