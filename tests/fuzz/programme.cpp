// A downloaded program release, once its signature passed: its header decides
// whether it may replace the program, and the version it carries whether it
// may be published as one. The first byte of the input picks the platform asked for.

#include "commun/version.hpp"
#include "exiger.hpp"
#include "maj/publication.hpp"

#include <array>

using namespace quillmoor;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* donnees, std::size_t taille)
{
    constexpr std::array<std::string_view, 3> plateformes{"linux-x86_64", "linux-aarch64", "linux-riscv64"};
    if (taille == 0) {
        return 0;
    }
    const std::string_view plateforme = plateformes[donnees[0] % plateformes.size()];
    const std::string_view octets = quillmoor::fuzz::en_texte(donnees + 1, taille - 1);
    if (const auto v = maj::version_du_programme(octets)) {
        EXIGER(lire_la_version(*v).has_value() && lire_la_version(*v)->texte() == *v);
        EXIGER(octets.find(maj::marque_de_version) != std::string_view::npos);
    } else {
        EXIGER(v.error().starts_with("fichier refuse : "));
    }
    const auto r = maj::verifier_le_format_du_programme(octets, plateforme);
    if (!r) {
        EXIGER(r.error().starts_with("fichier refuse : "));
        return 0;
    }
    EXIGER(plateforme != "linux-riscv64");
    EXIGER(octets.size() >= 64 && octets.starts_with("\x7f"
                                                     "ELF"));
    EXIGER(octets[4] == 2 && octets[5] == 1);
    return 0;
}
