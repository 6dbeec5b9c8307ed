/*
 * Hands the arguments, the embedded bundle, the platform's facilities and a way to exit to the
 * start-up code, whose result becomes the process status.
 */
#include "commun/chronologie.hpp"
#include "commun/ressources.hpp"
#include "coquille/demarrage.hpp"
#include "plateforme/linux/facilites.hpp"

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    quillmoor::marquer("debut du processus");
    return quillmoor::coquille::demarrer(argc, argv, quillmoor::ressources::paquet_embarque(),
                                         quillmoor::plateforme::systeme::creer_les_facilites, [](int statut) {
                                             // Background tasks may sit in a network call: they must not hold the
                                             // process.
                                             std::fflush(stdout);
                                             // _Exit runs no static destructors or atexit handlers
                                             // and may leave stdio buffers unwritten, hence the
                                             // flushes before it.
                                             std::fflush(stderr);
                                             std::_Exit(statut);
                                         });
}
