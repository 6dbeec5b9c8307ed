// quillmoor-paquet: makes interface bundles, signs bundles and program releases,
// writes what announces them, and checks them all the way the shell does.

#include "plier.hpp"
#include "publication.hpp"
#include "signer.hpp"
#include "verifier.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace {

using namespace quillmoor::outils;

// Printed whole by erreur_d_usage. The option names here and the Option tables in the commande_
// functions are kept in step by hand: an option added to a table alone works but stays
// unannounced, and one added here alone is refused.
constexpr std::string_view usage =
    "usage :\n"
    "  quillmoor-paquet plier DOSSIER VERSION MINIMUM -o ARCHIVE.tar.gz\n"
    "  quillmoor-paquet signer FICHIER --programme VERSION [--plateforme P] [-s CLE.key] [-o FICHIER.minisig]\n"
    "  quillmoor-paquet signer ARCHIVE --interface VERSION [-s CLE.key] [-o ARCHIVE.minisig]\n"
    "  quillmoor-paquet publication programme FICHIER VERSION --url URL -p CLE.pub [--plateforme P]\n"
    "      [--signature FICHIER.minisig] [--notes TEXTE] [--date 2026-12-01T10:00:00Z] [--severite obligatoire]\n"
    "      -o latest.json\n"
    "  quillmoor-paquet publication interface ARCHIVE --url URL -p CLE.pub [--signature ARCHIVE.minisig]\n"
    "      -o interface.json\n"
    "  quillmoor-paquet verifier ARCHIVE SIGNATURE CLE\n"
    "  quillmoor-paquet verifier FICHIER SIGNATURE CLE --programme VERSION [--plateforme P]\n"
    "SIGNATURE et CLE : les fichiers .minisig et .pub, ou leur Base64.\n"
    "P : linux-x86_64, linux-aarch64 ou windows-x86_64 (par defaut, celle de ce programme).\n"
    "Sans -s, minisign signe avec sa cle par defaut.\n";

constexpr int succes = 0;
constexpr int echec = 1;
constexpr int mauvais_usage = 2;

// Returns the exit code as well as printing, so a command can refuse its arguments with a single
// return. Code 2 means the command line was malformed, while 1 from erreur means that a value or
// the work itself was refused.
int erreur_d_usage()
{
    fmt::print(stderr, "{}", usage);
    return mauvais_usage;
}

int erreur(const std::string& texte)
{
    fmt::print(stderr, "{}\n", texte);
    return echec;
}

// An option of a command; every option takes a value.
struct Option {
    // The key under which the value is stored, whichever spelling was typed; lookups must use this
    // one.
    std::string_view nom;
    // Empty when there is no second spelling. That can't match by accident, since arguments
    // shorter than two characters are taken as positional before the options are searched.
    std::string_view autre_nom = {};
};

// The views point into argv and into the string literals of the Option tables, so nothing is
// copied here. The commands make std::string copies where a request needs its own text.
struct Arguments {
    std::vector<std::string_view> positionnels;
    std::map<std::string_view, std::string_view, std::less<>> valeurs; // by Option::nom

    [[nodiscard]] std::optional<std::string_view> option(std::string_view nom) const
    {
        const auto it = valeurs.find(nom);
        return it == valeurs.end() ? std::nullopt : std::optional(it->second);
    }
    // An absent option gives "". This stays unambiguous because lire_les_arguments refuses empty
    // values, so an empty result can only mean that the option was not given.
    [[nodiscard]] std::string texte(std::string_view nom) const { return std::string(option(nom).value_or("")); }
};

// Nothing for an unknown option, an option given twice or one without a value.
std::optional<Arguments> lire_les_arguments(std::span<char*> args, std::span<const Option> options)
{
    Arguments lus;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string_view a = args[i];
        // A lone "-" and an empty argument count as positional. Anything longer that starts with a
        // dash must be a known option, "--" included, so a file named "-x" has to be written
        // "./-x".
        if (a.size() < 2 || !a.starts_with('-')) {
            lus.positionnels.push_back(a);
            continue;
        }
        const auto option =
            std::ranges::find_if(options, [&](const Option& o) { return a == o.nom || a == o.autre_nom; });
        // The order of the tests matters: the first one guards option->nom, the second guards
        // args[i + 1]. Duplicates are found by main name, so "-p A --cle-publique B" is refused
        // too.
        if (option == options.end() || i + 1 >= args.size() || *args[i + 1] == '\0' ||
            lus.valeurs.contains(option->nom)) {
            return std::nullopt;
        }
        // The increment consumes the value, so it is not read again as an argument, even if it
        // starts with a dash. With "X -o Y", X is positional at 0, "-o" at 1 takes Y, and the loop
        // goes on at 3.
        lus.valeurs.emplace(option->nom, args[++i]);
    }
    return lus;
}

int commande_plier(std::span<char*> args)
{
    constexpr Option options[] = {{"-o"}};
    const auto a = lire_les_arguments(args, options);
    if (!a || a->positionnels.size() != 3 || !a->option("-o")) {
        return erreur_d_usage();
    }
    const DemandeDePliage demande{a->positionnels[0], std::string(a->positionnels[1]), std::string(a->positionnels[2]),
                                  a->texte("-o")};
    if (auto r = plier(demande); !r) {
        return erreur(r.error());
    }
    return succes;
}

int commande_signer(std::span<char*> args)
{
    constexpr Option options[] = {{"--programme"}, {"--interface"}, {"--plateforme"}, {"-s"}, {"-o"}};
    const auto a = lire_les_arguments(args, options);
    if (!a || a->positionnels.size() != 1) {
        return erreur_d_usage();
    }
    const auto programme = a->option("--programme");
    const auto interface = a->option("--interface");
    // Equal has_value() results mean both or neither were given, and exactly one is needed. A
    // platform only goes with a program, so it is refused beside --interface.
    if (programme.has_value() == interface.has_value() || (interface && a->option("--plateforme"))) {
        return erreur_d_usage();
    }
    // The platform field is filled with this program's own even for an interface. An absent -s or
    // -o reaches signer as an empty string.
    const DemandeDeSignature demande{
        .fichier = a->positionnels[0],
        .sorte = programme ? Sorte::programme : Sorte::interface,
        .version = std::string(programme ? *programme : *interface),
        .plateforme = std::string(a->option("--plateforme").value_or(plateforme_de_ce_programme())),
        .cle_secrete = a->texte("-s"),
        .sortie = a->texte("-o"),
    };
    if (auto r = signer(demande); !r) {
        return erreur(r.error());
    }
    return succes;
}

int publier_un_programme(const Arguments& a)
{
    // Three, because the word "programme" is still at index 0, followed by FICHIER and VERSION.
    if (a.positionnels.size() != 3) {
        return erreur_d_usage();
    }
    // Only one value is accepted, so once this check has passed, the mere presence of the option
    // sets .obligatoire below.
    const auto severite = a.option("--severite");
    if (severite && *severite != "obligatoire") {
        return erreur(fmt::format("severite inconnue : \"{}\" (seule \"obligatoire\" existe)", *severite));
    }
    // Keeps an absent option as nullopt, where texte would turn it into an empty string.
    const auto en_texte = [](std::optional<std::string_view> v) {
        return v ? std::optional<std::string>(*v) : std::nullopt;
    };
    const PublicationDuProgramme publication{
        .fichier = a.positionnels[1],
        .version = std::string(a.positionnels[2]),
        .plateforme = std::string(a.option("--plateforme").value_or(plateforme_de_ce_programme())),
        .url = a.texte("--url"),
        .signature = a.texte("--signature"),
        .cle = a.texte("-p"),
        .notes = en_texte(a.option("--notes")),
        .date = en_texte(a.option("--date")),
        .obligatoire = severite.has_value(),
        .sortie = a.texte("-o"),
    };
    if (auto r = publier_le_programme(publication); !r) {
        return erreur(r.error());
    }
    return succes;
}

int publier_une_interface(const Arguments& a)
{
    // The option table is shared with program publications, so the parser lets these four through
    // and they have to be refused here. The two positional arguments are the word "interface" and
    // ARCHIVE.
    if (a.positionnels.size() != 2 || a.option("--plateforme") || a.option("--notes") || a.option("--date") ||
        a.option("--severite")) {
        return erreur_d_usage();
    }
    const PublicationDeLInterface publication{
        .archive = a.positionnels[1],
        .url = a.texte("--url"),
        .signature = a.texte("--signature"),
        .cle = a.texte("-p"),
        .sortie = a.texte("-o"),
    };
    if (auto r = publier_l_interface(publication); !r) {
        return erreur(r.error());
    }
    return succes;
}

int commande_publication(std::span<char*> args)
{
    constexpr Option options[] = {{"--url"},  {"-p", "--cle-publique"}, {"-o"},          {"--signature"}, {"--notes"},
                                  {"--date"}, {"--severite"},           {"--plateforme"}};
    const auto a = lire_les_arguments(args, options);
    // Both kinds of publication rely on this check: they read --url, -p and -o through texte,
    // which would silently give "" if one were absent. Refusing an empty list also makes
    // positionnels[0] valid below.
    if (!a || a->positionnels.empty() || !a->option("--url") || !a->option("-p") || !a->option("-o")) {
        return erreur_d_usage();
    }
    if (a->positionnels[0] == "programme") {
        return publier_un_programme(*a);
    }
    if (a->positionnels[0] == "interface") {
        return publier_une_interface(*a);
    }
    return erreur_d_usage();
}

int commande_verifier(std::span<char*> args)
{
    constexpr Option options[] = {{"--programme"}, {"--plateforme"}};
    const auto a = lire_les_arguments(args, options);
    // Without --programme the file is checked as an interface bundle, where a platform has no use,
    // so it is refused rather than ignored.
    if (!a || a->positionnels.size() != 3 || (a->option("--plateforme") && !a->option("--programme"))) {
        return erreur_d_usage();
    }
    const auto& p = a->positionnels;
    // The presence of --programme picks the check: a program against the given platform and
    // version, otherwise a bundle, whose version and minimum are reported from the result.
    if (const auto version = a->option("--programme")) {
        const auto plateforme = a->option("--plateforme").value_or(plateforme_de_ce_programme());
        const auto verifiee = verifier_le_programme(p[0], p[1], p[2], plateforme, *version);
        if (!verifiee) {
            return erreur(verifiee.error());
        }
        fmt::print("programme : {} {}\n", plateforme, *verifiee);
        return succes;
    }
    const auto bilan = verifier(p[0], p[1], p[2]);
    if (!bilan) {
        return erreur(bilan.error());
    }
    // Results go to standard output and errors to standard error, so a script can capture these
    // four lines alone.
    fmt::print("version : {}\nminimum : {}\nfichiers : {}\ntaille : {}\n", bilan->version, bilan->minimum,
               bilan->fichiers, bilan->taille);
    return succes;
}

} // namespace

int main(int argc, char** argv)
{
    const std::span<char*> args(argv, static_cast<std::size_t>(argc));
    // Also covers an argc of 0. Past this point args[1] exists and subspan(2) is valid: with the
    // command word alone it is empty, and the command's own count of positional arguments then
    // leads to the usage text.
    if (args.size() < 2) {
        return erreur_d_usage();
    }
    const std::string_view commande = args[1];
    if (commande == "plier") {
        return commande_plier(args.subspan(2));
    }
    if (commande == "signer") {
        return commande_signer(args.subspan(2));
    }
    if (commande == "publication") {
        return commande_publication(args.subspan(2));
    }
    if (commande == "verifier") {
        return commande_verifier(args.subspan(2));
    }
    return erreur_d_usage();
}
