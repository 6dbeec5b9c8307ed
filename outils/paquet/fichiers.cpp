#include "fichiers.hpp"

#include "commun/base64.hpp"
#include "commun/texte.hpp"

#include <fmt/format.h>
#include <fmt/std.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <memory>
#include <system_error>
#include <vector>

namespace quillmoor::outils {
namespace {

namespace fs = std::filesystem;

struct FermerFichier {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

std::string raison_systeme()
{
    return std::generic_category().message(errno);
}

// Signature and key files are a few lines.
constexpr std::uintmax_t taille_de_texte_maximale = 64U << 10U;

} // namespace

Resultat<std::string> lire_le_fichier(const fs::path& chemin, std::uintmax_t limite)
{
    const std::unique_ptr<std::FILE, FermerFichier> f(std::fopen(chemin.c_str(), "rb"));
    if (!f) {
        return Echec(fmt::format("{} : {}", chemin.string(), raison_systeme()));
    }
    std::string contenu;
    std::vector<char> tampon(64U << 10U);
    for (;;) {
        const auto lus = std::fread(tampon.data(), 1, tampon.size(), f.get());
        if (lus > 0) {
            if (lus > limite - contenu.size()) {
                return Echec(fmt::format("{} : plus de {} octets", chemin.string(), limite));
            }
            contenu.append(tampon.data(), lus);
        }
        if (lus < tampon.size()) {
            if (std::ferror(f.get()) != 0) {
                return Echec(fmt::format("{} : {}", chemin.string(), raison_systeme()));
            }
            return contenu;
        }
    }
}

Resultat<std::string> lire_en_base64(const fs::path& chemin)
{
    auto contenu = lire_le_fichier(chemin, taille_de_texte_maximale);
    if (!contenu) {
        return contenu;
    }
    // Both minisign files open with this line; Base64 never does.
    if (contenu->starts_with("untrusted comment:")) {
        return base64_encoder(*contenu);
    }
    return std::string(sans_blancs(*contenu));
}

Resultat<void> ecrire_d_un_coup(const fs::path& chemin, std::string_view contenu)
{
    FichierPartiel partiel(chemin);
    {
        const std::unique_ptr<std::FILE, FermerFichier> f(std::fopen(partiel.chemin().c_str(), "wb"));
        if (!f) {
            return Echec(fmt::format("{} : {}", partiel.chemin().string(), raison_systeme()));
        }
        // Flushed and synced before the rename, so that a crash leaves the old file.
        if (std::fwrite(contenu.data(), 1, contenu.size(), f.get()) != contenu.size() || std::fflush(f.get()) != 0 ||
            ::fsync(::fileno(f.get())) != 0) {
            return Echec(fmt::format("{} : {}", partiel.chemin().string(), raison_systeme()));
        }
    }
    return partiel.renommer(chemin);
}

FichierPartiel::~FichierPartiel()
{
    if (!chemin_.empty()) {
        std::error_code ignore; // best effort: the failure being reported matters more
        fs::remove(chemin_, ignore);
    }
}

Resultat<void> FichierPartiel::renommer(const fs::path& destination)
{
    std::error_code ec;
    fs::rename(chemin_, destination, ec);
    if (ec) {
        return Echec(fmt::format("{} : {}", destination.string(), ec.message()));
    }
    chemin_.clear();
    return {};
}

} // namespace quillmoor::outils
