/*
 * Finds the user a process runs as and gives the SID as text. For a pipe, the server's process id
 * is asked of the system, that process is opened, and the token lookup used for any process does
 * the rest. System failures come back as the system's text for the error code.
 */
#include "plateforme/windows/utilisateur.hpp"

#include "plateforme/windows/poignee.hpp"
#include "plateforme/windows/texte_windows.hpp"

// After windows.h, which it needs.
#include <sddl.h>

#include <memory>
#include <vector>

namespace quillmoor::plateforme::systeme {

Resultat<std::string> utilisateur_du_processus(HANDLE processus)
{
    HANDLE brut = nullptr;
    if (::OpenProcessToken(processus, TOKEN_QUERY, &brut) == 0) {
        return Echec(texte_de_l_erreur(::GetLastError()));
    }
    const Poignee jeton(brut);
    // Filled by the sizing call, then rounded up to 8-byte words: 44 bytes need (44 + 7) / 8 = 6
    // of them.
    DWORD taille = 0;
    ::GetTokenInformation(jeton.get(), TokenUser, nullptr, 0, &taille);
    // TOKEN_USER holds a pointer into the same buffer: its alignment, not a char's.
    std::vector<std::uint64_t> tampon((taille + sizeof(std::uint64_t) - 1) / sizeof(std::uint64_t));
    if (taille == 0 || ::GetTokenInformation(jeton.get(), TokenUser, tampon.data(), taille, &taille) == 0) {
        return Echec(texte_de_l_erreur(::GetLastError()));
    }
    wchar_t* texte = nullptr;
    if (::ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(tampon.data())->User.Sid, &texte) == 0) {
        return Echec(texte_de_l_erreur(::GetLastError()));
    }
    struct Liberer {
        void operator()(wchar_t* p) const { ::LocalFree(p); }
    };
    // The SID string is allocated by the system and freed with LocalFree, after the conversion has
    // made its own copy.
    const std::unique_ptr<wchar_t, Liberer> sid(texte);
    return en_utf8(sid.get());
}

Resultat<std::string> utilisateur_du_serveur(HANDLE tube)
{
    ULONG pid = 0;
    if (::GetNamedPipeServerProcessId(tube, &pid) == 0) {
        return Echec(texte_de_l_erreur(::GetLastError()));
    }
    // The limited query right is enough to open the process token.
    const Poignee processus = poignee(::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid));
    if (!processus) {
        return Echec(texte_de_l_erreur(::GetLastError()));
    }
    return utilisateur_du_processus(processus.get());
}

} // namespace quillmoor::plateforme::systeme
