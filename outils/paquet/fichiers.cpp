#include "fichiers.hpp"

#include <fmt/format.h>
#include <fmt/std.h>

#include <cerrno>
#include <cstdio>
#include <memory>
#include <system_error>
#include <vector>

namespace quillmoor::outils {
namespace {

struct FermerFichier {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

std::string raison_systeme()
{
    return std::generic_category().message(errno);
}

} // namespace

Resultat<std::string> lire_le_fichier(const std::filesystem::path& chemin, std::uintmax_t limite)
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

} // namespace quillmoor::outils
