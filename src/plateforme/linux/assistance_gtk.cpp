/*
 * Describes the Linux desktop the program runs on and acts on it for the user: copying text,
 * asking where to save, opening a folder. Queries and simple actions finish within their call; the
 * save dialog alone answers later, through a signal the main loop delivers. In between, ouverts_
 * holds the dialog with its callback, and the handler takes both out again. That state has no
 * lock, so the calls belong on the GTK main thread.
 */
#include "plateforme/linux/assistance_gtk.hpp"

#include "plateforme/linux/erreur_glib.hpp"
#include "plateforme/linux/glib_ptr.hpp"

#include <fmt/format.h>
#include <gio/gio.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include <sys/utsname.h>

namespace quillmoor::plateforme::systeme {
namespace {

using AppInfoPtr = ObjetPtr<GAppInfo>;
using DialoguePtr = ObjetPtr<GtkFileChooserNative>;

// PRETTY_NAME of os-release, the one line of it that names the distribution.
std::string nom_de_la_distribution()
{
    // The first file that yields a PRETTY_NAME wins, so /etc comes before /usr/lib. If a file
    // cannot be opened, the first getline fails and the loop moves on.
    for (const char* chemin : {"/etc/os-release", "/usr/lib/os-release"}) {
        std::ifstream flux(chemin);
        std::string ligne;
        // A few dozen short lines; anything longer is not an os-release.
        for (int n = 0; n < 200 && std::getline(flux, ligne); ++n) {
            if (ligne.starts_with("PRETTY_NAME=") && ligne.size() < 512) {
                // The prefix is 12 characters long. PRETTY_NAME="Debian 12" leaves 11 characters,
                // quotes included, and substr(1, 9) below then gives Debian 12. The size test
                // there keeps a lone quote from counting as both ends of a pair.
                std::string valeur = ligne.substr(12);
                if (valeur.size() >= 2 && (valeur.front() == '"' || valeur.front() == '\'') &&
                    valeur.back() == valeur.front()) {
                    valeur = valeur.substr(1, valeur.size() - 2);
                }
                return valeur;
            }
        }
    }
    return {};
}

// Resolves symbolic links so that two names of one file compare equal. A path that cannot be
// resolved, for instance because it does not exist, comes back unchanged.
std::filesystem::path chemin_reel(const std::filesystem::path& chemin)
{
    std::error_code e;
    auto reel = std::filesystem::canonical(chemin, e);
    return e ? chemin : reel;
}

class AssistanceGtk final : public Assistance {
public:
    explicit AssistanceGtk(std::filesystem::path executable) : executable_(std::move(executable)) {}

    std::string systeme() override
    {
        struct utsname u {};
        std::string texte = ::uname(&u) == 0 ? fmt::format("{} {} {}", u.sysname, u.release, u.machine) : "Linux";
        // An empty name is left out together with its comma: Linux 6.1.0 x86_64 alone, or Linux
        // 6.1.0 x86_64, Debian 12.
        if (const auto distribution = nom_de_la_distribution(); !distribution.empty()) {
            texte += fmt::format(", {}", distribution);
        }
        return texte;
    }

    std::string serveur_d_affichage() const override
    {
        GdkDisplay* affichage = gdk_display_get_default();
        if (affichage == nullptr) {
            return "aucun";
        }
        // The display's class name tells the backend at run time, without the headers of either
        // one. Another backend is reported under its raw class name.
        const std::string_view type = G_OBJECT_TYPE_NAME(affichage);
        if (type == "GdkX11Display") {
            return "X11";
        }
        if (type == "GdkWaylandDisplay") {
            return "Wayland";
        }
        return std::string(type);
    }

    std::string nom_du_moteur() const override { return "WebKitGTK"; }
    std::string nom_du_coffre() const override { return "Secret Service"; }

    // Succeeds only with true: a missing handler, or one that is another program, comes back as an
    // Echec whose text says which.
    Resultat<bool> liens_vers_ce_programme(std::string_view schema) override
    {
        const std::string s(schema);
        AppInfoPtr info(g_app_info_get_default_for_uri_scheme(s.c_str()));
        if (!info) {
            return Echec(fmt::format("aucun programme n'ouvre les liens {}:", s));
        }
        const char* id = g_app_info_get_id(info.get());
        const char* commande = g_app_info_get_executable(info.get());
        std::filesystem::path programme = commande != nullptr ? commande : "";
        // A handler may be given as a bare command name, which is looked up in PATH. If it is not
        // found, the path becomes empty and the comparison is skipped.
        if (!programme.empty() && !programme.is_absolute()) {
            TextePtr trouve{g_find_program_in_path(commande)};
            programme = trouve ? std::filesystem::path(trouve.get()) : std::filesystem::path{};
        }
        if (!programme.empty() && chemin_reel(programme) == chemin_reel(executable_)) {
            return true;
        }
        return Echec(fmt::format("les liens {}: ouvrent {} ({})", s, id != nullptr ? id : "?",
                                 commande != nullptr ? commande : "?"));
    }

    Resultat<void> copier(std::string_view texte) override
    {
        GtkClipboard* presse_papiers = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
        if (presse_papiers == nullptr) {
            return Echec("presse-papiers indisponible");
        }
        // The program stays in the tray, so it keeps serving the text it owns.
        gtk_clipboard_set_text(presse_papiers, texte.data(), static_cast<gint>(texte.size()));
        return {};
    }

    void choisir_ou_enregistrer(std::string_view nom,
                                std::function<void(std::optional<std::filesystem::path>)> choisi) override
    {
        // The desktop's own chooser (the portal's under Flatpak), answered
        // through its signal: the loop goes on while the user chooses.
        DialoguePtr dialogue(gtk_file_chooser_native_new("Enregistrer le rapport", nullptr,
                                                         GTK_FILE_CHOOSER_ACTION_SAVE, nullptr, nullptr));
        GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialogue.get());
        gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
        const std::string propose(nom);
        gtk_file_chooser_set_current_name(chooser, propose.c_str());
        g_signal_connect(dialogue.get(), "response", G_CALLBACK(&AssistanceGtk::reponse_du_dialogue), this);
        gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialogue.get()));
        // Showing the dialog does not wait for the user, so this record keeps it alive until the
        // answer. It must be in place when the signal comes, because the handler ignores a dialog
        // it does not find here.
        ouverts_.push_back({std::move(dialogue), std::move(choisi)});
    }

    Resultat<void> ouvrir_le_dossier(const std::filesystem::path& dossier) override
    {
        // Going through GFile escapes the path for the URI: a space in a folder name becomes %20.
        ObjetPtr<GFile> fichier(g_file_new_for_path(dossier.c_str()));
        TextePtr uri{g_file_get_uri(fichier.get())};
        GError* brute = nullptr;
        if (g_app_info_launch_default_for_uri(uri.get(), nullptr, &brute) == 0) {
            return Echec(fmt::format("ouverture impossible : {}", texte_d_erreur(brute)));
        }
        return {};
    }

private:
    struct Enregistrement {
        DialoguePtr dialogue;
        std::function<void(std::optional<std::filesystem::path>)> choisi;
    };

    static void reponse_du_dialogue(GtkNativeDialog* dialogue, gint reponse, gpointer donnees)
    {
        auto* a = static_cast<AssistanceGtk*>(donnees);
        const auto it = std::ranges::find_if(a->ouverts_, [dialogue](const Enregistrement& e) {
            return GTK_NATIVE_DIALOG(e.dialogue.get()) == dialogue;
        });
        if (it == a->ouverts_.end()) {
            return;
        }
        // Stays empty when the user cancels or closes the dialog, and when the choice has no local
        // file name.
        std::optional<std::filesystem::path> chemin;
        if (reponse == GTK_RESPONSE_ACCEPT) {
            if (TextePtr nom{gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialogue))}) {
                chemin = std::filesystem::path(nom.get());
            }
        }
        // The emission holds its own reference: the dialog may be let go here.
        auto choisi = std::move(it->choisi);
        // The record goes before the callback runs: the callback may open another dialog, whose
        // push_back could invalidate the iterator.
        a->ouverts_.erase(it);
        choisi(std::move(chemin));
    }

    std::filesystem::path executable_;
    std::vector<Enregistrement> ouverts_;
};

} // namespace

std::unique_ptr<Assistance> creer_assistance_gtk(std::filesystem::path executable)
{
    return std::make_unique<AssistanceGtk>(std::move(executable));
}

} // namespace quillmoor::plateforme::systeme
