/*
 * Starts the program at logon, or stops doing so, through two registry values of the current user
 * that bear the same name: the command line under Run and the approval state under
 * StartupApproved. The entry is active only when the first exists and the second does not forbid
 * it, so `actif` reads both, and `activer` and `desactiver` change both, Run first. The free
 * functions below open the key anew for each access and treat a missing key or value as an
 * ordinary case.
 */
#include "plateforme/windows/demarrage_registre.hpp"

#include "plateforme/windows/texte_windows.hpp"

#include <windows.h>

#include <fmt/format.h>

#include <array>
#include <memory>
#include <optional>
#include <type_traits>
#include <vector>

namespace quillmoor::plateforme::systeme {
namespace {

constexpr const wchar_t* cle_run = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
constexpr const wchar_t* cle_approbation =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\StartupApproved\\Run";
// Larger values are no entry this program wrote: they are refused, not read.
constexpr DWORD taille_maximale = 64 * 1024;

// HKEY is itself a pointer type, so the unique_ptr is declared on what it points to; RegCloseKey
// does not run for a null key.
struct FermerLaCle {
    void operator()(HKEY cle) const { ::RegCloseKey(cle); }
};
using Cle = std::unique_ptr<std::remove_pointer_t<HKEY>, FermerLaCle>;

// Has three outcomes: an error, an open key, or a null `Cle` when the key does not exist. Callers
// that pass `creer` as false must test both the result and the pointer in it.
Resultat<Cle> ouvrir(const wchar_t* chemin, bool creer)
{
    HKEY brute = nullptr;
    const LSTATUS e = creer ? ::RegCreateKeyExW(HKEY_CURRENT_USER, chemin, 0, nullptr, 0, KEY_READ | KEY_WRITE, nullptr,
                                                &brute, nullptr)
                            : ::RegOpenKeyExW(HKEY_CURRENT_USER, chemin, 0, KEY_READ | KEY_WRITE, &brute);
    if (e == ERROR_FILE_NOT_FOUND) {
        return Cle();
    }
    if (e != ERROR_SUCCESS) {
        return Echec(texte_de_l_erreur(static_cast<unsigned long>(e)));
    }
    return Cle(brute);
}

// The bytes as the registry holds them: neither the type nor a terminating NUL is guaranteed,
// since any program can write there.
struct Valeur {
    DWORD type = REG_NONE;
    std::vector<BYTE> octets;
};

// The value, or nothing when the key or the value is missing.
Resultat<std::optional<Valeur>> lire(const wchar_t* chemin, const std::wstring& nom)
{
    auto cle = ouvrir(chemin, false);
    if (!cle) {
        return Echec(cle.error());
    }
    if (!*cle) {
        return std::optional<Valeur>();
    }
    Valeur v;
    DWORD taille = 0;
    // Without a buffer, this call only reports the type and the size in bytes, so that the size
    // can be checked before anything is allocated.
    LSTATUS e = ::RegQueryValueExW(cle->get(), nom.c_str(), nullptr, &v.type, nullptr, &taille);
    if (e == ERROR_FILE_NOT_FOUND) {
        return std::optional<Valeur>();
    }
    if (e != ERROR_SUCCESS) {
        return Echec(texte_de_l_erreur(static_cast<unsigned long>(e)));
    }
    if (taille > taille_maximale) {
        // The bound, not the size: wine counts in it a terminator the value lacks.
        return Echec(fmt::format("valeur du registre trop grande : plus de {} octets", taille_maximale));
    }
    v.octets.resize(taille);
    // `taille` goes in as the buffer's size and comes out as the bytes written. A value that grew
    // since the first call fails here with an error; one that shrank is cut to its real size
    // below.
    e = ::RegQueryValueExW(cle->get(), nom.c_str(), nullptr, &v.type, v.octets.data(), &taille);
    if (e != ERROR_SUCCESS) {
        return Echec(texte_de_l_erreur(static_cast<unsigned long>(e)));
    }
    v.octets.resize(taille);
    return std::optional<Valeur>(std::move(v));
}

// A missing key or value counts as success, so erasing twice gives the same result as once.
Resultat<void> effacer(const wchar_t* chemin, const std::wstring& nom)
{
    auto cle = ouvrir(chemin, false);
    if (!cle) {
        return Echec(cle.error());
    }
    if (!*cle) {
        return {};
    }
    const LSTATUS e = ::RegDeleteValueW(cle->get(), nom.c_str());
    if (e != ERROR_SUCCESS && e != ERROR_FILE_NOT_FOUND) {
        return Echec(texte_de_l_erreur(static_cast<unsigned long>(e)));
    }
    return {};
}

// Creates the key when it is missing. `taille` is in bytes, and for a string it includes the
// terminating NUL.
Resultat<void> ecrire(const wchar_t* chemin, const std::wstring& nom, DWORD type, const void* octets, DWORD taille)
{
    auto cle = ouvrir(chemin, true);
    if (!cle) {
        return Echec(cle.error());
    }
    const LSTATUS e = ::RegSetValueExW(cle->get(), nom.c_str(), 0, type, static_cast<const BYTE*>(octets), taille);
    if (e != ERROR_SUCCESS) {
        return Echec(texte_de_l_erreur(static_cast<unsigned long>(e)));
    }
    return {};
}

class DemarrageRegistre final : public DemarrageSysteme {
public:
    DemarrageRegistre(std::wstring nom, std::filesystem::path executable)
        : nom_(std::move(nom)), executable_(std::move(executable))
    {
    }

    Resultat<bool> actif() override
    {
        auto run = lire(cle_run, nom_);
        if (!run) {
            return Echec(run.error());
        }
        if (!*run) {
            return false;
        }
        // Only a command line starts anything: another type is no entry of ours.
        if ((*run)->type != REG_SZ && (*run)->type != REG_EXPAND_SZ) {
            return Echec(fmt::format("valeur de demarrage illisible : type {} au lieu d'une chaine", (*run)->type));
        }
        auto approbation = lire(cle_approbation, nom_);
        if (!approbation) {
            return Echec(approbation.error());
        }
        // No state yet means approved; the Settings app sets an odd first byte
        // when the user switches the entry off.
        if (!*approbation || (*approbation)->octets.empty()) {
            return true;
        }
        // Only the lowest bit decides: 2 is even, so the entry is active; 3 is odd, so it is
        // switched off.
        return ((*approbation)->octets.front() & 1U) == 0;
    }

    Resultat<void> activer() override
    {
        // Without the quotes, a path with a space could be cut at that space and its remainder
        // taken for arguments.
        const std::wstring commande = L"\"" + executable_.wstring() + L"\"";
        // One unit more for the NUL, then bytes: a quoted command of 10 characters gives 11 units,
        // 22 bytes.
        if (auto r = ecrire(cle_run, nom_, REG_SZ, commande.c_str(),
                            static_cast<DWORD>((commande.size() + 1) * sizeof(wchar_t)));
            !r) {
            return r;
        }
        // Approved, as the Settings app writes it: 2, then a zero time.
        constexpr std::array<BYTE, 12> approuve{2};
        // Also replaces an odd state left by the Settings app, without which the new Run value
        // would stay switched off.
        return ecrire(cle_approbation, nom_, REG_BINARY, approuve.data(), approuve.size());
    }

    Resultat<void> desactiver() override
    {
        // When this fails, the approval state is left as it was, and the entry may still be
        // active.
        if (auto r = effacer(cle_run, nom_); !r) {
            return r;
        }
        return effacer(cle_approbation, nom_);
    }

private:
    std::wstring nom_;
    std::filesystem::path executable_;
};

} // namespace

// A name that is not valid UTF-8 is replaced by a fixed one, so the function returns an object in
// that case too.
std::unique_ptr<DemarrageSysteme> creer_demarrage_registre(std::string nom, std::filesystem::path executable)
{
    auto large = en_utf16(nom);
    return std::make_unique<DemarrageRegistre>(large ? std::move(*large) : std::wstring(L"Quillmoor"),
                                               std::move(executable));
}

std::filesystem::path executable_du_processus()
{
    std::wstring chemin(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = ::GetModuleFileNameW(nullptr, chemin.data(), static_cast<DWORD>(chemin.size()));
        if (n == 0) {
            return {};
        }
        // A path that does not fit is cut and the buffer's full size returned, so only a smaller
        // `n` proves it whole. The buffer then doubles: 260, 520, 1040 units.
        if (n < chemin.size()) {
            chemin.resize(n);
            return chemin;
        }
        chemin.resize(chemin.size() * 2);
    }
}

} // namespace quillmoor::plateforme::systeme
