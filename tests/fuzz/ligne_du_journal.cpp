// Diagnostic texts carry outside data (addresses, server answers): the journal's
// line made of one stays one valid line, and masking it once is masking it for
// good, however the text is built.

#include "commun/diagnostic.hpp"
#include "commun/journal.hpp"
#include "commun/utf8.hpp"
#include "exiger.hpp"

#include <chrono>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* donnees, std::size_t taille)
{
    const std::string_view texte = quillmoor::fuzz::en_texte(donnees, taille);
    const auto diagnostic = quillmoor::ligne_de_diagnostic("coquille", texte);
    const auto ligne = quillmoor::ligne_du_journal(std::chrono::system_clock::time_point{}, 42, diagnostic);
    EXIGER(ligne.starts_with("1970-01-01T00:00:00.000Z 42 [coquille] "));
    EXIGER(ligne.ends_with('\n') && ligne.find('\n') == ligne.size() - 1);
    EXIGER(quillmoor::est_de_l_utf8(ligne));
    // Each mask ("…", three bytes) stands for at least one byte.
    EXIGER(ligne.size() <= 3 * diagnostic.size() + 64);
    // Masked once is masked for good.
    const auto masque = quillmoor::sans_secret(diagnostic);
    EXIGER(quillmoor::sans_secret(masque) == masque);
    return 0;
}
