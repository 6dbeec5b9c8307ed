#pragma once

#include "commun/resultat.hpp"
#include "plateforme/assistance.hpp"
#include "plateforme/coffre.hpp"
#include "plateforme/coquille.hpp"
#include "plateforme/demarrage_systeme.hpp"
#include "plateforme/discord.hpp"
#include "plateforme/http.hpp"
#include "plateforme/installateur.hpp"
#include "plateforme/notifications.hpp"
#include "plateforme/plateau.hpp"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillmoor::plateforme {

enum class TypeEvenementFenetre {
    fermeture_demandee,
    deplacee,
    redimensionnee,
    focus_gagne,
    focus_perdu,
    detruite,
};

struct EvenementFenetre {
    std::string label;
    TypeEvenementFenetre type;
    // Set by a hook to keep the window open after a close request.
    bool empecher_la_fermeture = false;
};

enum class EvenementBoucle {
    pret,
    sortie,
};

// A navigation a web view is about to make, or that has just committed in a
// window's own (top) frame, or that the back end stopped there before any
// request left (a window's own frame never loads a page from the network).
struct DemandeDeNavigation {
    std::string_view url;
    bool nouvelle_fenetre = false; // window.open, a link to a new window
    bool geste = false;            // started by the user (a click, a key)
    bool cadre_principal = false;  // known to be the window's own frame
};

// How a program started under watch after an update fared.
enum class Demarrage {
    pret,       // it reported that it reached its ready point
    arrete,     // it ended first (`valeur`: its exit status)
    tue,        // a signal ended it first (`valeur`: the signal)
    muet,       // it said nothing in the time given, and was stopped
    impossible, // it could not even be started (`detail`)
    // It is not the version installed (`detail`: the version it is), and ended.
    autre_version,
    // Its page reached it, but its start-up was still waiting (on the user,
    // the credential store, the network) when the time ran out; it was stopped.
    en_attente,
};
struct IssueDuDemarrage {
    Demarrage demarrage = Demarrage::impossible;
    int valeur = 0;
    std::string detail;
    friend bool operator==(const IssueDuDemarrage&, const IssueDuDemarrage&) = default;
};

// A newly installed program to start under watch: the time it has to report
// ready, and the version it was installed as, which it checks itself against.
struct ProgrammeALEssai {
    std::chrono::milliseconds delai{0};
    std::string version;
    friend bool operator==(const ProgrammeALEssai&, const ProgrammeALEssai&) = default;
};

// One answer of the page handler.
struct PageServie {
    std::string cle; // what was served: "/index.html" for an unknown path
    std::string type_mime;
    // HTML pages are rewritten for each response (fresh nonces); other files are
    // served from the source as they are, which lives as long as the process.
    std::optional<std::string> corps_reecrit;
    const std::string* corps = nullptr;
    std::optional<std::string> politique; // Content-Security-Policy, sent with every response
};

// What start-up installs in the application before building it.
struct Crochets {
    // Every message a page posts to the bridge.
    std::function<void(const MessageDeLaPage& message, RenvoiAuPont renvoi)> message;
    // The bridge script of a window's pages, given its token.
    std::function<std::string(std::string_view jeton)> script_du_pont;
    // The script that hands an event to the listeners of a page.
    std::function<std::string(std::string_view evenement, std::string_view charge_json)> script_d_evenement;
    // What to answer a request for a path of the pages; nothing: not found.
    std::function<std::optional<PageServie>(std::string_view chemin)> servir;
    std::function<void(EvenementFenetre&)> evenement_fenetre;
    std::function<Resultat<void>()> installation;
    std::function<void(EvenementBoucle)> boucle;
    // The session around the program is ending it (a logout, a shutdown, a
    // closed terminal: `raison` names the system's notice), on the loop thread.
    // Without it, the program leaves with 0.
    std::function<void(std::string_view raison)> fin_de_la_session;
    std::function<void(const std::vector<std::string>& arguments, const std::string& dossier)> deuxieme_lancement;
    // Every navigation of every window goes through it: true lets it happen.
    // Without it, windows only ever show the application's own pages.
    std::function<bool(std::string_view label, const DemandeDeNavigation& demande)> navigation;
    // At a restart: when a newly installed program is on trial, how long it has
    // to report ready. It is then started under watch rather than in place of
    // this process, and `fin_de_l_essai` hears how it fared (this process ends
    // when it is ready; otherwise it starts the program at its path again).
    std::function<std::optional<ProgrammeALEssai>()> essai_du_programme;
    std::function<void(const IssueDuDemarrage& issue)> fin_de_l_essai;
};

// The webview application: single instance, windows, event loop.
class Application : public Coquille {
public:
    // When another instance already runs: hands it this launch's arguments and
    // working folder and gives the status to end with. Nothing when this process
    // is now the running instance.
    [[nodiscard]] virtual std::optional<int> transmettre_si_deja_lancee(int argc, char** argv) = 0;

    // Becomes the running instance, or hands argv to the one already running and
    // returns 0. Otherwise builds the main window (hidden), runs the setup hook and
    // the event loop, and returns the exit status once the loop has ended; an
    // error when the shell cannot be built or its setup hook fails.
    [[nodiscard]] virtual Resultat<int> executer(int argc, char** argv, Crochets crochets) = 0;

    // The JavaScript expression, evaluated once in the page, of a function that
    // posts a text to the bridge and gives a promise of the reply text.
    [[nodiscard]] virtual std::string expression_d_envoi() const = 0;
};

// What start-up tells the platform about this program before anything is built.
struct ReglagesDesFacilites {
    std::string nom_du_produit;
    std::string version; // of the shell, named in its HTTP requests
    std::string identifiant;
    std::string nom_au_demarrage; // of the start-with-the-system entry
    ConfigurationFenetre fenetre_principale;
    bool automatisation = false; // test profile: WebDriver, console to stdout
};

// Everything the platform offers the shell.
struct Facilites {
    std::unique_ptr<Application> application;
    std::unique_ptr<ClientHttp> http;
    std::unique_ptr<Ouvreur> ouvreur;
    std::unique_ptr<ClientDiscord> discord;
    std::unique_ptr<Coffre> coffre;
    std::unique_ptr<Notifications> notifications;
    std::unique_ptr<DemarrageSysteme> demarrage;
    std::unique_ptr<Plateau> plateau;
    // Application updates: puts a checked release in this program's place.
    std::unique_ptr<Installateur> installateur;
    // Support: facts for the diagnostic report, clipboard, save dialog. Nothing:
    // the report says these facts are unknown, and the handover fails.
    std::unique_ptr<Assistance> assistance;
};

} // namespace quillmoor::plateforme
