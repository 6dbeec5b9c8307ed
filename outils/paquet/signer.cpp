/*
 * Signs a release file by running the external minisign program. The version is first reduced to
 * its canonical text, which serves both for checking the file and for the trusted comment, so the
 * two cannot disagree. Once the file passes the check for its kind, minisign writes to a temporary
 * path, and an exit code of 0 is required before the rename. If minisign fails, a signature
 * already at the final path stays in place.
 */
#include "signer.hpp"

#include "commun/version.hpp"
#include "fichiers.hpp"
#include "interface/paquet.hpp"
#include "interface/signature.hpp"
#include "maj/publication.hpp"
#include "verifier.hpp"

#include <fmt/format.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>
#include <vector>

namespace quillmoor::outils {
namespace {

namespace fs = std::filesystem;

Resultat<void> verifier_le_fichier(const DemandeDeSignature& demande, std::string_view version)
{
    // The limits are those used when publishing: 512 MiB for a program, 64 MiB for a bundle.
    const auto limite = demande.sorte == Sorte::programme ? taille_de_programme_maximale : taille_d_archive_maximale;
    const auto octets = lire_le_fichier(demande.fichier, limite);
    if (!octets) {
        return Echec(octets.error());
    }
    if (demande.sorte == Sorte::programme) {
        if (auto r = maj::verifier_le_format_du_programme(*octets, demande.plateforme); !r) {
            return Echec(fmt::format("{} : {}", demande.fichier.string(), r.error()));
        }
        if (auto r = verifier_la_version_portee(*octets, demande.plateforme, version); !r) {
            return Echec(fmt::format("{} : {}", demande.fichier.string(), r.error()));
        }
        return {};
    }
    const auto paquet = interface::deplier_le_paquet(std::string_view(*octets));
    if (!paquet) {
        return Echec(fmt::format("{} : {}", demande.fichier.string(), paquet.error()));
    }
    // The texts are compared, not the parsed versions: the card has to spell its version in the
    // canonical form passed by signer.
    if (paquet->fiche_version != version) {
        return Echec(
            fmt::format("{} : le paquet dit {}, pas {}", demande.fichier.string(), paquet->fiche_version, version));
    }
    return {};
}

// Runs minisign with these arguments, without a shell in between.
Resultat<void> lancer_minisign(std::vector<std::string> arguments)
{
    arguments.insert(arguments.begin(), "minisign");
    std::vector<char*> argv;
    // argv borrows pointers into the strings of arguments, so that vector must not change between
    // here and the spawn. "minisign" is inserted beforehand for this reason.
    for (auto& a : arguments) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    if (const int e = posix_spawn_file_actions_init(&actions); e != 0) {
        return Echec(fmt::format("minisign : {}", std::strerror(e)));
    }
    // minisign tells of its progress on the standard output, which stays empty
    // on success; its prompts and messages still reach the terminal.
    int e = posix_spawn_file_actions_adddup2(&actions, STDERR_FILENO, STDOUT_FILENO);
    pid_t pid = 0;
    // The posix_spawn functions return their error number instead of setting errno, hence e. If
    // the redirection could not be recorded, nothing is started, but the actions are still
    // destroyed below.
    if (e == 0) {
        e = posix_spawnp(&pid, "minisign", &actions, nullptr, argv.data(), environ);
    }
    posix_spawn_file_actions_destroy(&actions);
    if (e == ENOENT) {
        return Echec("minisign introuvable : installez-le (paquet minisign)");
    }
    if (e != 0) {
        return Echec(fmt::format("minisign : {}", std::strerror(e)));
    }
    int statut = 0;
    // A signal caught by this process can interrupt the wait with EINTR while minisign is still
    // running, perhaps at its password prompt; the wait is then resumed.
    while (waitpid(pid, &statut, 0) < 0) {
        if (errno != EINTR) {
            return Echec(fmt::format("minisign : {}", std::generic_category().message(errno)));
        }
    }
    // Death by signal is handled first because WEXITSTATUS has a meaning only for a process that
    // exited.
    if (WIFSIGNALED(statut)) {
        return Echec(fmt::format("minisign interrompu (signal {})", WTERMSIG(statut)));
    }
    if (!WIFEXITED(statut) || WEXITSTATUS(statut) != 0) {
        return Echec(fmt::format("minisign a echoue (code {})", WEXITSTATUS(statut)));
    }
    return {};
}

} // namespace

Resultat<void> signer(const DemandeDeSignature& demande)
{
    const auto version = lire_la_version(demande.version);
    if (!version) {
        return Echec(fmt::format("version {}", version.error()));
    }
    const std::string canonique = version->texte();
    if (auto r = verifier_le_fichier(demande, canonique); !r) {
        return r;
    }
    const auto commentaire = demande.sorte == Sorte::programme
                                 ? maj::commentaire_de_programme(demande.plateforme, canonique)
                                 : interface::commentaire_d_interface(canonique);
    const fs::path sortie = demande.sortie.empty() ? fs::path(demande.fichier) += ".minisig" : demande.sortie;
    FichierPartiel partiel(sortie);
    // Each element reaches minisign as one argument, so the spaces in the comment or in a path
    // need no quoting.
    std::vector<std::string> arguments{"-S", "-m", demande.fichier.string(), "-t", commentaire};
    arguments.insert(arguments.end(), {"-x", partiel.chemin().string()});
    if (!demande.cle_secrete.empty()) {
        arguments.insert(arguments.end(), {"-s", demande.cle_secrete.string()});
    }
    if (auto r = lancer_minisign(std::move(arguments)); !r) {
        return r;
    }
    return renommer(partiel, sortie);
}

} // namespace quillmoor::outils
