#pragma once

// The GTK application's state, shared by the files that each handle one side
// of it: its life, the event loop, windows and their geometry, web views and
// their navigation, the bridge's messages, what is sent into pages, automation,
// icons and restart. Only those files include it.
#include "plateforme/application.hpp"
#include "plateforme/linux/glib_ptr.hpp"
#include "plateforme/linux/icones.hpp"
#include "plateforme/linux/signaux_de_fin.hpp"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace quillmoor::plateforme::systeme::gtk {

inline constexpr std::string_view canal_du_pont = "quillmoor";
inline constexpr std::string_view racine_des_pages = "quillmoor://localhost/";

struct Fenetre {
    std::string label;
    GtkWindow* fenetre = nullptr; // owned by GTK once added to the application
    WebKitWebView* vue = nullptr;
    std::string jeton;             // of the bridge script of this window's pages
    std::optional<Taille> minimum; // logical; kept to send both limits together
    std::optional<Taille> maximum;
    std::string accueil; // the page it opened with, where a refused navigation brings it back
    // The size (logical) the user had given it when it was hidden. Shown
    // again under Wayland, GTK first takes the size it kept from its own last
    // maximize request; this one is asked for in its place.
    std::optional<Taille> taille_au_retour;
    // Whether the user may resize it, as the shell asked. Under X11 a window
    // whose limits give it one size is held at that size by those limits
    // alone: GTK pins a window that stops being resizable at the size it
    // remembers, which, just after a maximized or larger window was asked to
    // shrink, is still the old one.
    bool redimensionnable = true;
    bool transparente = false;
    // A Wayland compositor may float a window of one fixed size (the entry
    // mode) and keep it afloat where it was, at any size it takes later, partly
    // off the output. Freed from that size, the window is shown again, still
    // pinned at its new one, so that the compositor places it anew; it is
    // freed once that first frame is in. Its events meanwhile are not the
    // user's, and a maximize asked meanwhile waits for the limits.
    enum class Replacement { aucun, demande, montree, configuree };
    Replacement replacement = Replacement::aucun;
    bool maximiser_apres_le_replacement = false;
    std::optional<Taille> taille_demandee; // logical, the last one asked
    std::optional<Taille> epinglee;        // logical; in place of the limits while it is placed anew
    // No view yet: it gets one once the main page has started.
    bool vue_en_attente = false;
};

class ApplicationGtk;

// Who hears the end of the rule's compilation: the application, or nobody
// once it is gone. The compilation owns it.
struct AttenteDuFiltre {
    ApplicationGtk* application;
};

// The window is shown by a Wayland compositor, which places windows itself.
[[nodiscard]] bool sous_wayland(GtkWindow* fenetre);
// Where the window's frame is, in logical pixels, as far as the display tells.
[[nodiscard]] Point position_logique(GtkWindow* fenetre);

// Whom the bridge messages of one window's view go to.
struct DestinataireDuPont {
    ApplicationGtk* application;
    std::string label;
};

class ApplicationGtk final : public Application {
public:
    ApplicationGtk(ReglagesDesFacilites configuration, Icones icones);
    ApplicationGtk(const ApplicationGtk&) = delete;
    ApplicationGtk& operator=(const ApplicationGtk&) = delete;
    ~ApplicationGtk() override;

    std::optional<int> transmettre_si_deja_lancee(int argc, char** argv) override;
    Resultat<int> executer(int argc, char** argv, Crochets crochets) override;
    std::string adresse_des_pages() const override { return std::string(racine_des_pages); }
    std::string expression_d_envoi() const override;

    bool fenetre_existe(std::string_view label) const override { return trouver(label) != nullptr; }
    std::vector<std::string> fenetres() const override;
    Resultat<void> demander(std::string_view label, DemandeFenetre demande) override;
    Resultat<EtatFenetre> etat_de_la_fenetre(std::string_view label) const override;
    std::vector<Moniteur> moniteurs() const override;
    Resultat<std::string> adresse_actuelle(std::string_view label) const override;
    void sortir(int statut) override;
    void redemarrer() override;
    void signaler_le_demarrage() override;
    std::optional<std::string> version_attendue() const override { return version_attendue_; }
    void signaler_l_attente() override;
    void signaler_une_autre_version(std::string_view version) override;
    void sur_la_boucle(std::function<void()> travail) override;
    void apres(std::chrono::milliseconds delai, std::function<void()> travail) override;
    std::string version_du_moteur() const override;
    std::optional<std::string> sorte_de_paquet() const override;
    bool sur_le_fil_de_la_boucle() const override { return std::this_thread::get_id() == fil_de_la_boucle_; }

    Resultat<Point> position_exterieure(std::string_view label) const override;
    Resultat<Taille> taille_interieure(std::string_view label) const override;
    Resultat<double> facteur_d_echelle(std::string_view label) const override;
    Resultat<std::optional<Moniteur>> moniteur_de_la_fenetre(std::string_view label) const override;
    Resultat<std::optional<Moniteur>> moniteur_principal() const override;
    Resultat<std::vector<Moniteur>> liste_des_moniteurs() const override { return moniteurs(); }
    Resultat<void> fixer_la_taille_physique(std::string_view label, Taille taille) override;
    Resultat<void> fixer_la_taille_logique(std::string_view label, Taille taille) override;
    Resultat<void> fixer_la_taille_minimale(std::string_view label, Taille logique) override;
    Resultat<void> fixer_la_taille_maximale(std::string_view label, std::optional<Taille> logique) override;
    Resultat<void> deplacer(std::string_view label, Point physique) override;
    Resultat<void> fixer_redimensionnable(std::string_view label, bool oui) override;
    Resultat<void> fixer_maximisable(std::string_view label, bool oui) override;
    Resultat<void> fixer_plein_ecran(std::string_view label, bool oui) override;
    Resultat<void> executer_un_script(std::string_view label, std::string_view script) override;
    Resultat<void> creer_une_fenetre(const NouvelleFenetre& nouvelle) override;

protected:
    Resultat<void> livrer_l_evenement(std::string_view label, std::string_view evenement,
                                      std::string_view charge_json) override;

private:
    // Life of the application (vie_de_l_application.cpp).
    static gint sur_la_ligne_de_commande(GApplication* app, GApplicationCommandLine* ligne, gpointer donnees);
    static void sur_l_arret(GApplication* app, gpointer donnees);
    Resultat<void> construire();

    // Restart (redemarrage.cpp): once the loop has ended after a restart request.
    Resultat<int> relancer();

    // Windows (fenetres_gtk.cpp).
    void creer_la_principale();
    void donner_sa_vue(Fenetre& f);
    void donner_leurs_vues_aux_fenetres_en_attente();
    const Fenetre* trouver(std::string_view label) const;
    Fenetre* trouver_pour_changer(std::string_view label);
    // The window whose GTK window, or web view, is `widget`.
    const Fenetre* trouver(GtkWidget* widget) const;
    Resultat<GtkWindow*> fenetre_gtk(std::string_view label) const;

    // Window events (evenements_des_fenetres.cpp).
    void brancher_les_evenements(GtkWidget* fenetre);
    void signaler(GtkWidget* widget, TypeEvenementFenetre type, bool* empecher = nullptr);
    static gboolean sur_la_fermeture(GtkWidget* widget, GdkEvent* evenement, gpointer donnees);
    static gboolean sur_la_configuration(GtkWidget* widget, GdkEventConfigure* evenement, gpointer donnees);
    static gboolean sur_le_focus(GtkWidget* widget, GdkEventFocus* evenement, gpointer donnees);

    // Geometry (geometrie_gtk.cpp).
    void appliquer_les_limites(Fenetre& f);
    void replacer(const std::string& label);
    void finir_le_replacement(Fenetre& f);
    static void apres_la_premiere_image(GdkFrameClock* horloge, gpointer donnees);

    // Web views (vue_web.cpp).
    void creer_le_contexte_web();
    WebKitWebView* creer_la_vue_du_pont(const Fenetre& f);
    WebKitWebView* creer_une_vue_sans_pont(bool transparente);

    // The top frames' content rule (filtre_des_cadres.cpp): every view's first
    // page loads once it is in place.
    void compiler_le_filtre();
    static void sur_le_filtre(GObject* magasin, GAsyncResult* resultat, gpointer donnees);
    void filtrer_puis_charger(WebKitWebView* vue, const std::string& adresse);

    // Navigation (navigation_web.cpp).
    void brancher_la_navigation(WebKitWebView* vue);
    [[nodiscard]] bool naviguer(WebKitWebView* vue, const DemandeDeNavigation& demande);
    static gboolean sur_une_decision(WebKitWebView* vue, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                     gpointer donnees);
    static void sur_le_chargement(WebKitWebView* vue, WebKitLoadEvent etape, gpointer donnees);
    static gboolean sur_un_echec(WebKitWebView* vue, WebKitLoadEvent etape, gchar* adresse, GError* erreur,
                                 gpointer donnees);

    // The bridge's messages (reception_du_pont.cpp).
    void ecouter_le_pont(WebKitUserContentManager* gestionnaire, const std::string& label);
    static gboolean sur_un_message(WebKitUserContentManager* gestionnaire, JSCValue* valeur,
                                   WebKitScriptMessageReply* reponse, gpointer donnees);
    void traiter_un_message(const std::string& label, JSCValue* valeur, WebKitScriptMessageReply* reponse);

    // Automation (pilotage.cpp).
    void permettre_le_pilotage();
    static void sur_le_pilotage(WebKitWebContext* contexte, WebKitAutomationSession* session, gpointer donnees);

    const ReglagesDesFacilites configuration_;
    const Icones icones_;
    Crochets crochets_;
    // Only the running instance answers them; a second launch ends as the system says.
    std::unique_ptr<SignauxDeFin> signaux_;
    ObjetPtr<GtkApplication> application_;
    ObjetPtr<WebKitWebContext> contexte_web_;
    ObjetPtr<WebKitUserContentFilterStore> magasin_du_filtre_;
    ObjetPtr<GCancellable> annulation_du_filtre_;
    AttenteDuFiltre* attente_du_filtre_ = nullptr; // while the compilation runs
    Possede<WebKitUserContentFilter, webkit_user_content_filter_unref> filtre_;
    bool filtre_attendu_ = true;
    std::vector<std::pair<WebKitWebView*, std::string>> chargements_en_attente_;
    std::map<std::string, Fenetre, std::less<>> fenetres_;
    std::vector<std::unique_ptr<DestinataireDuPont>> destinataires_;
    bool construite_ = false;
    // The main page has committed or ended its first load.
    bool principale_partie_ = false;
    // Started by a WebDriver service (test builds only): the main page is its browsing context.
    bool pilotee_ = false;
    std::thread::id fil_de_la_boucle_;
    int statut_ = 0;
    bool redemarrage_ = false;
    std::optional<std::string> erreur_;
    std::filesystem::path executable_;
    int temoin_ = -1; // where the previous version, watching this one start, waits for "ready"
    std::optional<std::string> version_attendue_; // what that version installed
};

} // namespace quillmoor::plateforme::systeme::gtk
