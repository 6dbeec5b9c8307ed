#include "interface/dossier_de_l_interface.hpp"

#include "commun/dossiers.hpp"
#include "commun/utf8.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <system_error>

#include <unistd.h>

namespace quillmoor::interface {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view suffixe_d_archive = ".tar.gz";

std::string texte_systeme(int numero)
{
    return std::error_code(numero, std::generic_category()).message();
}

struct FermerLeFichier {
    // The deleter of the unique_ptr that owns the file.
    void operator()(std::FILE* f) const { std::fclose(f); } // NOLINT(cppcoreguidelines-owning-memory)
};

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

Resultat<std::string> lire_le_fichier(const fs::path& chemin)
{
    errno = 0;
    const std::unique_ptr<std::FILE, FermerLeFichier> f(std::fopen(chemin.c_str(), "rb"));
    if (!f) {
        return Echec(texte_systeme(errno));
    }
    std::string contenu;
    char tampon[65536];
    for (;;) {
        const std::size_t lus = std::fread(tampon, 1, sizeof tampon, f.get());
        contenu.append(tampon, lus);
        if (lus < sizeof tampon) {
            break;
        }
    }
    if (std::ferror(f.get()) != 0) {
        return Echec(texte_systeme(errno != 0 ? errno : EIO));
    }
    return contenu;
}

Resultat<void> ecrire_durablement(const fs::path& chemin, std::string_view texte)
{
    errno = 0;
    std::unique_ptr<std::FILE, FermerLeFichier> f(std::fopen(chemin.c_str(), "wb"));
    if (!f) {
        return Echec(texte_systeme(errno));
    }
    if (std::fwrite(texte.data(), 1, texte.size(), f.get()) != texte.size() || std::fflush(f.get()) != 0 ||
        ::fsync(::fileno(f.get())) != 0) {
        return Echec(texte_systeme(errno != 0 ? errno : EIO));
    }
    if (std::fclose(f.release()) != 0) {
        return Echec(texte_systeme(errno != 0 ? errno : EIO));
    }
    return {};
}

} // namespace quillmoor::interface
