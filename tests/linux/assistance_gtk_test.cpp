// The support facts of the Linux back end against the real GIO: which program
// the desktop opens brenvik: links with, in temporary XDG folders.
#include "memoire/dossier_temporaire.hpp"
#include "plateforme/linux/assistance_gtk.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>

#include <sys/wait.h>
#include <unistd.h>

namespace quillmoor {
namespace {

namespace fs = std::filesystem;

// Parent folders are made first because an output stream creates only the file, never its
// directories.
void ecrire(const fs::path& chemin, const std::string& texte)
{
    fs::create_directories(chemin.parent_path());
    std::ofstream(chemin) << texte;
}

// The MimeType line is what makes the launcher a candidate for the scheme, and %u is where the
// link goes: "/bin/true" gives "Exec=/bin/true %u".
std::string lanceur(const std::string& exec)
{
    return "[Desktop Entry]\nType=Application\nName=Essai\nExec=" + exec + " %u\nMimeType=x-scheme-handler/brenvik;\n";
}

// GIO reads the XDG folders once per process: each case asks in a child of its own.
std::string demander_dans_un_enfant(const fs::path& donnees, const fs::path& configuration, const fs::path& executable)
{
    int tube[2];
    if (::pipe(tube) != 0) {
        return "pipe";
    }
    // The variables are set after the fork, so they change the child alone and the next case
    // starts from the parent's untouched environment.
    const pid_t enfant = ::fork();
    if (enfant == 0) {
        ::close(tube[0]);
        ::setenv("XDG_DATA_HOME", donnees.c_str(), 1);
        ::setenv("XDG_DATA_DIRS", (donnees / "vide").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", configuration.c_str(), 1);
        ::setenv("XDG_CONFIG_DIRS", (configuration / "vide").c_str(), 1);
        // Created only once the XDG variables are in place, since GIO would keep the folders it
        // saw first.
        auto assistance = plateforme::systeme::creer_assistance_gtk(executable);
        const auto r = assistance->liens_vers_ce_programme("brenvik");
        // Three outcomes share one string: "oui", "non", or "echec: " followed by the error text.
        const std::string dit = r ? (*r ? "oui" : "non") : "echec: " + r.error();
        (void)!::write(tube[1], dit.data(), dit.size());
        ::_exit(0);
    }
    ::close(tube[1]);
    std::string lu;
    char tampon[512];
    // The loop ends when read returns 0, which needs every write end closed: the parent's copy
    // just above, the child's at its exit.
    for (ssize_t n; (n = ::read(tube[0], tampon, sizeof tampon)) > 0;) {
        lu.append(tampon, static_cast<std::size_t>(n));
    }
    ::close(tube[0]);
    int statut = 0;
    ::waitpid(enfant, &statut, 0);
    // A child that dies before writing leaves this empty, which matches no expected answer.
    return lu;
}

TEST(AssistanceGtk, LesLiensDuSchemaOuvrentCeProgrammeOuUnAutre)
{
    memoire::DossierTemporaire dossier;
    const fs::path programme = dossier / "bin" / "quillmoor";
    ecrire(programme, "#!/bin/sh\n");
    // GIO passes over a launcher whose Exec program is not an executable file, so the script needs
    // its execute bit.
    fs::permissions(programme, fs::perms::owner_all);
    const struct {
        const char* nom;
        std::optional<std::string> exec; // of the default handler; nothing: none
        std::string attendu_debut;
    } cas[] = {
        {"ce programme, par son chemin", programme.string(), "oui"},
        {"un lien vers ce programme", (dossier / "lien").string(), "oui"},
        {"un autre programme", "/bin/true", "echec: les liens brenvik: ouvrent autre.desktop (/bin/true)"},
        {"aucun gestionnaire", std::nullopt, "echec: aucun programme n'ouvre les liens brenvik:"},
    };
    // The table holds only the link's path; the link itself must exist before the second case
    // asks.
    fs::create_symlink(programme, dossier / "lien");
    int numero = 0;
    for (const auto& c : cas) {
        SCOPED_TRACE(c.nom);
        const auto donnees = dossier / std::to_string(numero) / "donnees";
        // The increment waits for this second use, so both folders share a number: 0/donnees with
        // 0/config, then 1/donnees with 1/config.
        const auto configuration = dossier / std::to_string(numero++) / "config";
        fs::create_directories(configuration);
        // Without exec neither file is written, so the child finds no handler at all.
        if (c.exec) {
            const char* id = c.exec == "/bin/true" ? "autre.desktop" : "quillmoor.desktop";
            ecrire(donnees / "applications" / id, lanceur(*c.exec));
            ecrire(configuration / "mimeapps.list",
                   std::string("[Default Applications]\nx-scheme-handler/brenvik=") + id + "\n");
        }
        EXPECT_EQ(demander_dans_un_enfant(donnees, configuration, programme), c.attendu_debut);
    }
}

TEST(AssistanceGtk, LeSystemeSeNommeAvecSaVersion)
{
    auto assistance = plateforme::systeme::creer_assistance_gtk("/proc/self/exe");
    const auto systeme = assistance->systeme();
    EXPECT_TRUE(systeme.starts_with("Linux ")) << systeme;
    // "Linux " takes 6 characters, so at least 5 more must follow.
    EXPECT_GT(systeme.size(), 10U) << systeme;
    EXPECT_EQ(assistance->nom_du_coffre(), "Secret Service");
    EXPECT_EQ(assistance->nom_du_moteur(), "WebKitGTK");
}

} // namespace
} // namespace quillmoor
