// etat.json is written by the shell but read back from a folder the user owns.
// Whatever it reads, the state written from it reads back the same.

#include "interface/etat.hpp"
#include "exiger.hpp"

#include <algorithm>

using namespace quillmoor::interface;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* donnees, std::size_t taille)
{
    const auto etat = lire_le_texte_de_l_etat(quillmoor::fuzz::en_texte(donnees, taille));
    if (!etat) {
        return 0;
    }
    const auto texte = texte_de_l_etat(*etat);
    const auto relu = lire_le_texte_de_l_etat(texte);
    EXIGER(relu.has_value());
    EXIGER(*relu == *etat);
    EXIGER(texte_de_l_etat(*relu) == texte);

    // Refusing a version keeps the list free of duplicates it did not already have,
    // and forgets that version everywhere else.
    Etat change = *etat;
    const std::string v = etat->essai ? etat->essai->version : "1.2.3";
    const auto avant = std::ranges::count(change.refusees, v);
    refuser_la_version(change, v);
    EXIGER(std::ranges::count(change.refusees, v) == std::max<std::ptrdiff_t>(avant, 1));
    EXIGER(!change.essai || change.essai->version != v);
    EXIGER(change.confirmee != v);
    return 0;
}
