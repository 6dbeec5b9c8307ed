#include "commun/ressources.hpp"
#include "coquille/demarrage.hpp"
#include "plateforme/linux/facilites.hpp"

int main(int argc, char** argv)
{
    quillmoor::demarrer(argc, argv, quillmoor::ressources::paquet_embarque(),
                        quillmoor::plateforme::systeme::creer_les_facilites);
}
