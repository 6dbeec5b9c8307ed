// The installer's contract against the Linux back end: a real process,
// killed (SIGKILL, nothing cleaned up) right after each step.
#include "contrats/installateur_disque.hpp"
#include "plateforme/linux/maj_en_place.hpp"

#include <fmt/format.h>
#include <sys/wait.h>

#include <csignal>
#include <cstdlib>

namespace quillmoor::contrats {
namespace {

namespace fs = std::filesystem;
using plateforme::EtapeDuRemplacement;

// Puts an installed program and its successor in two temporary folders, then has a helper process
// replace one with the other, so that a SIGKILL hits the helper and not the test. The step to stop
// after travels as a word on the command line, and the wait status tells whether the run ended as
// asked. The suite's table pairs each step with the state expected afterwards.
std::string nom_d_etape(EtapeDuRemplacement etape)
{
    switch (etape) {
    case EtapeDuRemplacement::precedent_garde: return "precedent_garde";
    case EtapeDuRemplacement::cree: return "cree";
    case EtapeDuRemplacement::ecrit: return "ecrit";
    case EtapeDuRemplacement::synchronise: return "synchronise";
    case EtapeDuRemplacement::mis_de_cote: return "mis_de_cote";
    case EtapeDuRemplacement::renomme: return "renomme";
    }
    // Reached only by a value outside the cases above. With no default label, a compiler that
    // warns about unhandled enumerators can point out a step added later.
    return "?";
}

class BancLinux final : public BancSurDisque {
public:
    BancLinux() : BancSurDisque("quillmoor")
    {
        ecrire(programme_, ancien());
        // A file created through a stream has no execute bits, and the installed program needs
        // them.
        fs::permissions(programme_, fs::perms(0755));
        // Kept out of dossier_, the only folder noms() lists, so the waiting version is never
        // counted there.
        ecrire(publie_ / "quillmoor", nouveau());
    }

    std::string ancien() const override { return "#!/bin/sh\necho ancien\n"; }
    // The 1,048,576 '#' form one shell comment, so the script stays valid however long it is.
    std::string nouveau() const override { return "#!/bin/sh\necho nouveau\n" + std::string(1 << 20, '#'); }

    bool remplacer_dans_un_processus(std::optional<EtapeDuRemplacement> arret) override
    {
        // The quotes keep a space in a path from splitting an argument; "fin" asks for a run with
        // no stop.
        const std::string commande =
            fmt::format("'{}' '{}' '{}' {}", QUILLMOOR_REMPLACEMENT_INTERROMPU, programme_.string(),
                        (publie_ / "quillmoor").string(), arret ? nom_d_etape(*arret) : std::string("fin"));
        const int statut = std::system(commande.c_str());
        // WEXITSTATUS means something only after WIFEXITED, hence the order of the tests.
        if (!arret) {
            return WIFEXITED(statut) && WEXITSTATUS(statut) == 0;
        }
        // Killed, whether the shell ran it as a child (128 + 9) or exec'd it.
        return (WIFSIGNALED(statut) && WTERMSIG(statut) == SIGKILL) ||
               (WIFEXITED(statut) && WEXITSTATUS(statut) == 128 + SIGKILL);
    }

    plateforme::FichiersEnPlace& fichiers() override { return *fichiers_; }
    std::unique_ptr<plateforme::Installateur> installateur() override
    {
        return plateforme::systeme::creer_installateur_en_place(programme_);
    }

private:
    const std::unique_ptr<plateforme::FichiersEnPlace> fichiers_ = plateforme::systeme::creer_fichiers_en_place();
};

#if defined(__x86_64__)
constexpr const char* cle_linux = "linux-x86_64";
#elif defined(__aarch64__)
constexpr const char* cle_linux = "linux-aarch64";
#else
constexpr const char* cle_linux = "linux-i686";
#endif

// The expected program turns from "ancien" to "nouveau" at renomme. There is no mis_de_cote row
// here, while precedent_garde has one.
INSTANTIATE_TEST_SUITE_P(Linux, ContratDeLInstallateur,
                         testing::Values(BackEndDInstallation{
                             .nom = "posix",
                             .cle = cle_linux,
                             .creer = [] { return std::make_unique<BancLinux>(); },
                             .arrets = {{EtapeDuRemplacement::precedent_garde, 3, "ancien", true},
                                        {EtapeDuRemplacement::cree, 3, "ancien", true},
                                        {EtapeDuRemplacement::ecrit, 3, "ancien", true},
                                        {EtapeDuRemplacement::synchronise, 3, "ancien", true},
                                        {EtapeDuRemplacement::renomme, 2, "nouveau", true},
                                        {std::nullopt, 2, "nouveau", true}}}),
                         nom_du_back_end);

} // namespace
} // namespace quillmoor::contrats
