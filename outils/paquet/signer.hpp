#pragma once

#include "commun/resultat.hpp"

#include <filesystem>
#include <string>

namespace quillmoor::outils {

enum class Sorte { programme, interface };

struct DemandeDeSignature {
    std::filesystem::path fichier;
    Sorte sorte = Sorte::programme;
    std::string version;
    std::string plateforme;            // a program's only
    std::filesystem::path cle_secrete; // empty: minisign's own default key
    std::filesystem::path sortie;      // empty: "<fichier>.minisig"
};

// Signs with the minisign program, the trusted comment saying what the file is
// ("quillmoor-programme <plateforme> <version>" or "quillmoor-interface
// <version>", the version in its canonical text), which the shell requires. The
// file is checked first as the shell will check it (a program for that
// platform; a bundle whose card gives that version), so that nothing is signed
// as what it is not. minisign inherits the standard input, so the password of
// an encrypted key is asked as usual, and writes its messages to the standard
// error. The signature reaches its name by a rename from "<sortie>.part".
[[nodiscard]] Resultat<void> signer(const DemandeDeSignature& demande);

} // namespace quillmoor::outils
