/*
 * Installs an update by writing the received installer bytes to a randomly named file, starting
 * that file in passive mode and ending this process at once. `remplacer` drives this path and
 * comes back to its caller only with a failure. Writing and cleaning share one name pattern: what
 * `nom_aleatoire` makes, `nom_d_installateur` recognises, so leftovers can be deleted, once per
 * process, before a new installer is written. Keeping or restoring the previous program is handed
 * to the functions of remplacement.hpp.
 */
#include "plateforme/windows/installateur_nsis.hpp"

#include "plateforme/windows/poignee.hpp"
#include "plateforme/windows/remplacement.hpp"
#include "plateforme/windows/texte_windows.hpp"

#include <windows.h>

#include <fmt/format.h>

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <random>
#include <string>
#include <utility>

namespace quillmoor::plateforme::systeme {
namespace {

namespace fs = std::filesystem;

constexpr std::wstring_view prefixe = L"quillmoor-installation-";
constexpr std::wstring_view extension = L".exe";
constexpr std::size_t longueur_aleatoire = 6;

fs::path dossier_temporaire()
{
    // GetTempPathW returns the length without the final null on success, and the size it needs
    // when the buffer is too small, which `n > chemin.size()` catches. Either failure gives an
    // empty path, which `lancer_l_installateur` turns into an error.
    std::wstring chemin(MAX_PATH + 1, L'\0');
    const DWORD n = ::GetTempPathW(static_cast<DWORD>(chemin.size()), chemin.data());
    if (n == 0 || n > chemin.size()) {
        return {};
    }
    chemin.resize(n);
    return fs::path(chemin);
}

std::wstring nom_aleatoire()
{
    static constexpr std::wstring_view lettres = L"abcdefghijklmnopqrstuvwxyz0123456789";
    // One generator per thread, seeded at its first use, so concurrent calls need no lock.
    thread_local std::mt19937 generateur{std::random_device{}()};
    std::uniform_int_distribution<std::size_t> tirage(0, lettres.size() - 1);
    std::wstring nom(prefixe);
    for (std::size_t i = 0; i < longueur_aleatoire; ++i) {
        nom += lettres[tirage(generateur)];
    }
    return nom + std::wstring(extension);
}

// The expected length is 23 + 6 + 4 = 33 characters. Checking it exactly rejects longer names that
// merely begin and end alike; the six characters in the middle are not looked at.
bool nom_d_installateur(const std::wstring& nom)
{
    return nom.size() == prefixe.size() + longueur_aleatoire + extension.size() && nom.starts_with(prefixe) &&
           nom.ends_with(extension);
}

Resultat<void> tout_ecrire(HANDLE fichier, std::string_view octets)
{
    while (!octets.empty()) {
        // WriteFile counts in a DWORD, so a large input goes in pieces of at most 1 GiB: 2.5 GiB
        // takes writes of 1, 1 and 0.5 GiB.
        const auto morceau = static_cast<DWORD>(std::min<std::size_t>(octets.size(), 1U << 30));
        DWORD ecrits = 0;
        // A write of zero bytes counts as a failure, since the loop would otherwise never advance.
        if (::WriteFile(fichier, octets.data(), morceau, &ecrits, nullptr) == 0 || ecrits == 0) {
            return Echec(fmt::format("installateur non ecrit : {}", texte_de_l_erreur(::GetLastError())));
        }
        octets.remove_prefix(ecrits);
    }
    return {};
}

class InstallateurNsis final : public Installateur {
public:
    InstallateurNsis(fs::path executable, fs::path dossier)
        : executable_(std::move(executable)), dossier_(std::move(dossier))
    {
    }

    std::string plateforme() const override { return plateforme_de_ce_programme(); }
    std::optional<Obstacle> obstacle() const override
    {
        nettoyer();
        if (executable_.empty() || !executable_.has_filename()) {
            return Obstacle{.empechement = Empechement::programme_introuvable};
        }
        return std::nullopt;
    }
    Resultat<void> remplacer(std::string_view octets) override
    {
        // Must come before the launch: the pattern used for cleaning also matches the file about
        // to be written.
        nettoyer();
        if (auto lance = lancer_l_installateur(octets, dossier()); !lance) {
            return lance;
        }
        // The installer waits for this process to end before it replaces the
        // program: nothing of it may outlive this point. What the shell keeps
        // is on disk already (the window's place, the hidden-restart marker).
        std::fflush(stderr);
        ::TerminateProcess(::GetCurrentProcess(), 0);
        return Echec("installateur non lance : le programme ne s'est pas arrete");
    }

    // The installer of an update keeps the previous program beside the new
    // one, under the name an install in place gives it, and watches the new
    // one until it removes it (its ready point), or puts it back.
    bool programme_a_l_essai() const override
    {
        return !executable_.empty() &&
               ::GetFileAttributesW(chemin_du_precedent(executable_).c_str()) != INVALID_FILE_ATTRIBUTES;
    }
    Resultat<void> garder_le_programme() override { return oublier_le_precedent(executable_); }
    Resultat<void> revenir_au_precedent() override { return remettre_le_precedent(executable_); }

private:
    fs::path dossier() const { return dossier_.empty() ? dossier_temporaire() : dossier_; }

    // Once per process, off the launch path: the callers run on the blocking pool.
    void nettoyer() const
    {
        std::call_once(nettoye_, [this] { retirer_les_anciens_installateurs(dossier()); });
    }

    const fs::path executable_;
    const fs::path dossier_;
    // Mutable because `obstacle`, a const method, may be the first to trigger the cleaning.
    mutable std::once_flag nettoye_;
};

} // namespace

Resultat<void> lancer_l_installateur(std::string_view octets, const fs::path& dossier)
{
    if (dossier.empty()) {
        return Echec("installateur non ecrit : dossier temporaire introuvable");
    }
    fs::path chemin;
    Poignee fichier;
    // Only a name already taken is worth another draw, 16 at most; any other error, such as a
    // missing folder, would come back each time and ends the loop.
    for (int essai = 0; essai < 16 && !fichier; ++essai) {
        chemin = dossier / nom_aleatoire();
        // CREATE_NEW refuses to reuse an existing file, and the zero share mode keeps others from
        // opening this one while it is being written.
        fichier = poignee(
            ::CreateFileW(chemin.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!fichier && ::GetLastError() != ERROR_FILE_EXISTS && ::GetLastError() != ERROR_ALREADY_EXISTS) {
            break;
        }
    }
    if (!fichier) {
        return Echec(fmt::format("installateur non ecrit : {}", texte_de_l_erreur(::GetLastError())));
    }
    auto ecrit = tout_ecrire(fichier.get(), octets);
    // The file must be closed before it is started, because a handle open for writing blocks its
    // execution. `release` comes only after a successful flush: if the flush fails, the handle
    // stays owned and the `reset` below closes it; otherwise it is not closed twice.
    if (ecrit && (::FlushFileBuffers(fichier.get()) == 0 || ::CloseHandle(fichier.release()) == 0)) {
        ecrit = Echec(fmt::format("installateur non ecrit : {}", texte_de_l_erreur(::GetLastError())));
    }
    if (!ecrit) {
        // The file was opened without delete sharing, so it has to be closed before DeleteFileW
        // can remove it.
        fichier.reset();
        ::DeleteFileW(chemin.c_str());
        return ecrit;
    }
    // The quotes keep a folder with spaces in one argument. The string is not const because
    // CreateProcessW may write into the command line it is given.
    std::wstring ligne = L"\"" + chemin.wstring() + L"\" " + std::wstring(mode_passif);
    STARTUPINFOW demarrage{.cb = sizeof(STARTUPINFOW)};
    PROCESS_INFORMATION processus{};
    if (::CreateProcessW(chemin.c_str(), ligne.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &demarrage,
                         &processus) == 0) {
        // Saved first, since DeleteFileW may overwrite the last error.
        const DWORD code = ::GetLastError();
        ::DeleteFileW(chemin.c_str());
        return Echec(fmt::format("installateur non lance : {}", texte_de_l_erreur(code)));
    }
    ::CloseHandle(processus.hThread);
    ::CloseHandle(processus.hProcess);
    return {};
}

void retirer_les_anciens_installateurs(const fs::path& dossier)
{
    if (dossier.empty()) {
        return;
    }
    std::error_code erreur;
    for (fs::directory_iterator i(dossier, erreur), fin; !erreur && i != fin; i.increment(erreur)) {
        // Kept apart from `erreur` so that one entry whose type cannot be read is skipped without
        // ending the walk. A folder that cannot be opened just ends the loop: cleaning reports
        // nothing.
        std::error_code type;
        if (nom_d_installateur(i->path().filename().wstring()) && i->is_regular_file(type)) {
            ::DeleteFileW(i->path().c_str()); // one still running refuses: the next start
        }
    }
}

std::unique_ptr<Installateur> creer_installateur_nsis(fs::path executable, fs::path dossier)
{
    return std::make_unique<InstallateurNsis>(std::move(executable), std::move(dossier));
}

} // namespace quillmoor::plateforme::systeme
