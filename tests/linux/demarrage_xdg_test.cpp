// Start with the system as an XDG autostart file, in temporary configuration
// folders: the seam's contract, and what only this back end does.
#include "contrats/demarrage.hpp"
#include "memoire/dossier_temporaire.hpp"
#include "plateforme/linux/demarrage_xdg.hpp"

#include <glib.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <optional>

namespace quillmoor {
namespace {

namespace fs = std::filesystem;

// Sets environment variables for one test and puts them back afterwards.
class Environnement {
public:
    // Only the first call for a name saves the old value. A test may set the same variable several
    // times, as DossierDeConfiguration does with XDG_CONFIG_HOME, and the destructor still
    // restores what stood before the first call.
    void fixer(const char* nom, const std::optional<std::string>& valeur)
    {
        if (!avant_.contains(nom)) {
            const char* v = std::getenv(nom);
            // An absent variable is kept as nullopt, apart from one set to an empty string, so
            // that the destructor unsets the first and sets the second back to empty.
            avant_[nom] = v != nullptr ? std::optional<std::string>(v) : std::nullopt;
        }
        if (valeur) {
            ::setenv(nom, valeur->c_str(), 1);
        } else {
            ::unsetenv(nom);
        }
    }
    Environnement() = default;
    // A copy would restore the same variables a second time, possibly over values set in between.
    Environnement(const Environnement&) = delete;
    Environnement& operator=(const Environnement&) = delete;
    ~Environnement()
    {
        for (const auto& [nom, valeur] : avant_) {
            if (valeur) {
                ::setenv(nom.c_str(), valeur->c_str(), 1);
            } else {
                ::unsetenv(nom.c_str());
            }
        }
    }

private:
    std::map<std::string, std::optional<std::string>> avant_;
};

// The program and arguments a session manager would run, read the way GLib reads entries.
std::vector<std::string> lancee_par_la_session(const fs::path& fichier)
{
    GKeyFile* cles = g_key_file_new();
    std::vector<std::string> argv;
    // A missing or malformed file leaves argv empty, so the caller's comparison fails with a
    // readable difference.
    if (g_key_file_load_from_file(cles, fichier.c_str(), G_KEY_FILE_NONE, nullptr) != 0) {
        // Three layers are undone in the order a reader of the entry meets them: key file escapes
        // here, then the field codes, then the shell quoting. Without an Exec key the result is
        // null, the loop below does not run, and parsing the empty string fails, which again gives
        // an empty argv.
        gchar* exec = g_key_file_get_string(cles, "Desktop Entry", "Exec", nullptr);
        // "%%" is the only field code the entry may hold: a literal "%".
        std::string sans_codes;
        for (const char* c = exec; c != nullptr && *c != '\0'; ++c) {
            sans_codes += *c;
            // The first "%" is already copied, so skipping its twin turns "quill%%u" into
            // "quill%u".
            if (*c == '%' && c[1] == '%') {
                ++c;
            }
        }
        g_free(exec);
        gchar** mots = nullptr;
        // `mots` is filled only on success, hence the release inside the branch. Quoting is
        // resolved here, and a path with spaces that was quoted properly comes out as one word.
        if (g_shell_parse_argv(sans_codes.c_str(), nullptr, &mots, nullptr) != 0) {
            for (gchar** m = mots; *m != nullptr; ++m) {
                argv.emplace_back(*m);
            }
            g_strfreev(mots);
        }
    }
    g_key_file_free(cles);
    return argv;
}

// The entry in configuration folders of its own.
class BancXdg final : public contrats::BancDuDemarrage {
public:
    BancXdg()
    {
        // The variable is set before the back end is created, so the user's real configuration is
        // out of reach whether the folder is read at creation or at each call. The "config" folder
        // is not created here: activer() has to make it.
        env_.fixer("XDG_CONFIG_HOME", (temporaire_.chemin() / "config").string());
        demarrage_ = plateforme::systeme::creer_demarrage_xdg("Quillmoor", "fr.brenvik.dashboard", programme());
    }
    plateforme::DemarrageSysteme& demarrage() override { return *demarrage_; }
    std::string programme() const override { return "/opt/Quillmoor/quillmoor"; }
    std::vector<std::string> commande_lancee() const override { return lancee_par_la_session(fichier()); }
    // As GNOME's settings switch an entry off.
    void couper_comme_l_utilisateur() override
    {
        // Appending keeps the entry as activer() wrote it and adds the key to its last group. The
        // temporary stream is closed at the end of the statement, so the next read sees the line.
        std::ofstream(fichier(), std::ios::app) << "X-GNOME-Autostart-enabled=false\n";
    }

private:
    fs::path fichier() const { return temporaire_.chemin() / "config" / "autostart" / "Quillmoor.desktop"; }
    // Members are destroyed in reverse order: the back end goes first, then the environment is
    // restored, and the folder it pointed to is removed last.
    memoire::DossierTemporaire temporaire_;
    Environnement env_;
    std::unique_ptr<plateforme::DemarrageSysteme> demarrage_;
};

using contrats::ContratDuDemarrage;
// The parameter holds a function that builds a bench, not a bench, so each call starts from a
// fresh folder.
INSTANTIATE_TEST_SUITE_P(Xdg, ContratDuDemarrage,
                         ::testing::Values(contrats::DosDuDemarrage{"xdg", [] { return std::make_unique<BancXdg>(); }}),
                         contrats::nom_du_demarrage);

// Each demarrage() call builds a new back end, so what a second call reports comes from the files
// and the environment, not from members of the first object.
class DemarrageXdgTest : public ::testing::Test {
protected:
    DemarrageXdgTest() { env.fixer("XDG_CONFIG_HOME", config().string()); }

    fs::path config() const { return temporaire.chemin() / "config"; }
    fs::path fichier() const { return config() / "autostart" / "Quillmoor.desktop"; }
    std::unique_ptr<plateforme::DemarrageSysteme> demarrage(const fs::path& executable = "/opt/Quillmoor/quillmoor")
    {
        return plateforme::systeme::creer_demarrage_xdg("Quillmoor", "fr.brenvik.dashboard", executable);
    }

    std::vector<std::string> commande_lancee() const { return lancee_par_la_session(fichier()); }

    void ecrire(std::string_view contenu) const
    {
        // The folders may already exist, and opening the stream truncates the file: each call
        // replaces the whole entry.
        fs::create_directories(fichier().parent_path());
        std::ofstream(fichier()) << contenu;
    }

    memoire::DossierTemporaire temporaire;
    Environnement env;
};

// The entry names the program for the session's lists, and goes whole when
// switched off.
TEST_F(DemarrageXdgTest, LEntreeNommeLeProgramme)
{
    ASSERT_TRUE(demarrage()->activer());
    GKeyFile* cles = g_key_file_new();
    ASSERT_NE(g_key_file_load_from_file(cles, fichier().c_str(), G_KEY_FILE_NONE, nullptr), 0);
    gchar* nom = g_key_file_get_string(cles, "Desktop Entry", "Name", nullptr);
    gchar* type = g_key_file_get_string(cles, "Desktop Entry", "Type", nullptr);
    // EXPECT_STREQ accepts null, so a missing key is a plain failure, and being an EXPECT it lets
    // the releases below run.
    EXPECT_STREQ(nom, "Quillmoor");
    EXPECT_STREQ(type, "Application");
    g_free(nom);
    g_free(type);
    g_key_file_free(cles);

    ASSERT_TRUE(demarrage()->desactiver());
    EXPECT_FALSE(fs::exists(fichier()));
}

// One back end serves all the cases while the file changes beneath it, so actif() must read the
// file anew. For "Hidden=true" it reports false, activer() rewrites the entry, then it reports
// true and Exec has gone from /x to the real program.
TEST_F(DemarrageXdgTest, CoupeParLUtilisateurPuisReapprouve)
{
    struct Cas {
        const char* nom;
        const char* contenu;
        bool actif;
    };
    const Cas cas[] = {
        {"entree ordinaire", "[Desktop Entry]\nType=Application\nName=Quillmoor\nExec=/x\n", true},
        {"Hidden=true", "[Desktop Entry]\nType=Application\nName=Quillmoor\nExec=/x\nHidden=true\n", false},
        {"Hidden=false", "[Desktop Entry]\nType=Application\nName=Quillmoor\nExec=/x\nHidden=false\n", true},
        {"coupee dans GNOME",
         "[Desktop Entry]\nType=Application\nName=Quillmoor\nExec=/x\nX-GNOME-Autostart-enabled=false\n", false},
        {"valeur illisible: le gestionnaire de session la laisse active",
         "[Desktop Entry]\nType=Application\nName=Quillmoor\nExec=/x\nHidden=peut-etre\n", true},
    };
    auto d = demarrage();
    for (const auto& c : cas) {
        SCOPED_TRACE(c.nom);
        ecrire(c.contenu);
        EXPECT_EQ(d->actif(), Resultat<bool>(c.actif));
        ASSERT_TRUE(d->activer());
        EXPECT_EQ(d->actif(), Resultat<bool>(true)) << "reecrite, l'entree est approuvee";
        EXPECT_EQ(commande_lancee(), std::vector<std::string>{"/opt/Quillmoor/quillmoor"});
    }
}

// These characters each mean something to one of the layers lancee_par_la_session undoes. In
// "quill%u moor", the "%" must be doubled against field codes and the space quoted.
// g_shell_parse_argv expands neither $HOME nor `id`, so the argument must equal the path to the
// letter.
TEST_F(DemarrageXdgTest, CheminsDeProgrammeDifficiles)
{
    const char* chemins[] = {
        "/opt/Mes Applis/quillmoor",      "/home/u/l'appli \"test\"/quillmoor",
        "/home/u/$HOME`id`/quill%u moor", "/home/u/a\\b;c&d|e*f?g/quillmoor",
        "/home/u/été/quillmoor",
    };
    for (const char* chemin : chemins) {
        SCOPED_TRACE(chemin);
        ASSERT_TRUE(demarrage(chemin)->activer());
        EXPECT_EQ(commande_lancee(), std::vector<std::string>{chemin}) << "un seul argument, le chemin exact";
    }
    // Paths the entry format cannot carry are refused rather than written wrong.
    EXPECT_FALSE(demarrage("/opt/a\nb/quillmoor")->activer());
    EXPECT_FALSE(demarrage("relatif/quillmoor")->activer());
}

TEST_F(DemarrageXdgTest, DossierDeConfiguration)
{
    // "maison" does not exist yet: activer() has to create the whole chain down to autostart.
    env.fixer("HOME", (temporaire.chemin() / "maison").string());
    env.fixer("XDG_CONFIG_HOME", std::nullopt);
    ASSERT_TRUE(demarrage()->activer());
    EXPECT_TRUE(fs::exists(temporaire.chemin() / "maison" / ".config" / "autostart" / "Quillmoor.desktop"));

    // A relative value counts as unset, so the search falls back to the entry just written under
    // "maison". The expected true depends on that earlier step.
    env.fixer("XDG_CONFIG_HOME", "relatif");
    EXPECT_EQ(demarrage()->actif(), Resultat<bool>(true)) << "un dossier relatif est ignore";

    // A file where the folder should be: the system's error reaches the caller.
    std::ofstream(temporaire.chemin() / "fichier") << "x";
    // The folder's parent is now a regular file, so creating autostart fails with ENOTDIR. Only
    // the system's words are looked for, leaving the rest of the message free.
    env.fixer("XDG_CONFIG_HOME", (temporaire.chemin() / "fichier").string());
    const auto r = demarrage()->activer();
    ASSERT_FALSE(r);
    EXPECT_NE(r.error().find("Not a directory"), std::string::npos) << r.error();
}

} // namespace
} // namespace quillmoor
