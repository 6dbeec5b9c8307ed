/*
 * Replaces a program file in its own folder, even while it runs, and can go back to the program it
 * replaced. The new contents go to a temporary file beside the program; one rename then moves the
 * old program to its ".precedent" name and a second gives the new file the program's name. While
 * the previous program is kept, the new one counts as on trial. The file names carry this state
 * from one run to the next, which lets nettoyer_les_restes repair a replacement that was cut
 * short.
 */
#include "plateforme/windows/remplacement.hpp"

#include "plateforme/windows/poignee.hpp"
#include "plateforme/windows/texte_windows.hpp"

#include <windows.h>

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <mutex>
#include <random>
#include <utility>

namespace quillmoor::plateforme::systeme {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view suffixe_maj = ".maj-";
constexpr std::string_view suffixe_ecarte = ".ecarte-";
constexpr std::size_t longueur_aleatoire = 6;

// The default argument is evaluated at each call, so raison() reads the error as it stands there;
// where another system call comes in between, the code is saved and passed in.
std::string raison(DWORD code = ::GetLastError())
{
    return texte_de_l_erreur(code);
}

std::string en_texte(const fs::path& chemin)
{
    auto utf8 = en_utf8(chemin.wstring());
    return utf8 ? *std::move(utf8) : std::string("?");
}

// A bare file name has an empty parent path; "." keeps the folder listing and the messages usable.
fs::path dossier_de(const fs::path& cible)
{
    return cible.parent_path().empty() ? fs::path(".") : cible.parent_path();
}

// ".<name><suffixe>" and six random letters: a name of our own making, never
// one that comes from outside.
fs::path nom_aleatoire(const fs::path& cible, std::string_view suffixe)
{
    static constexpr std::string_view lettres = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    thread_local std::mt19937 generateur{std::random_device{}()};
    std::uniform_int_distribution<std::size_t> tirage(0, lettres.size() - 1);
    // For app.exe and ".maj-" this gives ".app.exe.maj-" and six more characters, a shape that
    // nettoyer_les_restes knows by its prefix and length.
    std::wstring nom = L"." + cible.filename().wstring() + fs::path(suffixe).wstring();
    for (std::size_t i = 0; i < longueur_aleatoire; ++i) {
        nom += static_cast<wchar_t>(lettres[tirage(generateur)]);
    }
    return dossier_de(cible) / nom;
}

// Renames, written through so that the new name survives a power cut.
bool renommer(const fs::path& de, const fs::path& vers)
{
    // Without MOVEFILE_REPLACE_EXISTING a name already taken makes the call fail, so nothing is
    // overwritten and callers must free the target first.
    return ::MoveFileExW(de.c_str(), vers.c_str(), MOVEFILE_WRITE_THROUGH) != 0;
}

// Tries `faire` on fresh names until one is free; false with the system's
// error otherwise.
template <typename Faire> bool sous_un_nom_neuf(const fs::path& cible, std::string_view suffixe, Faire faire)
{
    for (int essai = 0; essai < 16; ++essai) {
        if (faire(nom_aleatoire(cible, suffixe))) {
            return true;
        }
        // Only a name already taken is worth another draw. This reads the last error, so the
        // callable must return with its own failure still there.
        if (::GetLastError() != ERROR_ALREADY_EXISTS && ::GetLastError() != ERROR_FILE_EXISTS) {
            return false;
        }
    }
    return false;
}

// Sets `fichier` aside under a fresh ".ecarte-" name.
bool mettre_a_l_ecart(const fs::path& cible, const fs::path& fichier)
{
    return sous_un_nom_neuf(cible, suffixe_ecarte, [&](const fs::path& nom) { return renommer(fichier, nom); });
}

// The new file beside the program until it has taken the program's name.
class FichierProvisoire {
public:
    FichierProvisoire() = default;
    FichierProvisoire(const FichierProvisoire&) = delete;
    FichierProvisoire& operator=(const FichierProvisoire&) = delete;
    ~FichierProvisoire()
    {
        if (!chemin_.empty()) {
            ::DeleteFileW(chemin_.c_str());
        }
    }
    void suivre(fs::path chemin) { chemin_ = std::move(chemin); }
    [[nodiscard]] const fs::path& chemin() const { return chemin_; }
    void garder() { chemin_.clear(); }

private:
    fs::path chemin_;
};

Resultat<void> tout_ecrire(HANDLE fichier, std::string_view octets)
{
    while (!octets.empty()) {
        // WriteFile counts in 32 bits, so at most 1 GiB (1U << 30) goes at a time: 2.5 GiB takes
        // at least three writes. A write of 0 bytes counts as a failure, or the loop might not
        // end.
        const auto morceau = static_cast<DWORD>(std::min<std::size_t>(octets.size(), 1U << 30));
        DWORD ecrits = 0;
        if (::WriteFile(fichier, octets.data(), morceau, &ecrits, nullptr) == 0 || ecrits == 0) {
            return Echec(fmt::format("ecriture impossible : {}", raison()));
        }
        octets.remove_prefix(ecrits);
    }
    return {};
}

bool existe(const fs::path& chemin)
{
    return ::GetFileAttributesW(chemin.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Binds the functions below to one program path. Replacing through it keeps the previous program,
// so the new one stays on trial until garder_le_programme or revenir_au_precedent settles the
// matter.
class InstallateurEnPlace final : public Installateur {
public:
    explicit InstallateurEnPlace(fs::path executable) : executable_(std::move(executable)) {}

    std::string plateforme() const override { return plateforme_de_ce_programme(); }
    std::optional<Obstacle> obstacle() const override
    {
        nettoyer();
        return obstacle_au_remplacement(executable_);
    }
    Resultat<void> remplacer(std::string_view octets) override
    {
        return remplacer_en_place(executable_, octets, nullptr, true);
    }
    bool programme_a_l_essai() const override
    {
        nettoyer();
        return !executable_.empty() && existe(chemin_du_precedent(executable_));
    }
    Resultat<void> garder_le_programme() override
    {
        nettoyer();
        return oublier_le_precedent(executable_);
    }
    Resultat<void> revenir_au_precedent() override
    {
        nettoyer();
        return remettre_le_precedent(executable_);
    }

private:
    // Once per process, at the first call: those run on the blocking pool,
    // while the installer itself is made on the launch path.
    void nettoyer() const
    {
        std::call_once(nettoye_, [this] {
            if (!executable_.empty()) {
                nettoyer_les_restes(executable_);
            }
        });
    }

    const fs::path executable_;
    mutable std::once_flag nettoye_;
};

} // namespace

// Fixed when the program is built, not read from the machine: a 32-bit x86 build says windows-i686
// on 64-bit Windows too.
std::string plateforme_de_ce_programme()
{
#if defined(__x86_64__)
    return "windows-x86_64";
#elif defined(__aarch64__)
    return "windows-aarch64";
#elif defined(__i386__)
    return "windows-i686";
#else
    return "windows-inconnue";
#endif
}

std::optional<Obstacle> obstacle_au_remplacement(const fs::path& executable)
{
    if (executable.empty() || !executable.has_filename()) {
        return Obstacle{.empechement = Empechement::programme_introuvable};
    }
    // A new file must be made beside the program, then renamed to its name.
    const fs::path essai = nom_aleatoire(executable, ".essai-");
    // CREATE_NEW does not open an existing file, and FILE_FLAG_DELETE_ON_CLOSE removes this one
    // when the handle goes out of scope, so the trial leaves nothing to clean up.
    const Poignee fichier = poignee(::CreateFileW(essai.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                                  FILE_ATTRIBUTE_NORMAL | FILE_FLAG_DELETE_ON_CLOSE, nullptr));
    if (!fichier) {
        return Obstacle{.empechement = Empechement::dossier_non_inscriptible,
                        .chemin = en_texte(dossier_de(executable)),
                        .raison = raison()};
    }
    return std::nullopt;
}

std::unique_ptr<Installateur> creer_installateur_en_place(fs::path executable)
{
    return std::make_unique<InstallateurEnPlace>(std::move(executable));
}

// One fixed name, such as .app.exe.precedent for app.exe, so at most one previous program is kept
// under it; programme_a_l_essai needs only its presence.
fs::path chemin_du_precedent(const fs::path& cible)
{
    return dossier_de(cible) / (L"." + cible.filename().wstring() + L".precedent");
}

void nettoyer_les_restes(const fs::path& cible)
{
    // The program's name free while a previous program is kept: a replacement
    // or a return was stopped between its two renames. The previous program,
    // whole, takes its name back.
    if (!existe(cible) && existe(chemin_du_precedent(cible))) {
        (void)renommer(chemin_du_precedent(cible), cible);
    }
    const std::wstring nom = cible.filename().wstring();
    const auto reste = [&](const std::wstring& fichier) {
        return std::ranges::any_of(std::array{suffixe_maj, suffixe_ecarte}, [&](std::string_view suffixe) {
            const std::wstring prefixe = L"." + nom + fs::path(suffixe).wstring();
            // For app.exe the prefix ".app.exe.maj-" has 13 characters, so only names of exactly
            // 19 match it. The kept ".app.exe.precedent" matches neither prefix and stays.
            return fichier.size() == prefixe.size() + longueur_aleatoire && fichier.starts_with(prefixe);
        });
    };
    std::error_code erreur;
    for (fs::directory_iterator i(dossier_de(cible), erreur), fin; !erreur && i != fin; i.increment(erreur)) {
        std::error_code type;
        if (reste(i->path().filename().wstring()) && i->is_regular_file(type)) {
            // A program set aside that still runs refuses; the next start tries again.
            ::DeleteFileW(i->path().c_str());
        }
    }
}

Resultat<void> remettre_le_precedent(const fs::path& cible)
{
    const fs::path precedent = chemin_du_precedent(cible);
    if (!existe(precedent)) {
        return Echec("aucune version precedente");
    }
    // The refused program may still run: it can only be renamed, not removed.
    std::optional<fs::path> ecarte;
    if (existe(cible)) {
        ecarte = nom_aleatoire(cible, suffixe_ecarte);
        if (!renommer(cible, *ecarte)) {
            return Echec(fmt::format("retour impossible : {}", raison()));
        }
    }
    if (!renommer(precedent, cible)) {
        // Saved before the rename back, which can change the last error. When that rename
        // succeeds, a failed return leaves the folder as it was.
        const DWORD code = ::GetLastError();
        if (ecarte) {
            (void)renommer(*ecarte, cible);
        }
        return Echec(fmt::format("retour impossible : {}", raison(code)));
    }
    if (ecarte) {
        ::DeleteFileW(ecarte->c_str()); // done now when it no longer runs
    }
    return {};
}

Resultat<void> oublier_le_precedent(const fs::path& cible)
{
    const fs::path precedent = chemin_du_precedent(cible);
    if (::DeleteFileW(precedent.c_str()) != 0) {
        return {};
    }
    const DWORD code = ::GetLastError();
    // A previous program already gone counts as success, so the call can be repeated.
    if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND) {
        return {};
    }
    // Still running (the process that installed the new one): set aside.
    if (!mettre_a_l_ecart(cible, precedent)) {
        return Echec(fmt::format("version precedente non retiree : {}", raison()));
    }
    return {};
}

// Up to the first rename the program keeps its name and contents, and a failure costs only the
// temporary file. If the run stops between the two renames, the next nettoyer_les_restes puts the
// previous program back.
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
    nettoyer_les_restes(cible);
    // Declared before the handle so that it is destroyed after it: the file is opened without
    // sharing, and DeleteFileW could not remove it on an early return while it is still open.
    FichierProvisoire provisoire;
    Poignee fichier;
    const bool cree = sous_un_nom_neuf(cible, suffixe_maj, [&](const fs::path& nom) {
        fichier =
            poignee(::CreateFileW(nom.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
        // Followed only once it was made here, so that a file already bearing the drawn name is
        // not deleted.
        if (fichier) {
            provisoire.suivre(nom);
        }
        return static_cast<bool>(fichier);
    });
    if (!cree) {
        const DWORD code = ::GetLastError();
        return Echec(fmt::format("dossier de l'executable non inscriptible : {} : {}", en_texte(dossier_de(cible)),
                                 raison(code)));
    }
    etape(EtapeDuRemplacement::cree);
    if (auto ecrit = tout_ecrire(fichier.get(), octets); !ecrit) {
        return ecrit;
    }
    etape(EtapeDuRemplacement::ecrit);
    // The contents must reach the disk before the renames, or a power cut could leave the
    // program's name on an incomplete file. release gives up ownership, so the handle is not
    // closed twice.
    if (::FlushFileBuffers(fichier.get()) == 0 || ::CloseHandle(fichier.release()) == 0) {
        return Echec(fmt::format("ecriture impossible : {}", raison()));
    }
    etape(EtapeDuRemplacement::synchronise);

    // A previous program left by an install never concluded gives way first.
    const fs::path precedent = chemin_du_precedent(cible);
    // renommer does not overwrite, so this name must be free. A previous program that still runs
    // cannot be deleted and is renamed away instead; only when both fail does the replacement
    // stop.
    if (existe(precedent) && ::DeleteFileW(precedent.c_str()) == 0 && !mettre_a_l_ecart(cible, precedent)) {
        return Echec(fmt::format("version precedente non gardee : {}", raison()));
    }
    if (!renommer(cible, precedent)) {
        return Echec(fmt::format("version precedente non gardee : {}", raison()));
    }
    etape(EtapeDuRemplacement::mis_de_cote);
    if (!renommer(provisoire.chemin(), cible)) {
        // The old program is given its name back, while provisoire still follows the new file and
        // deletes it on return.
        const DWORD code = ::GetLastError();
        (void)renommer(precedent, cible);
        return Echec(fmt::format("remplacement impossible : {}", raison(code)));
    }
    provisoire.garder();
    etape(EtapeDuRemplacement::renomme);
    // The new program is already in place, so failing to drop the old one does not turn the result
    // into an error.
    if (!garder_le_precedent) {
        (void)oublier_le_precedent(cible);
    }
    return {};
}

} // namespace quillmoor::plateforme::systeme
