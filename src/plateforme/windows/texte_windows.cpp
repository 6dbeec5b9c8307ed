/*
 * Converts text between UTF-8 and UTF-16 with the Win32 calls, and turns system error codes into
 * readable UTF-8. Both conversions follow one scheme: a first call measures the output, a second
 * fills a string of exactly that size. Error texts go through the UTF-16 to UTF-8 conversion, and
 * a message that cannot be fetched or converted falls back to the bare number.
 */
#include "plateforme/windows/texte_windows.hpp"

#include <windows.h>

#include <fmt/format.h>

#include <climits>
#include <memory>

namespace quillmoor::plateforme::systeme {

Resultat<std::wstring> en_utf16(std::string_view texte)
{
    // The API answers 0 for a zero length, which is also its failure value: empty text has to
    // leave before the measuring call.
    if (texte.empty()) {
        return std::wstring();
    }
    if (texte.size() > INT_MAX) {
        return Echec("texte trop long");
    }
    const auto n = static_cast<int>(texte.size());
    const int taille = ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, texte.data(), n, nullptr, 0);
    if (taille <= 0) {
        return Echec("texte invalide : pas de l'UTF-8");
    }
    std::wstring sortie(static_cast<std::size_t>(taille), L'\0');
    ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, texte.data(), n, sortie.data(), taille);
    return sortie;
}

Resultat<std::string> en_utf8(std::wstring_view texte)
{
    if (texte.empty()) {
        return std::string();
    }
    if (texte.size() > INT_MAX) {
        return Echec("texte trop long");
    }
    const auto n = static_cast<int>(texte.size());
    const int taille =
        ::WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, texte.data(), n, nullptr, 0, nullptr, nullptr);
    if (taille <= 0) {
        return Echec("texte invalide : pas de l'UTF-16");
    }
    std::string sortie(static_cast<std::size_t>(taille), '\0');
    ::WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, texte.data(), n, sortie.data(), taille, nullptr, nullptr);
    return sortie;
}

std::string texte_de_l_erreur(unsigned long code)
{
    return texte_de_l_erreur(code, nullptr);
}

std::string texte_de_l_erreur(unsigned long code, const wchar_t* module)
{
    struct Liberer {
        void operator()(wchar_t* p) const { ::LocalFree(p); }
    };
    // A lookup only: the module is not loaded by it. If it is not already in the process, the
    // handle is null and the system table alone is searched.
    const HMODULE source = module != nullptr ? ::GetModuleHandleW(module) : nullptr;
    wchar_t* brut = nullptr;
    const DWORD n = ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                         (source != nullptr ? FORMAT_MESSAGE_FROM_HMODULE : 0) |
                                         FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_MAX_WIDTH_MASK,
                                     source, code, 0, reinterpret_cast<wchar_t*>(&brut), 0, nullptr);
    // FORMAT_MESSAGE_ALLOCATE_BUFFER makes the system allocate the text, which has to go back
    // through LocalFree.
    const std::unique_ptr<wchar_t, Liberer> tampon(brut);
    if (n == 0 || !tampon) {
        return fmt::format("erreur {}", code);
    }
    std::wstring_view texte(tampon.get(), n);
    // Trailing blanks would split the text from its code: "Access is denied. " with code 5 becomes
    // "Access is denied. (erreur 5)".
    while (!texte.empty() && (texte.back() == L' ' || texte.back() == L'\r' || texte.back() == L'\n')) {
        texte.remove_suffix(1);
    }
    auto utf8 = en_utf8(texte);
    return utf8 ? fmt::format("{} (erreur {})", *utf8, code) : fmt::format("erreur {}", code);
}

} // namespace quillmoor::plateforme::systeme
