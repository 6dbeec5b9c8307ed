#pragma once

#include "commun/resultat.hpp"

#include <string>
#include <string_view>

namespace quillmoor::plateforme::systeme {

// UTF-8 to UTF-16 and back, refusing what is not valid in the source encoding.
[[nodiscard]] Resultat<std::wstring> en_utf16(std::string_view texte);
[[nodiscard]] Resultat<std::string> en_utf8(std::wstring_view texte);

// The system's text for an error code (GetLastError, LSTATUS), in UTF-8, on one line.
[[nodiscard]] std::string texte_de_l_erreur(unsigned long code);
// The same, looking first in the messages of `module` (a loaded DLL's name,
// e.g. L"winhttp.dll"), whose codes the system's table does not know.
[[nodiscard]] std::string texte_de_l_erreur(unsigned long code, const wchar_t* module);

} // namespace quillmoor::plateforme::systeme
