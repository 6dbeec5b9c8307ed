// quillmoor-paquet: makes interface bundles and checks them the way the shell does.

#include "plier.hpp"
#include "verifier.hpp"

#include <fmt/format.h>

#include <cstdio>
#include <span>
#include <string_view>
#include <vector>

namespace {

using namespace quillmoor::outils;

constexpr std::string_view usage = "usage :\n"
                                   "  quillmoor-paquet plier DOSSIER VERSION MINIMUM -o ARCHIVE.tar.gz\n"
                                   "  quillmoor-paquet verifier ARCHIVE SIGNATURE CLE\n"
                                   "SIGNATURE et CLE contiennent le Base64 des fichiers .minisig et .pub.\n";

constexpr int succes = 0;
constexpr int echec = 1;
constexpr int mauvais_usage = 2;

int erreur_d_usage()
{
    fmt::print(stderr, "{}", usage);
    return mauvais_usage;
}

int commande_plier(std::span<char*> args)
{
    std::vector<std::string_view> positionnels;
    std::string_view sortie;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string_view a = args[i];
        if (a == "-o") {
            if (i + 1 >= args.size() || !sortie.empty()) {
                return erreur_d_usage();
            }
            sortie = args[++i];
        } else {
            positionnels.push_back(a);
        }
    }
    if (positionnels.size() != 3 || sortie.empty()) {
        return erreur_d_usage();
    }
    const DemandeDePliage demande{positionnels[0], std::string(positionnels[1]), std::string(positionnels[2]), sortie};
    if (auto r = plier(demande); !r) {
        fmt::print(stderr, "{}\n", r.error());
        return echec;
    }
    return succes;
}

int commande_verifier(std::span<char*> args)
{
    if (args.size() != 3) {
        return erreur_d_usage();
    }
    const auto bilan = verifier(args[0], args[1], args[2]);
    if (!bilan) {
        fmt::print(stderr, "{}\n", bilan.error());
        return echec;
    }
    fmt::print("version : {}\nminimum : {}\nfichiers : {}\ntaille : {}\n", bilan->version, bilan->minimum,
               bilan->fichiers, bilan->taille);
    return succes;
}

} // namespace

int main(int argc, char** argv)
{
    const std::span<char*> args(argv, static_cast<std::size_t>(argc));
    if (args.size() < 2) {
        return erreur_d_usage();
    }
    const std::string_view commande = args[1];
    if (commande == "plier") {
        return commande_plier(args.subspan(2));
    }
    if (commande == "verifier") {
        return commande_verifier(args.subspan(2));
    }
    return erreur_d_usage();
}
