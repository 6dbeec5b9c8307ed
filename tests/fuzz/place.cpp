// fenetre.json and the legacy .window-state.json sit in the user's folder.
// A placement read from either is in range and survives being written again.

#include "bureau/place.hpp"
#include "exiger.hpp"

using namespace quillmoor;

using namespace quillmoor::bureau;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* donnees, std::size_t taille)
{
    const auto texte = quillmoor::fuzz::en_texte(donnees, taille);
    if (const auto place = lire_la_place(texte)) {
        const auto relue = lire_la_place(ecrire_la_place(*place));
        EXIGER(relue.has_value());
        EXIGER(*relue == *place);
    }
    if (const auto ancienne = lire_l_ancienne_place(texte)) {
        EXIGER(ancienne->largeur > 0 && ancienne->hauteur > 0);
        const auto relue = lire_la_place(ecrire_la_place(*ancienne));
        EXIGER(relue.has_value());
        EXIGER(*relue == *ancienne);
    }
    return 0;
}
