/*
 * Hands a web address to the program the user has set for it, through the shell's "open" verb,
 * after turning it from UTF-8 into UTF-16.
 */
#include "plateforme/windows/ouvreur_shell.hpp"

#include "plateforme/windows/texte_windows.hpp"

#include <windows.h>

#include <shellapi.h>

#include <fmt/format.h>

#include <string>

namespace quillmoor::plateforme::systeme {
namespace {

class OuvreurShell final : public Ouvreur {
    Resultat<void> lancer(std::string_view url) override
    {
        const auto adresse = en_utf16(url);
        if (!adresse) {
            return Echec(fmt::format("ouverture impossible : {}", adresse.error()));
        }
        const auto code = reinterpret_cast<INT_PTR>(
            ::ShellExecuteW(nullptr, L"open", adresse->c_str(), nullptr, nullptr, SW_SHOWNORMAL));
        // ShellExecuteW reports success by a value above 32: 42 counts as opened, while 2 (file
        // not found) goes to the error text.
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
