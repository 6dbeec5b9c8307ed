// The test peer as a program, for clients in other languages: listens in the
// folder given, serves one connection, then prints what it saw as one JSON
// line and exits.
//
//   quillmoor-pair-discord <folder> [--ping-avant-ready] [--ping-avant-reponse]
//                          [--erreur <code> <message>] [--refus <code> <message>]
//                          [--attente <seconds>]   (how long the connection may last, 30 by default)
#include "linux/pair_discord.hpp"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string_view>

namespace {

using quillmoor::tests::ConnexionVue;
using quillmoor::tests::Json;

Json en_json(const ConnexionVue& vue)
{
    return Json{{"poignee_de_main", vue.poignee_de_main ? *vue.poignee_de_main : Json()},
                {"commandes", vue.commandes},
                {"pings_envoyes", vue.pings_envoyes},
                {"pongs", vue.pongs},
                {"fermeture_recue", vue.fermeture_recue},
                {"terminee", vue.terminee}};
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::cerr << "usage: quillmoor-pair-discord <dossier> [options]\n";
        return 2;
    }
    quillmoor::tests::ConduiteDuPair conduite;
    std::chrono::seconds attente{30};
    for (int i = 2; i < argc; ++i) {
        const std::string_view option = argv[i];
        if (option == "--ping-avant-ready") {
            conduite.ping_avant_ready = true;
        } else if (option == "--ping-avant-reponse") {
            conduite.ping_avant_reponse = true;
        } else if (option == "--attente" && i + 1 < argc) {
            attente = std::chrono::seconds(std::atoi(argv[++i]));
        } else if ((option == "--erreur" || option == "--refus") && i + 2 < argc) {
            const quillmoor::tests::ErreurDiscord erreur{std::atoi(argv[i + 1]), argv[i + 2]};
            (option == "--erreur" ? conduite.erreur : conduite.refus) = erreur;
            i += 2;
        } else {
            std::cerr << "option inconnue : " << option << '\n';
            return 2;
        }
    }
    quillmoor::tests::PairDiscord pair(argv[1], 0, conduite);
    if (!pair.en_marche()) {
        std::cerr << "socket impossible dans " << argv[1] << '\n';
        return 1;
    }
    std::cout << "pret" << std::endl;
    if (!pair.attendre([](const auto& vues) { return !vues.empty() && vues[0].terminee; }, attente)) {
        std::cerr << "aucune connexion terminee\n";
        return 1;
    }
    std::cout << en_json(pair.connexions()[0]).dump() << std::endl;
    return 0;
}
