/*
 * Reads, writes and deletes secrets as generic credentials of the Windows store. The three
 * operations build the same target name from the entry, so what one writes the others find.
 * Secrets arrive and leave as UTF-8 but are stored as UTF-16 bytes, hence the conversions and size
 * checks on both paths. No state is kept between calls.
 */
#include "plateforme/windows/coffre_credentiel.hpp"

#include "plateforme/windows/texte_windows.hpp"

#include <windows.h>

// After windows.h, which it needs.
#include <wincred.h>

#include <fmt/format.h>

#include <cstring>

namespace quillmoor::plateforme::systeme {
namespace {

// The store's limit since Windows 7 (5 × 512 bytes); mingw-w64's <wincred.h>
// still defines CRED_MAX_CREDENTIAL_BLOB_SIZE as the older 512.
constexpr std::size_t taille_maximale_du_secret = 2560;

// CredReadW returns a single block holding the structure and what it points to, so the blob must
// be copied out before this runs.
struct LibererLeCredentiel {
    void operator()(CREDENTIALW* c) const { ::CredFree(c); }
};

// User "a" and service "b" give "a.b". Text that is not valid UTF-8 fails here, before the store
// is touched.
Resultat<std::wstring> cible(const EntreeDuTrousseau& entree)
{
    return en_utf16(entree.utilisateur + "." + entree.service);
}

class CoffreCredentiel final : public Coffre {
public:
    // Tells apart three outcomes: the secret, an empty optional when the entry does not exist, and
    // a failure for everything else.
    Resultat<std::optional<std::string>> lire(const EntreeDuTrousseau& entree) override
    {
        const auto nom = cible(entree);
        if (!nom) {
            return Echec(nom.error());
        }
        CREDENTIALW* brut = nullptr;
        if (::CredReadW(nom->c_str(), CRED_TYPE_GENERIC, 0, &brut) == 0) {
            const DWORD e = ::GetLastError();
            if (e == ERROR_NOT_FOUND) {
                return std::optional<std::string>();
            }
            return Echec(texte_de_l_erreur(e));
        }
        const std::unique_ptr<CREDENTIALW, LibererLeCredentiel> credentiel(brut);
        // Another program may have written anything here: an odd size or bad
        // UTF-16 is refused, not cut.
        const DWORD taille = credentiel->CredentialBlobSize;
        // The store counts bytes and a UTF-16 unit takes two: 10 bytes make 5 units, while 5 bytes
        // are refused.
        if (taille % 2 != 0) {
            return Echec(fmt::format("secret illisible dans le coffre : {} octets, pas de l'UTF-16", taille));
        }
        std::wstring texte(taille / 2, L'\0');
        // An empty secret is valid and gives an empty string; its blob pointer may be null, so it
        // is not read.
        if (taille > 0) {
            std::memcpy(texte.data(), credentiel->CredentialBlob, taille);
        }
        auto secret = en_utf8(texte);
        if (!secret) {
            return Echec(fmt::format("secret illisible dans le coffre : {}", secret.error()));
        }
        return std::optional<std::string>(std::move(*secret));
    }

    // Replaces the secret if the target already exists. Conversions and the length check come
    // first, so a refused secret leaves the stored one as it was.
    Resultat<void> ecrire(const EntreeDuTrousseau& entree, std::string_view secret) override
    {
        const auto nom = cible(entree);
        const auto utilisateur = en_utf16(entree.utilisateur);
        if (!nom || !utilisateur) {
            return Echec(!nom ? nom.error() : utilisateur.error());
        }
        auto texte = en_utf16(secret);
        if (!texte) {
            return Echec(fmt::format("secret refuse : {}", texte.error()));
        }
        const std::size_t octets = texte->size() * sizeof(wchar_t);
        // The limit applies to the UTF-16 form: 1280 ASCII characters make 2560 bytes and pass,
        // 1281 make 2562 and are refused. A character outside the basic plane counts for 4 bytes.
        if (octets > taille_maximale_du_secret) {
            return Echec(fmt::format("secret trop long pour le coffre : {} octets en UTF-16, {} au plus", octets,
                                     taille_maximale_du_secret));
        }
        CREDENTIALW credentiel{};
        credentiel.Type = CRED_TYPE_GENERIC;
        // The structure's fields are not const, though CredWriteW only reads them. It holds bare
        // pointers, so nom, utilisateur and texte must live until the call returns.
        credentiel.TargetName = const_cast<wchar_t*>(nom->c_str());
        credentiel.UserName = const_cast<wchar_t*>(utilisateur->c_str());
        credentiel.CredentialBlobSize = static_cast<DWORD>(octets);
        credentiel.CredentialBlob = reinterpret_cast<BYTE*>(texte->data());
        // Enterprise: it follows the user's roaming profile to another computer,
        // as the token's folder does.
        credentiel.Persist = CRED_PERSIST_ENTERPRISE;
        credentiel.Comment = const_cast<wchar_t*>(L"Jeton de connexion de Quillmoor");
        const BOOL ecrit = ::CredWriteW(&credentiel, 0);
        // Saved at once, before another call can overwrite the thread's last error.
        const DWORD e = ::GetLastError();
        ::SecureZeroMemory(texte->data(), octets);
        if (ecrit == 0) {
            return Echec(texte_de_l_erreur(e));
        }
        return {};
    }

    // True when an entry was deleted, false when there was none: deleting twice is not a failure.
    Resultat<bool> effacer(const EntreeDuTrousseau& entree) override
    {
        const auto nom = cible(entree);
        if (!nom) {
            return Echec(nom.error());
        }
        if (::CredDeleteW(nom->c_str(), CRED_TYPE_GENERIC, 0) == 0) {
            const DWORD e = ::GetLastError();
            if (e == ERROR_NOT_FOUND) {
                return false;
            }
            return Echec(texte_de_l_erreur(e));
        }
        return true;
    }
};

} // namespace

std::unique_ptr<Coffre> creer_coffre_credentiel()
{
    return std::make_unique<CoffreCredentiel>();
}

} // namespace quillmoor::plateforme::systeme
