/*
 * Turns starting at login on and off by writing, reading and deleting one desktop entry in the
 * user's autostart folder. That file is the only record of the setting: each call works out its
 * path again and goes to the disk, so changes made by other programs are seen. Switching on quotes
 * the program path for Exec before anything is written, so a path the format can't hold leaves an
 * earlier entry as it was. Switching off deletes the file instead of marking it hidden.
 */
#include "plateforme/linux/demarrage_xdg.hpp"

#include "plateforme/linux/erreur_glib.hpp"
#include "plateforme/linux/glib_ptr.hpp"

#include <fmt/format.h>
#include <glib.h>

#include <cstdlib>
#include <system_error>

namespace quillmoor::plateforme::systeme {
namespace {

namespace fs = std::filesystem;

constexpr const char* groupe = G_KEY_FILE_DESKTOP_GROUP;

// Read on every call: the environment, not a value cached at start, decides.
Resultat<fs::path> dossier_autostart()
{
    for (const char* variable : {"XDG_CONFIG_HOME", "HOME"}) {
        const char* valeur = std::getenv(variable);
        // An empty or relative value is passed over, so XDG_CONFIG_HOME=conf falls through to
        // HOME.
        if (valeur != nullptr && fs::path(valeur).is_absolute()) {
            const fs::path base(valeur);
            // HOME=/home/u gives /home/u/.config/autostart, while XDG_CONFIG_HOME=/cfg gives
            // /cfg/autostart.
            return (std::string_view(variable) == "HOME" ? base / ".config" : base) / "autostart";
        }
    }
    return Echec("dossier de configuration introuvable : ni XDG_CONFIG_HOME ni HOME");
}

// The Exec value for one program path with no arguments: always quoted, with the
// characters that stay special inside quotes escaped, and "%" doubled so no field
// code can appear. Paths the format cannot carry are refused.
Resultat<std::string> commande_exec(const fs::path& executable)
{
    const std::string chemin = executable.string();
    if (!executable.is_absolute()) {
        return Echec(fmt::format("chemin de l'executable non absolu : {}", chemin));
    }
    if (g_utf8_validate(chemin.data(), static_cast<gssize>(chemin.size()), nullptr) == 0) {
        return Echec("chemin de l'executable hors UTF-8");
    }
    // For example, /opt/a$b%c comes out as "/opt/a\$b%%c", quotes included.
    std::string exec = "\"";
    for (const char c : chemin) {
        // Where char is signed, bytes from 0x80 up, as in accented letters, are negative; without
        // the cast they would pass for control characters.
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
            return Echec("chemin de l'executable avec un caractere de controle");
        }
        if (c == '"' || c == '`' || c == '$' || c == '\\') {
            exec += '\\';
        } else if (c == '%') {
            exec += '%';
        }
        exec += c;
    }
    exec += '"';
    return exec;
}

class DemarrageXdg final : public DemarrageSysteme {
public:
    DemarrageXdg(std::string nom, std::string icone, fs::path executable)
        : nom_(std::move(nom)), icone_(std::move(icone)), executable_(std::move(executable))
    {
    }

    Resultat<bool> actif() override
    {
        auto fichier = chemin();
        if (!fichier) {
            return Echec(fichier.error());
        }
        std::error_code erreur;
        // exists gives false both for a missing file and for a failed check; only the first means
        // off, and erreur tells them apart.
        if (!fs::exists(*fichier, erreur)) {
            if (erreur) {
                return Echec(fmt::format("{} : {}", fichier->string(), erreur.message()));
            }
            return false;
        }
        FichierDeClesPtr cles(g_key_file_new());
        GError* brute = nullptr;
        if (g_key_file_load_from_file(cles.get(), fichier->c_str(), G_KEY_FILE_NONE, &brute) == 0) {
            return Echec(texte_d_erreur(brute));
        }
        // A missing or unreadable key leaves the entry on, as session managers read it.
        const auto vaut = [&](const char* cle, bool defaut) {
            // Each key gets a fresh error pointer, because GLib wants it null on entry.
            GError* absente = nullptr;
            const gboolean v = g_key_file_get_boolean(cles.get(), groupe, cle, &absente);
            if (const ErreurPtr ignoree(absente); ignoree) {
                return defaut;
            }
            return v != 0;
        };
        // Either key can switch the entry off: Hidden=false with X-GNOME-Autostart-enabled=false
        // still gives false.
        return !vaut("Hidden", false) && vaut("X-GNOME-Autostart-enabled", true);
    }

    Resultat<void> activer() override
    {
        auto fichier = chemin();
        if (!fichier) {
            return Echec(fichier.error());
        }
        auto exec = commande_exec(executable_);
        if (!exec) {
            return Echec(exec.error());
        }
        std::error_code erreur;
        // The folder may not exist yet; finding it already there is no error.
        fs::create_directories(fichier->parent_path(), erreur);
        if (erreur) {
            return Echec(fmt::format("{} : {}", fichier->parent_path().string(), erreur.message()));
        }
        FichierDeClesPtr cles(g_key_file_new());
        g_key_file_set_string(cles.get(), groupe, G_KEY_FILE_DESKTOP_KEY_TYPE, G_KEY_FILE_DESKTOP_TYPE_APPLICATION);
        g_key_file_set_string(cles.get(), groupe, G_KEY_FILE_DESKTOP_KEY_NAME, nom_.c_str());
        // GLib escapes backslashes again on writing, so \$ stands in the file as \\$; reading the
        // key file undoes that layer before the quoting is parsed.
        g_key_file_set_string(cles.get(), groupe, G_KEY_FILE_DESKTOP_KEY_EXEC, exec->c_str());
        g_key_file_set_string(cles.get(), groupe, G_KEY_FILE_DESKTOP_KEY_ICON, icone_.c_str());
        g_key_file_set_boolean(cles.get(), groupe, G_KEY_FILE_DESKTOP_KEY_TERMINAL, FALSE);
        // Written whole, so an earlier switch-off by the user (Hidden=true) is gone.
        g_key_file_set_boolean(cles.get(), groupe, "X-GNOME-Autostart-enabled", TRUE);
        GError* brute = nullptr;
        // Written to a temporary file and renamed: a session never reads half an entry.
        if (g_key_file_save_to_file(cles.get(), fichier->c_str(), &brute) == 0) {
            return Echec(texte_d_erreur(brute));
        }
        return {};
    }

    Resultat<void> desactiver() override
    {
        auto fichier = chemin();
        if (!fichier) {
            return Echec(fichier.error());
        }
        std::error_code erreur;
        // remove doesn't count a missing file as an error, so switching off twice succeeds.
        fs::remove(*fichier, erreur);
        if (erreur) {
            return Echec(fmt::format("{} : {}", fichier->string(), erreur.message()));
        }
        return {};
    }

private:
    Resultat<fs::path> chemin() const
    {
        auto dossier = dossier_autostart();
        if (!dossier) {
            return dossier;
        }
        // The displayed name is also the file name, so after a change of nom_ an entry written
        // under the old name is no longer found or deleted.
        return *dossier / fmt::format("{}.desktop", nom_);
    }

    std::string nom_;
    std::string icone_;
    fs::path executable_;
};

} // namespace

std::unique_ptr<DemarrageSysteme> creer_demarrage_xdg(std::string nom, std::string icone, fs::path executable)
{
    return std::make_unique<DemarrageXdg>(std::move(nom), std::move(icone), std::move(executable));
}

fs::path executable_du_processus()
{
    std::error_code erreur;
    fs::path chemin = fs::read_symlink("/proc/self/exe", erreur);
    // An unreadable link gives an empty path, which commande_exec refuses as not absolute.
    return erreur ? fs::path{} : chemin;
}

} // namespace quillmoor::plateforme::systeme
