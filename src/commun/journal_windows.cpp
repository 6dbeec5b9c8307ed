/*
 * Appends a batch to the journal through Win32 calls: the folder is made if missing, a lock file
 * beside the journal is locked, a journal that would outgrow its limit is moved aside, then the
 * batch is written. A step that fails returns early with its name and the system's text, while
 * destructors release the lock and handles.
 */
#include "commun/journal.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <system_error>

#include <windows.h>

namespace quillmoor {
namespace {

class Poignee {
public:
    explicit Poignee(HANDLE h) : h_(h) {}
    Poignee(const Poignee&) = delete;
    Poignee& operator=(const Poignee&) = delete;
    ~Poignee()
    {
        if (h_ != INVALID_HANDLE_VALUE) {
            ::CloseHandle(h_);
        }
    }
    [[nodiscard]] HANDLE get() const { return h_; }

private:
    HANDLE h_;
};

// Reads the thread's last error, so call it before another Win32 call can replace that value.
std::string erreur_systeme(std::string_view quoi)
{
    return fmt::format("{} : {}", quoi, std::system_category().message(static_cast<int>(::GetLastError())));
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
    }
    // Every process that writes the journal holds this lock for its whole batch,
    // so a rotation never loses or splits another process's lines.
    auto chemin_du_verrou = fichier;
    chemin_du_verrou += ".verrou";
    // The lock has its own file because the journal itself gets renamed. Full sharing lets other
    // processes open it and wait at the lock.
    Poignee verrou(::CreateFileW(chemin_du_verrou.c_str(), GENERIC_READ | GENERIC_WRITE,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                                 FILE_ATTRIBUTE_NORMAL, nullptr));
    if (verrou.get() == INVALID_HANDLE_VALUE) {
        return Echec(erreur_systeme("verrou"));
    }
    OVERLAPPED zone{};
    if (::LockFileEx(verrou.get(), LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &zone) == 0) {
        return Echec(erreur_systeme("verrou"));
    }
    // Declared after `verrou`, so destroyed before it: the unlock runs while the handle is still
    // open.
    struct Deverrouiller {
        HANDLE h;
        ~Deverrouiller()
        {
            OVERLAPPED z{};
            ::UnlockFileEx(h, 0, 1, 0, &z);
        }
    } deverrouiller{verrou.get()};

    WIN32_FILE_ATTRIBUTE_DATA attributs{};
    // A journal that does not exist yet fails here and simply skips the rotation.
    if (::GetFileAttributesExW(fichier.c_str(), GetFileExInfoStandard, &attributs) != 0) {
        const auto taille = (static_cast<std::uintmax_t>(attributs.nFileSizeHigh) << 32U) | attributs.nFileSizeLow;
        // With a limit of 1000, a 900-byte file and a 200-byte batch rotate. An empty file stays,
        // even if the batch alone exceeds the limit.
        if (taille > 0 && taille + lot.size() > limite &&
            ::MoveFileExW(fichier.c_str(), fichier_precedent_du_journal(fichier).c_str(), MOVEFILE_REPLACE_EXISTING) ==
                0) {
            return Echec(erreur_systeme("rotation"));
        }
    }
    Poignee sortie(::CreateFileW(fichier.c_str(), FILE_APPEND_DATA,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                                 FILE_ATTRIBUTE_NORMAL, nullptr));
    if (sortie.get() == INVALID_HANDLE_VALUE) {
        return Echec(erreur_systeme("ouverture"));
    }
    const char* p = lot.data();
    std::size_t reste = lot.size();
    while (reste > 0) {
        DWORD ecrits = 0;
        // `WriteFile` counts in a DWORD, so a larger batch goes out in pieces of at most 1 MiB.
        const auto morceau = static_cast<DWORD>(std::min<std::size_t>(reste, 1U << 20U));
        // Zero bytes written counts as failure, otherwise `reste` would never shrink.
        if (::WriteFile(sortie.get(), p, morceau, &ecrits, nullptr) == 0 || ecrits == 0) {
            return Echec(erreur_systeme("ecriture"));
        }
        p += ecrits;
        reste -= ecrits;
    }
    return {};
}

} // namespace quillmoor
