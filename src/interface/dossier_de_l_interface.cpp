#include "interface/dossier_de_l_interface.hpp"

#include "commun/dossiers.hpp"
#include "commun/utf8.hpp"

#include <algorithm>

namespace quillmoor::interface {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view suffixe_d_archive = ".tar.gz";

} // namespace

Resultat<fs::path> dossier_de_l_interface(std::string_view identifiant)
{
    auto local = dossier_local(identifiant);
    if (!local) {
        return local;
    }
    return *local / "interface";
}

fs::path chemin_de_l_archive(const fs::path& dossier, const Version& v)
{
    return dossier / (v.texte() + std::string(suffixe_d_archive));
}

fs::path chemin_de_la_signature(const fs::path& dossier, const Version& v)
{
    return dossier / (v.texte() + std::string(suffixe_d_archive) + ".sig");
}

std::vector<Version> lister_les_paquets(const fs::path& dossier)
{
    std::vector<Version> versions;
    std::error_code erreur;
    fs::directory_iterator it(dossier, erreur);
    // A read error keeps what was listed before it: the stream cannot be taken
    // up past it (the iterator ends, and readdir would only fail again).
    for (; !erreur && it != fs::directory_iterator(); it.increment(erreur)) {
        const std::string nom = it->path().filename().string();
        if (!est_de_l_utf8(nom) || !nom.ends_with(suffixe_d_archive) || nom.size() == suffixe_d_archive.size()) {
            continue;
        }
        std::error_code ignoree;
        if (it->is_directory(ignoree)) {
            continue; // a folder is no archive, whatever its name
        }
        if (auto v = lire_la_version(std::string_view(nom).substr(0, nom.size() - suffixe_d_archive.size()))) {
            versions.push_back(std::move(*v));
        }
    }
    std::ranges::sort(versions, std::greater<>());
    return versions;
}

void retirer_le_paquet(const fs::path& dossier, const Version& v)
{
    std::error_code ignoree;
    fs::remove(chemin_de_l_archive(dossier, v), ignoree);
    fs::remove(chemin_de_la_signature(dossier, v), ignoree);
}

} // namespace quillmoor::interface
