// A later launch of the program, as a process of its own: it hands its own
// arguments and working folder to the instance named by QUILLMOOR_INSTANCE.
// Exit status: 0 handed over, 1 it became the instance itself, 2 failure (a line says why).
#include "plateforme/windows/instance_unique.hpp"

#include <cstdio>
#include <cstdlib>

int main()
{
    using namespace quillmoor::plateforme::systeme;
    const char* nom = std::getenv("QUILLMOOR_INSTANCE");
    auto lancement = lancement_de_ce_processus();
    if (nom == nullptr || !lancement) {
        std::fprintf(stderr, "[lanceur] %s\n",
                     nom == nullptr ? "QUILLMOOR_INSTANCE manque" : lancement.error().c_str());
        return 2;
    }
    auto instance = devenir_l_instance(nom, *lancement, [](const Lancement&) {}, {.attente = std::chrono::seconds(20)});
    if (!instance) {
        std::fprintf(stderr, "[lanceur] %s\n", instance.error().c_str());
        return 2;
    }
    return *instance ? 1 : 0;
}
