/*
 * Gives the install-in-place protocol its Win32 file operations and runs that protocol over them
 * for the free functions at the end. A new file goes through `creer`, `ecrire` and `synchroniser`,
 * in that order, before a rename gives it its final name. Failures travel as an `Echec` with the
 * system's text for the thread's last error. The primitives hold no data, so an entry point can
 * make its own for one call.
 */
#include "plateforme/windows/remplacement.hpp"

#include "plateforme/windows/poignee.hpp"
#include "plateforme/windows/texte_windows.hpp"

#include <windows.h>

#include <algorithm>
#include <random>
#include <utility>

namespace quillmoor::plateforme::systeme {
namespace {

namespace fs = std::filesystem;

// The default argument is evaluated at each call, before the body runs: call it straight after the
// system call that failed, before another one changes the code.
std::string raison(DWORD code = ::GetLastError())
{
    return texte_de_l_erreur(code);
}

std::string texte_du_chemin(const fs::path& chemin)
{
    auto utf8 = en_utf8(chemin.wstring());
    return utf8 ? *std::move(utf8) : std::string("?");
}

// A bare name such as "app.exe" has no parent: "." then stands for the current folder.
fs::path dossier_de(const fs::path& cible)
{
    return cible.parent_path().empty() ? fs::path(".") : cible.parent_path();
}

// `prefixe` and six random letters.
fs::path nom_aleatoire(const fs::path& prefixe)
{
    static constexpr std::wstring_view lettres = L"abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    thread_local std::mt19937 generateur{std::random_device{}()};
    // Both ends are included, hence the minus one: 62 characters give indices 0 to 61.
    std::uniform_int_distribution<std::size_t> tirage(0, lettres.size() - 1);
    std::wstring nom = prefixe.wstring();
    for (int i = 0; i < 6; ++i) {
        nom += lettres[tirage(generateur)];
    }
    return nom;
}

// Owns the open file: dropping the object closes the handle but leaves the file on the disk. Once
// `synchroniser` has succeeded there is no handle left, so no `ecrire` may follow.
class FichierNeufWin32 final : public FichierNeuf {
public:
    FichierNeufWin32(fs::path chemin, Poignee fichier) : chemin_(std::move(chemin)), fichier_(std::move(fichier)) {}
    const fs::path& chemin() const override { return chemin_; }

    Resultat<void> ecrire(std::string_view octets) override
    {
        while (!octets.empty()) {
            // WriteFile counts in 32 bits, so a piece is at most 1 GiB: 2.5 GiB are asked for as
            // 1, 1 and 0.5. The loop advances by what was really written, and a write of zero
            // bytes ends it as a failure, or it could spin for ever.
            const auto morceau = static_cast<DWORD>(std::min<std::size_t>(octets.size(), 1U << 30));
            DWORD ecrits = 0;
            if (::WriteFile(fichier_.get(), octets.data(), morceau, &ecrits, nullptr) == 0 || ecrits == 0) {
                return Echec(raison());
            }
            octets.remove_prefix(ecrits);
        }
        return {};
    }

    Resultat<void> synchroniser() override
    {
        // The flush comes first, as it needs the open handle. If it fails, `release` is not
        // reached and the destructor still closes the file; otherwise ownership is given up before
        // the close, so the handle is not closed twice.
        if (::FlushFileBuffers(fichier_.get()) == 0 || ::CloseHandle(fichier_.release()) == 0) {
            return Echec(raison());
        }
        return {};
    }

private:
    const fs::path chemin_;
    Poignee fichier_;
};

// Windows refuses to overwrite or remove the file of a running program but
// lets it be renamed; every rename is written through, so that the new name
// survives a power cut.
class FichiersWin32 final : public FichiersEnPlace {
public:
    bool fichier_en_marche_remplacable() const override { return false; }

    std::optional<Obstacle> obstacle(const fs::path& executable) const override
    {
        return obstacle_au_remplacement(executable);
    }

    Resultat<std::unique_ptr<FichierNeuf>> creer(const fs::path& /*cible*/, const fs::path& prefixe) override
    {
        for (int essai = 0; essai < 16; ++essai) {
            fs::path nom = nom_aleatoire(prefixe);
            // CREATE_NEW refuses a name already taken, so no existing file is opened or truncated.
            Poignee fichier = poignee(
                ::CreateFileW(nom.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
            if (fichier) {
                return std::make_unique<FichierNeufWin32>(std::move(nom), std::move(fichier));
            }
            // Only a taken name is worth another draw; a refused folder ends the loop at the first
            // try.
            if (::GetLastError() != ERROR_ALREADY_EXISTS && ::GetLastError() != ERROR_FILE_EXISTS) {
                break;
            }
        }
        return Echec(raison());
    }

    Resultat<void> garder(const fs::path& cible, const fs::path& precedent) override
    {
        return renommer(cible, precedent);
    }

    Resultat<void> renommer(const fs::path& de, const fs::path& vers) override
    {
        // Without MOVEFILE_REPLACE_EXISTING the call fails when `vers` exists, so that name must
        // be free beforehand.
        if (::MoveFileExW(de.c_str(), vers.c_str(), MOVEFILE_WRITE_THROUGH) == 0) {
            return Echec(raison());
        }
        return {};
    }

    Resultat<void> supprimer(const fs::path& fichier) override
    {
        if (::DeleteFileW(fichier.c_str()) == 0) {
            const DWORD code = ::GetLastError();
            // A file already gone counts as removed, so a repeated call succeeds.
            if (code != ERROR_FILE_NOT_FOUND && code != ERROR_PATH_NOT_FOUND) {
                return Echec(raison(code));
            }
        }
        return {};
    }

    bool existe(const fs::path& fichier) const override
    {
        return ::GetFileAttributesW(fichier.c_str()) != INVALID_FILE_ATTRIBUTES;
    }

    std::vector<fs::path> fichiers(const fs::path& dossier) const override
    {
        std::vector<fs::path> trouves;
        std::error_code erreur;
        // These overloads do not throw: a folder that cannot be opened gives an empty list, and an
        // error midway ends the walk with what was found so far. Subfolders are not entered.
        for (fs::directory_iterator i(dossier, erreur), fin; !erreur && i != fin; i.increment(erreur)) {
            std::error_code type;
            if (i->is_regular_file(type)) {
                trouves.push_back(i->path());
            }
        }
        return trouves;
    }

    std::string en_texte(const fs::path& chemin) const override { return texte_du_chemin(chemin); }
};

} // namespace

std::string plateforme_de_ce_programme()
{
    return cle_de_plateforme("windows");
}

std::optional<Obstacle> obstacle_au_remplacement(const fs::path& executable)
{
    if (executable.empty() || !executable.has_filename()) {
        return Obstacle{.empechement = Empechement::programme_introuvable};
    }
    // A new file must be made beside the program, then renamed to its name.
    const fs::path essai =
        nom_aleatoire(dossier_de(executable) / (L"." + executable.filename().wstring() + L".essai-"));
    // The probe, named like ".app.exe.essai-aB3xYz", is deleted by the system when this handle
    // closes on return.
    const Poignee fichier = poignee(::CreateFileW(essai.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                                  FILE_ATTRIBUTE_NORMAL | FILE_FLAG_DELETE_ON_CLOSE, nullptr));
    if (!fichier) {
        return Obstacle{.empechement = Empechement::dossier_non_inscriptible,
                        .chemin = texte_du_chemin(dossier_de(executable)),
                        .raison = raison()};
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
    return std::make_unique<FichiersWin32>();
}

Resultat<void> remplacer_en_place(const fs::path& cible, std::string_view octets, SuiviDuRemplacement suivi,
                                  bool garder_le_precedent)
{
    FichiersWin32 fichiers;
    return plateforme::remplacer_en_place(fichiers, cible, octets, suivi, garder_le_precedent);
}

Resultat<void> remettre_le_precedent(const fs::path& cible)
{
    FichiersWin32 fichiers;
    return plateforme::remettre_le_precedent(fichiers, cible);
}

Resultat<void> oublier_le_precedent(const fs::path& cible)
{
    FichiersWin32 fichiers;
    return plateforme::oublier_le_precedent(fichiers, cible);
}

void nettoyer_les_restes(const fs::path& cible)
{
    // The protocol's function is named in full because this one, in the inner namespace, bears the
    // same name.
    FichiersWin32 fichiers;
    plateforme::nettoyer_les_restes(fichiers, cible);
}

} // namespace quillmoor::plateforme::systeme
