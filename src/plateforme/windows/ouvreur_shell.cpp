#include "plateforme/windows/ouvreur_shell.hpp"

#include "plateforme/windows/texte_windows.hpp"

#include <windows.h>

#include <shellapi.h>

#include <fmt/format.h>

#include <string>

namespace quillmoor::plateforme::systeme {
namespace {

// "http://" or "https://" in any letter case, then a host: nothing the shell
// could take for a path, a program or another handler.
bool adresse_web(std::string_view url)
{
    const auto commence = [&](std::string_view prefixe) {
        if (url.size() <= prefixe.size()) {
            return false;
        }
        for (std::size_t i = 0; i < prefixe.size(); ++i) {
            const char c = url[i];
            const char minuscule = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
            if (minuscule != prefixe[i]) {
                return false;
            }
        }
        return true;
    };
    if (!commence("https://") && !commence("http://")) {
        return false;
    }
    // No control character nor space: one address, as the browser gets it.
    for (const char c : url) {
        if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7F || c == '"') {
            return false;
        }
    }
    return true;
}

class OuvreurShell final : public Ouvreur {
public:
    Resultat<void> ouvrir(std::string_view url) override
    {
        if (!adresse_web(url)) {
            return Echec(fmt::format("ouverture impossible : adresse refusee : {}", url));
        }
        const auto adresse = en_utf16(url);
        if (!adresse) {
            return Echec(fmt::format("ouverture impossible : {}", adresse.error()));
        }
        const auto code = reinterpret_cast<INT_PTR>(
            ::ShellExecuteW(nullptr, L"open", adresse->c_str(), nullptr, nullptr, SW_SHOWNORMAL));
        if (code <= 32) {
            return Echec(fmt::format("ouverture impossible : {}", texte_de_l_erreur(static_cast<unsigned long>(code))));
        }
        return {};
    }
};

} // namespace

std::unique_ptr<Ouvreur> creer_ouvreur_shell()
{
    return std::make_unique<OuvreurShell>();
}

} // namespace quillmoor::plateforme::systeme
