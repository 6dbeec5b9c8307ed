// Replaces a file as an update does (the previous one kept), and is killed
// (SIGKILL, nothing cleaned up) right after the named step.
// Usage: quillmoor-remplacement-interrompu CIBLE SOURCE precedent_garde|cree|ecrit|synchronise|renomme
#include "plateforme/linux/maj_en_place.hpp"

#include <csignal>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

namespace {

using quillmoor::plateforme::systeme::EtapeDuRemplacement;

// Kept at file level because suivre receives nothing but the step reached. main sets it before the
// replacement starts.
EtapeDuRemplacement etape_fatale{};

void suivre(EtapeDuRemplacement etape)
{
    if (etape == etape_fatale) {
        // SIGKILL can't be caught or handled, so no destructor or exit handler runs and the files
        // stay as this step left them.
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
    // An unknown step is refused here, so the at() below can't throw.
    if (argc != 4 || !etapes.contains(argv[3])) {
        std::fprintf(stderr, "usage: %s CIBLE SOURCE precedent_garde|cree|ecrit|synchronise|renomme\n", argv[0]);
        return 2;
    }
    etape_fatale = etapes.at(argv[3]);
    std::ifstream source(argv[2], std::ios::binary);
    const std::string octets{std::istreambuf_iterator<char>(source), std::istreambuf_iterator<char>()};
    // suivre is handed over to be told of the steps; the process is expected to die inside this
    // call.
    const auto fait = quillmoor::plateforme::systeme::remplacer_en_place(argv[1], octets, &suivre, true);
    std::fprintf(stderr, "%s\n", fait ? "remplace sans etre arrete" : fait.error().c_str());
    // Getting here means that the kill did not happen, so even a successful replacement counts as
    // a failure.
    return 1;
}
