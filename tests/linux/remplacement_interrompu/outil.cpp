// Replaces a file as an update does (the previous one kept), and is killed
// (SIGKILL, nothing cleaned up) right after the named step ("fin": never; it
// then exits with 0 once the file is replaced).
// Usage: quillmoor-remplacement-interrompu CIBLE SOURCE precedent_garde|cree|ecrit|synchronise|renomme|fin
#include "plateforme/linux/maj_en_place.hpp"

#include <csignal>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

namespace {

using quillmoor::plateforme::systeme::EtapeDuRemplacement;

EtapeDuRemplacement etape_fatale{};
bool arret_demande = true;

void suivre(EtapeDuRemplacement etape)
{
    if (arret_demande && etape == etape_fatale) {
        std::raise(SIGKILL);
    }
}

} // namespace

int main(int argc, char** argv)
{
    const std::map<std::string, EtapeDuRemplacement> etapes{{"precedent_garde", EtapeDuRemplacement::precedent_garde},
                                                            {"cree", EtapeDuRemplacement::cree},
                                                            {"ecrit", EtapeDuRemplacement::ecrit},
                                                            {"synchronise", EtapeDuRemplacement::synchronise},
                                                            {"renomme", EtapeDuRemplacement::renomme}};
    const bool jusqu_a_la_fin = argc == 4 && std::string(argv[3]) == "fin";
    if (argc != 4 || (!etapes.contains(argv[3]) && !jusqu_a_la_fin)) {
        std::fprintf(stderr, "usage: %s CIBLE SOURCE precedent_garde|cree|ecrit|synchronise|renomme|fin\n", argv[0]);
        return 2;
    }
    arret_demande = !jusqu_a_la_fin;
    if (arret_demande) {
        etape_fatale = etapes.at(argv[3]);
    }
    std::ifstream source(argv[2], std::ios::binary);
    const std::string octets{std::istreambuf_iterator<char>(source), std::istreambuf_iterator<char>()};
    const auto fait = quillmoor::plateforme::systeme::remplacer_en_place(argv[1], octets, &suivre, true);
    if (fait && jusqu_a_la_fin) {
        return 0;
    }
    std::fprintf(stderr, "%s\n", fait ? "remplace sans etre arrete" : fait.error().c_str());
    return 1;
}
