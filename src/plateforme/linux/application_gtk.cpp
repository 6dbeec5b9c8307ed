/*
 * Runs the desktop shell on GTK 3 and WebKitGTK: one process-wide application, its windows found
 * by label, and a bridge between the main page and the rest of the program. Control starts with
 * transmettre_si_deja_lancee, which may hand the launch to a running instance. Otherwise executer
 * runs the loop, and the first command line triggers construire, which makes the web context, the
 * icons and the main window. From then on, GTK and WebKit signals are turned into calls on the
 * hooks in crochets_, while label-based requests look their window up in fenetres_. When the loop
 * ends, executer returns the status, an error or, for a restart, replaces the process with the
 * program at its path.
 */
#include "plateforme/linux/application_gtk.hpp"

#include "commun/aleatoire.hpp"
#include "commun/diagnostic.hpp"
#include "commun/ressources.hpp"
#include "plateforme/linux/demarrage_xdg.hpp"
#include "plateforme/linux/erreur_glib.hpp"
#include "plateforme/linux/glib_ptr.hpp"
#include "plateforme/linux/schema_pages.hpp"
#include "plateforme/linux/surveillance.hpp"

#include <fmt/format.h>
#include <gtk/gtk.h>
#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <array>
#include <filesystem>
#include <map>
#include <optional>
#include <thread>

namespace quillmoor::plateforme::systeme {
namespace {

// The same name serves three places that must agree: the handler registered on the content
// manager, the detail of the signal connected to it, and the script expression the page sends
// through.
constexpr std::string_view canal_du_pont = "quillmoor";
// The closing slash matters to the starts_with tests: it ends the host name, so a longer host that
// merely begins with "localhost" does not match.
constexpr std::string_view adresse_des_pages_ = "quillmoor://localhost/";

// What is kept for one window. The GTK and WebKit pointers are borrowed, so an entry has to leave
// the map when its window is destroyed; the "destroy" handler sees to that.
struct Fenetre {
    std::string label;
    GtkWindow* fenetre = nullptr; // owned by GTK once added to the application
    WebKitWebView* vue = nullptr;
    std::string jeton;             // of the bridge script of this window's pages
    std::optional<Taille> minimum; // logical; kept to send both limits together
    std::optional<Taille> maximum;
    std::string accueil; // the page it opened with, where a refused navigation brings it back
};

class ApplicationGtk;

// X11 window managers refuse focus to requests older than the user's last
// action; a second launch comes from another process, so ask the server's clock.
guint32 horodatage_pour_le_focus(GtkWindow* fenetre)
{
#ifdef GDK_WINDOWING_X11
    // A window that is not realized yet has no GdkWindow, hence no X server to ask; it then gets
    // GDK_CURRENT_TIME, as on Wayland.
    GdkWindow* g = gtk_widget_get_window(GTK_WIDGET(fenetre));
    if (g != nullptr && GDK_IS_X11_WINDOW(g)) {
        return gdk_x11_get_server_time(g);
    }
#endif
    return GDK_CURRENT_TIME;
}

// User data of the message signal. It ties a message to the window whose content manager received
// it, so the label does not depend on what the page says.
struct Message {
    ApplicationGtk* application;
    std::string label;
};

// GTK and WebKitGTK are not thread-safe, so the methods that touch windows belong on the thread
// that runs the loop. Work coming from elsewhere goes through sur_la_boucle, and
// sur_le_fil_de_la_boucle tells which case applies.
class ApplicationGtk final : public Application {
public:
    // The program's path is read before an update can replace its file: after
    // that, /proc/self/exe names the old, deleted one.
    explicit ApplicationGtk(ReglagesDesFacilites configuration)
        : configuration_(std::move(configuration)), executable_(executable_du_processus()), temoin_(prendre_le_temoin())
    {
    }

    std::optional<int> transmettre_si_deja_lancee(int argc, char** argv) override;
    Resultat<int> executer(int argc, char** argv, Crochets crochets) override;
    std::string adresse_des_pages() const override { return std::string(adresse_des_pages_); }
    // Gives a function expression applied on the spot: the handler is looked up once, when the
    // expression is evaluated, and the returned function keeps it. Later changes to window.webkit
    // in the page do not alter where the texts go. Since the handler is registered with a reply,
    // postMessage returns a promise.
    std::string expression_d_envoi() const override
    {
        return fmt::format("((canal) => (texte) => canal.postMessage(texte))(window.webkit.messageHandlers['{}'])",
                           canal_du_pont);
    }

    bool fenetre_existe(std::string_view label) const override { return trouver(label) != nullptr; }
    std::vector<std::string> fenetres() const override;
    Resultat<void> demander(std::string_view label, DemandeFenetre demande) override;
    Resultat<EtatFenetre> etat_de_la_fenetre(std::string_view label) const override;
    std::vector<Moniteur> moniteurs() const override;
    Resultat<void> emettre(std::string_view label, std::string_view evenement, std::string_view charge_json) override;
    void sortir(int statut) override;
    void redemarrer() override;
    void signaler_le_demarrage() override { signaler_pret(temoin_); }
    void sur_la_boucle(std::function<void()> travail) override;
    void apres(std::chrono::milliseconds delai, std::function<void()> travail) override;
    std::string version_du_moteur() const override;
    // Before executer has stored the thread, fil_de_la_boucle_ is the empty id, which equals no
    // running thread: the answer is then false everywhere.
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

private:
    static gint sur_la_ligne_de_commande(GApplication* app, GApplicationCommandLine* ligne, gpointer donnees);
    static void sur_l_arret(GApplication* app, gpointer donnees);
    static gboolean sur_un_message(WebKitUserContentManager* gestionnaire, JSCValue* valeur,
                                   WebKitScriptMessageReply* reponse, gpointer donnees);
    static gboolean sur_la_fermeture(GtkWidget* widget, GdkEvent* evenement, gpointer donnees);
    static gboolean sur_la_configuration(GtkWidget* widget, GdkEventConfigure* evenement, gpointer donnees);
    static gboolean sur_le_focus(GtkWidget* widget, GdkEventFocus* evenement, gpointer donnees);

    Resultat<void> construire();
    void creer_la_principale();
    static void sur_le_pilotage(WebKitWebContext* contexte, WebKitAutomationSession* session, gpointer donnees);
    static gboolean sur_une_decision(WebKitWebView* vue, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                     gpointer donnees);
    static void sur_le_chargement(WebKitWebView* vue, WebKitLoadEvent etape, gpointer donnees);
    void brancher_la_navigation(WebKitWebView* vue);
    [[nodiscard]] bool naviguer(WebKitWebView* vue, const DemandeDeNavigation& demande);
    void traiter_un_message(const std::string& label, JSCValue* valeur, WebKitScriptMessageReply* reponse);
    const Fenetre* trouver(std::string_view label) const;
    Fenetre* trouver_pour_changer(std::string_view label);
    Resultat<GtkWindow*> fenetre_gtk(std::string_view label) const;
    void brancher_les_evenements(GtkWidget* fenetre);
    void appliquer_les_limites(Fenetre& f);
    // The window whose GTK window, or web view, is `widget`.
    const Fenetre* trouver(GtkWidget* widget) const;
    // Looks up the window of `widget` and passes the event to the hook; `empecher`, when given,
    // receives the hook's answer about closing.
    void signaler(GtkWidget* widget, TypeEvenementFenetre type, bool* empecher = nullptr);

    const ReglagesDesFacilites configuration_;
    Crochets crochets_;
    // Created by transmettre_si_deja_lancee, or by executer if that was not called. It is null
    // before both, and again during a restart, once the instance name is given back.
    ObjetPtr<GtkApplication> application_;
    ObjetPtr<WebKitWebContext> contexte_web_;
    // Map nodes do not move, so a pointer from trouver survives the insertion of other windows,
    // but not the erasure of its own. std::less<> allows lookup by string_view without building a
    // string.
    std::map<std::string, Fenetre, std::less<>> fenetres_;
    // Held by pointer because each address is given to a signal as user data: the vector may move
    // its elements when it grows, the messages themselves stay put.
    std::vector<std::unique_ptr<Message>> messages_;
    // Set once the main window exists. After the loop, it also tells an instance that ran from a
    // launch that was handed over.
    bool construite_ = false;
    // Started by a WebDriver service (test builds only): the main page is its browsing context.
    bool pilotee_ = false;
    std::thread::id fil_de_la_boucle_;
    // Written by sortir and returned by executer, in place of the status g_application_run gives.
    int statut_ = 0;
    bool redemarrage_ = false;
    // Carries a failure of construire from inside the signal handler, which has no way to return
    // it, out to executer.
    std::optional<std::string> erreur_;
    std::filesystem::path executable_;
    int temoin_ = -1; // where the previous version, watching this one start, waits for "ready"
};

// ---- event loop

void ApplicationGtk::sur_la_boucle(std::function<void()> travail)
{
    // The function moves to the heap because it must outlive this call. After release() GLib owns
    // it, and the destroy callback below frees it, whether the source has run or is removed before
    // running.
    auto tache = std::make_unique<std::function<void()>>(std::move(travail));
    // GLib locks its main context, so this may be called from another thread; the work itself runs
    // on the thread that iterates the default context. G_PRIORITY_DEFAULT puts it ahead of redraws
    // and ordinary idle work.
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer d) -> gboolean {
            (*static_cast<std::function<void()>*>(d))();
            // One run per request: without this value GLib would keep calling the function at
            // every turn of the loop.
            return G_SOURCE_REMOVE;
        },
        tache.release(),
        [](gpointer d) { std::unique_ptr<std::function<void()>>(static_cast<std::function<void()>*>(d)); });
}

void ApplicationGtk::apres(std::chrono::milliseconds delai, std::function<void()> travail)
{
    auto tache = std::make_unique<std::function<void()>>(std::move(travail));
    // GLib takes an unsigned count of milliseconds. A delay of -5 becomes 0, and 4294967296
    // becomes 4294967295 (about 49.7 days), where a bare cast would wrap it to 0 and fire at once.
    g_timeout_add_full(
        G_PRIORITY_DEFAULT, static_cast<guint>(std::clamp<std::int64_t>(delai.count(), 0, G_MAXUINT)),
        [](gpointer d) -> gboolean {
            (*static_cast<std::function<void()>*>(d))();
            return G_SOURCE_REMOVE;
        },
        tache.release(),
        [](gpointer d) { std::unique_ptr<std::function<void()>>(static_cast<std::function<void()>*>(d)); });
}

// Quitting makes g_application_run return in executer, in spite of the hold taken at the first
// command line. The status is stored first, since executer reads it after the loop; without an
// application, storing it is all that happens.
void ApplicationGtk::sortir(int statut)
{
    statut_ = statut;
    if (application_) {
        g_application_quit(G_APPLICATION(application_.get()));
    }
}

void ApplicationGtk::redemarrer()
{
    // Raised before the loop is told to quit: executer tests it once the loop is over and then
    // starts the program again instead of returning the status.
    redemarrage_ = true;
    sortir(0);
}

std::string ApplicationGtk::version_du_moteur() const
{
    return fmt::format("{}.{}.{}", webkit_get_major_version(), webkit_get_minor_version(), webkit_get_micro_version());
}

// GDK gives monitor areas in logical pixels, and each value is multiplied by the monitor's integer
// scale: 1920 × 1080 at x = 1920 with scale 2 becomes 3840 × 2160 at x = 3840. `rang` serves just
// to name a monitor that reports no model, as in "moniteur 1".
Moniteur decrire(GdkMonitor* m, int rang)
{
    const int e = gdk_monitor_get_scale_factor(m);
    GdkRectangle zone{};
    GdkRectangle travail{};
    gdk_monitor_get_geometry(m, &zone);
    gdk_monitor_get_workarea(m, &travail);
    const char* modele = gdk_monitor_get_model(m);
    return Moniteur{
        .nom = modele != nullptr ? modele : fmt::format("moniteur {}", rang),
        .zone = {zone.x * e, zone.y * e, zone.width * e, zone.height * e},
        .zone_de_travail = {travail.x * e, travail.y * e, travail.width * e, travail.height * e},
        .echelle = static_cast<double>(e),
        .principal = gdk_monitor_is_primary(m) != 0,
    };
}

// ---- windows

const Fenetre* ApplicationGtk::trouver(std::string_view label) const
{
    auto it = fenetres_.find(label);
    return it == fenetres_.end() ? nullptr : &it->second;
}

const Fenetre* ApplicationGtk::trouver(GtkWidget* widget) const
{
    // A linear walk, as the map is keyed by label. Matching both the window and the view lets
    // window signals and web view signals share this lookup.
    for (const auto& [label, f] : fenetres_) {
        if (GTK_WIDGET(f.fenetre) == widget || GTK_WIDGET(f.vue) == widget) {
            return &f;
        }
    }
    return nullptr;
}

// Returns copies in the map's sorted order, so the caller may open or close windows while going
// through the list.
std::vector<std::string> ApplicationGtk::fenetres() const
{
    std::vector<std::string> labels;
    labels.reserve(fenetres_.size());
    for (const auto& [label, f] : fenetres_) {
        labels.push_back(label);
    }
    return labels;
}

// GTK sends new size limits to the window manager only at its next resize pass,
// while a maximize request leaves at once: a window just leaving a fixed size
// (the entry mode) would still look unresizable and the manager would refuse.
// The request therefore follows that pass.
void maximiser_apres_les_limites(GtkWindow* w)
{
    // G_PRIORITY_DEFAULT_IDLE comes after GTK's resize and redraw priorities, which gives the
    // wanted order. The reference taken on the window keeps it valid until the callback has run,
    // even if it is destroyed in between; g_object_unref then drops it.
    g_idle_add_full(
        G_PRIORITY_DEFAULT_IDLE,
        +[](gpointer fenetre) -> gboolean {
            gtk_window_maximize(GTK_WINDOW(fenetre));
            return G_SOURCE_REMOVE;
        },
        g_object_ref(w), g_object_unref);
}

// These are requests to GTK and the window manager, not completed changes: success means that the
// window exists and the request was made. The resulting state is to be read later with
// etat_de_la_fenetre.
Resultat<void> ApplicationGtk::demander(std::string_view label, DemandeFenetre demande)
{
    const Fenetre* f = trouver(label);
    if (f == nullptr) {
        return Echec(fmt::format("fenetre introuvable : {}", label));
    }
    GtkWindow* w = f->fenetre;
    switch (demande) {
    case DemandeFenetre::montrer: gtk_widget_show(GTK_WIDGET(w)); break;
    case DemandeFenetre::cacher: gtk_widget_hide(GTK_WIDGET(w)); break;
    case DemandeFenetre::focus: gtk_window_present_with_time(w, horodatage_pour_le_focus(w)); break;
    case DemandeFenetre::minimiser: gtk_window_iconify(w); break;
    case DemandeFenetre::deminimiser: gtk_window_deiconify(w); break;
    case DemandeFenetre::basculer_maximisation:
        if (gtk_window_is_maximized(w)) {
            gtk_window_unmaximize(w);
        } else {
            maximiser_apres_les_limites(w);
        }
        break;
    // Goes the same way as the title bar's close button: a delete-event reaches sur_la_fermeture,
    // where the hook can still refuse.
    case DemandeFenetre::fermer: gtk_window_close(w); break;
    case DemandeFenetre::maximiser: maximiser_apres_les_limites(w); break;
    case DemandeFenetre::demaximiser: gtk_window_unmaximize(w); break;
    case DemandeFenetre::commencer_deplacement: {
        GdkDisplay* affichage = gtk_widget_get_display(GTK_WIDGET(w));
        GdkSeat* siege = gdk_display_get_default_seat(affichage);
        // A display may have no seat, or a seat no pointer (touch only, for instance); the move is
        // then reported as failed.
        GdkDevice* pointeur = siege != nullptr ? gdk_seat_get_pointer(siege) : nullptr;
        if (pointeur == nullptr) {
            return Echec("aucun pointeur pour deplacer la fenetre");
        }
        int x = 0;
        int y = 0;
        gdk_device_get_position(pointeur, nullptr, &x, &y);
        // The request comes by label, without the GTK event that caused it, so the drag is
        // described by hand: button 1, from the pointer's present position in root coordinates.
        gtk_window_begin_move_drag(w, 1, x, y, GDK_CURRENT_TIME);
        break;
    }
    }
    return {};
}

Resultat<EtatFenetre> ApplicationGtk::etat_de_la_fenetre(std::string_view label) const
{
    const Fenetre* f = trouver(label);
    if (f == nullptr) {
        return Echec(fmt::format("fenetre introuvable : {}", label));
    }
    GtkWindow* w = f->fenetre;
    EtatFenetre etat;
    etat.visible = gtk_widget_get_visible(GTK_WIDGET(w)) != 0;
    // Minimized, maximized and full-screen are known to the GdkWindow, which exists once the
    // window is realized. Before that, the three fields keep the defaults of EtatFenetre.
    if (GdkWindow* g = gtk_widget_get_window(GTK_WIDGET(w)); g != nullptr) {
        const GdkWindowState s = gdk_window_get_state(g);
        etat.minimisee = (s & GDK_WINDOW_STATE_ICONIFIED) != 0;
        etat.maximisee = (s & GDK_WINDOW_STATE_MAXIMIZED) != 0;
        etat.plein_ecran = (s & GDK_WINDOW_STATE_FULLSCREEN) != 0;
    }
    etat.focus = gtk_window_is_active(w) != 0;
    etat.decoree = gtk_window_get_decorated(w) != 0;
    etat.redimensionnable = gtk_window_get_resizable(w) != 0;
    const int echelle = gtk_widget_get_scale_factor(GTK_WIDGET(w));
    gtk_window_get_position(w, &etat.cadre.x, &etat.cadre.y);
    gtk_window_get_size(w, &etat.cadre.largeur, &etat.cadre.hauteur);
    // GTK's logical values become physical ones here: a window at 100, 50 of 800 × 600 with scale
    // 2 is reported at 200, 100 with 1600 × 1200.
    etat.cadre = {etat.cadre.x * echelle, etat.cadre.y * echelle, etat.cadre.largeur * echelle,
                  etat.cadre.hauteur * echelle};
    etat.echelle = echelle;
    // GTK returns null for a window without a title, and a std::string cannot be assigned from
    // null.
    const char* titre = gtk_window_get_title(w);
    etat.titre = titre != nullptr ? titre : "";
    gboolean sombre = FALSE;
    // The theme reported is GTK's preference for the dark variant, not something deduced from the
    // name or colours of the current theme.
    g_object_get(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", &sombre, nullptr);
    etat.theme = sombre != 0 ? "dark" : "light";
    return etat;
}

std::vector<Moniteur> ApplicationGtk::moniteurs() const
{
    std::vector<Moniteur> liste;
    GdkDisplay* affichage = gdk_display_get_default();
    // Without a display the list is empty rather than an error, unlike moniteur_principal, which
    // reports a failure.
    if (affichage == nullptr) {
        return liste;
    }
    const int n = gdk_display_get_n_monitors(affichage);
    for (int i = 0; i < n; ++i) {
        liste.push_back(decrire(gdk_display_get_monitor(affichage, i), i));
    }
    return liste;
}

// Gives write access to the entry, for the methods that change the stored size limits. The label
// inside must stay equal to the map key, since the "destroy" handler erases by it.
Fenetre* ApplicationGtk::trouver_pour_changer(std::string_view label)
{
    auto it = fenetres_.find(label);
    return it == fenetres_.end() ? nullptr : &it->second;
}

// Turns an unknown label into the common error for the methods that need just the GTK window. The
// pointer returned is borrowed and holds as long as the window does.
Resultat<GtkWindow*> ApplicationGtk::fenetre_gtk(std::string_view label) const
{
    const Fenetre* f = trouver(label);
    if (f == nullptr) {
        return Echec(fmt::format("fenetre introuvable : {}", label));
    }
    return f->fenetre;
}

// GTK 3 speaks in logical pixels; physical = logical × the window's (integer) scale.
Resultat<Point> ApplicationGtk::position_exterieure(std::string_view label) const
{
    auto w = fenetre_gtk(label);
    if (!w) {
        return Echec(w.error());
    }
    int x = 0;
    int y = 0;
    gtk_window_get_position(*w, &x, &y);
    const int e = gtk_widget_get_scale_factor(GTK_WIDGET(*w));
    return Point{x * e, y * e};
}

Resultat<Taille> ApplicationGtk::taille_interieure(std::string_view label) const
{
    auto w = fenetre_gtk(label);
    if (!w) {
        return Echec(w.error());
    }
    int l = 0;
    int h = 0;
    gtk_window_get_size(*w, &l, &h);
    const int e = gtk_widget_get_scale_factor(GTK_WIDGET(*w));
    // Negative values are raised to 0 before the cast: -1 would otherwise become 4294967295 as an
    // unsigned width.
    return Taille{static_cast<std::uint32_t>(std::max(0, l * e)), static_cast<std::uint32_t>(std::max(0, h * e))};
}

Resultat<double> ApplicationGtk::facteur_d_echelle(std::string_view label) const
{
    auto w = fenetre_gtk(label);
    if (!w) {
        return Echec(w.error());
    }
    return static_cast<double>(gtk_widget_get_scale_factor(GTK_WIDGET(*w)));
}

Resultat<std::optional<Moniteur>> ApplicationGtk::moniteur_de_la_fenetre(std::string_view label) const
{
    auto w = fenetre_gtk(label);
    if (!w) {
        return Echec(w.error());
    }
    GdkWindow* g = gtk_widget_get_window(GTK_WIDGET(*w));
    // A known window that is not realized is on no monitor yet. That is a success without a value,
    // distinct from the error for an unknown label.
    if (g == nullptr) {
        return std::optional<Moniteur>{};
    }
    GdkMonitor* m = gdk_display_get_monitor_at_window(gdk_window_get_display(g), g);
    return m != nullptr ? std::optional(decrire(m, 0)) : std::nullopt;
}

Resultat<std::optional<Moniteur>> ApplicationGtk::moniteur_principal() const
{
    GdkDisplay* affichage = gdk_display_get_default();
    if (affichage == nullptr) {
        return Echec("aucun affichage");
    }
    GdkMonitor* m = gdk_display_get_primary_monitor(affichage);
    if (m == nullptr && gdk_display_get_n_monitors(affichage) > 0) {
        m = gdk_display_get_monitor(affichage, 0); // some X servers name no primary monitor
    }
    return m != nullptr ? std::optional(decrire(m, 0)) : std::nullopt;
}

Resultat<void> ApplicationGtk::fixer_la_taille_physique(std::string_view label, Taille taille)
{
    auto w = fenetre_gtk(label);
    if (!w) {
        return Echec(w.error());
    }
    // At least 1, because it divides just below; unsigned, to match the fields of Taille.
    const auto e = static_cast<std::uint32_t>(std::max(1, gtk_widget_get_scale_factor(GTK_WIDGET(*w))));
    // Integer division rounds down: 1601 × 901 at scale 2 asks for 800 × 450. A size smaller than
    // the scale, such as 1 × 1 at scale 2, comes out as 0 and is refused by the logical version as
    // a null size.
    return fixer_la_taille_logique(label, Taille{taille.largeur / e, taille.hauteur / e});
}

Resultat<void> ApplicationGtk::fixer_la_taille_logique(std::string_view label, Taille taille)
{
    auto w = fenetre_gtk(label);
    if (!w) {
        return Echec(w.error());
    }
    // gtk_window_resize requires strictly positive dimensions; refusing here gives the caller an
    // error instead of a GTK warning.
    if (taille.largeur == 0 || taille.hauteur == 0) {
        return Echec("taille nulle");
    }
    // 1048576: larger requests are cut to it, so the cast to int cannot turn a big unsigned value
    // into a negative one.
    constexpr std::uint32_t plafond = 1U << 20U; // GTK takes ints
    gtk_window_resize(*w, static_cast<int>(std::min(taille.largeur, plafond)),
                      static_cast<int>(std::min(taille.hauteur, plafond)));
    return {};
}

// Each call replaces the hints set before it, so both limits are sent again whenever one changes.
// The mask says which pairs count: with a minimum of 400 × 300 and no maximum, just
// GDK_HINT_MIN_SIZE is set and the zeros left in max_width and max_height are ignored.
void ApplicationGtk::appliquer_les_limites(Fenetre& f)
{
    GdkGeometry limites{};
    int masque = 0;
    if (f.minimum) {
        limites.min_width = static_cast<int>(f.minimum->largeur);
        limites.min_height = static_cast<int>(f.minimum->hauteur);
        masque |= GDK_HINT_MIN_SIZE;
    }
    if (f.maximum) {
        limites.max_width = static_cast<int>(f.maximum->largeur);
        limites.max_height = static_cast<int>(f.maximum->hauteur);
        masque |= GDK_HINT_MAX_SIZE;
    }
    gtk_window_set_geometry_hints(f.fenetre, nullptr, &limites, static_cast<GdkWindowHints>(masque));
}

Resultat<void> ApplicationGtk::fixer_la_taille_minimale(std::string_view label, Taille logique)
{
    Fenetre* f = trouver_pour_changer(label);
    if (f == nullptr) {
        return Echec(fmt::format("fenetre introuvable : {}", label));
    }
    f->minimum = logique;
    appliquer_les_limites(*f);
    return {};
}

Resultat<void> ApplicationGtk::fixer_la_taille_maximale(std::string_view label, std::optional<Taille> logique)
{
    Fenetre* f = trouver_pour_changer(label);
    if (f == nullptr) {
        return Echec(fmt::format("fenetre introuvable : {}", label));
    }
    // An empty value removes the upper limit, as its bit then stays out of the mask; the stored
    // minimum remains in force.
    f->maximum = logique;
    appliquer_les_limites(*f);
    return {};
}

Resultat<void> ApplicationGtk::deplacer(std::string_view label, Point physique)
{
    auto w = fenetre_gtk(label);
    if (!w) {
        return Echec(w.error());
    }
    // Wayland compositors place windows themselves: the request is then a no-op.
    const int e = std::max(1, gtk_widget_get_scale_factor(GTK_WIDGET(*w)));
    // Physical to logical, with division towards zero: x = 301 at scale 2 gives 150, and x = -101
    // gives -50.
    gtk_window_move(*w, physique.x / e, physique.y / e);
    return {};
}

Resultat<void> ApplicationGtk::fixer_redimensionnable(std::string_view label, bool oui)
{
    auto w = fenetre_gtk(label);
    if (!w) {
        return Echec(w.error());
    }
    gtk_window_set_resizable(*w, oui ? TRUE : FALSE);
    return {};
}

Resultat<void> ApplicationGtk::fixer_maximisable(std::string_view label, bool oui)
{
    auto w = fenetre_gtk(label);
    if (!w) {
        return Echec(w.error());
    }
    // The functions offered by the window manager are set on the GdkWindow, which is missing until
    // the window is realized. The choice is not stored, so a caller that gets this error has to
    // ask again later.
    GdkWindow* g = gtk_widget_get_window(GTK_WIDGET(*w));
    if (g == nullptr) {
        return Echec("fenetre pas encore realisee");
    }
    // With GDK_FUNC_ALL, the other bits name the functions taken away.
    gdk_window_set_functions(g, oui ? GDK_FUNC_ALL : static_cast<GdkWMFunction>(GDK_FUNC_ALL | GDK_FUNC_MAXIMIZE));
    return {};
}

Resultat<void> ApplicationGtk::fixer_plein_ecran(std::string_view label, bool oui)
{
    auto w = fenetre_gtk(label);
    if (!w) {
        return Echec(w.error());
    }
    if (oui) {
        gtk_window_fullscreen(*w);
    } else {
        gtk_window_unfullscreen(*w);
    }
    return {};
}

Resultat<void> ApplicationGtk::executer_un_script(std::string_view label, std::string_view script)
{
    const Fenetre* f = trouver(label);
    if (f == nullptr || f->vue == nullptr) {
        return Echec(fmt::format("fenetre sans page : {}", label));
    }
    // The length is given because a string_view need not end with a null byte. No completion
    // callback is passed: success means the script was handed to WebKit, and neither its value nor
    // an exception it throws comes back.
    webkit_web_view_evaluate_javascript(f->vue, script.data(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                        nullptr, nullptr, nullptr);
    return {};
}

// Opens a secondary window on one of the application's pages. It needs a label not yet in use, and
// construire must have made the web context, which these windows share with the main one so that
// the page scheme is served there too.
Resultat<void> ApplicationGtk::creer_une_fenetre(const NouvelleFenetre& nouvelle)
{
    if (fenetres_.contains(nouvelle.label)) {
        return Echec(fmt::format("la fenetre {} existe deja", nouvelle.label));
    }
    if (contexte_web_ == nullptr) {
        return Echec("application pas encore construite");
    }
    Fenetre f;
    f.label = nouvelle.label;
    GtkWidget* fenetre = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    // Attaches the window to the application; GTK then owns it, and the local structure keeps
    // borrowed pointers.
    gtk_window_set_application(GTK_WINDOW(fenetre), application_.get());
    f.fenetre = GTK_WINDOW(fenetre);
    gtk_window_set_title(f.fenetre, nouvelle.titre.c_str());
    gtk_window_set_default_size(f.fenetre, static_cast<int>(nouvelle.taille_logique.largeur),
                                static_cast<int>(nouvelle.taille_logique.hauteur));
    gtk_window_set_resizable(f.fenetre, FALSE);
    gtk_window_set_decorated(f.fenetre, nouvelle.decoree ? TRUE : FALSE);
    gtk_window_set_skip_taskbar_hint(f.fenetre, nouvelle.dans_la_barre_des_taches ? FALSE : TRUE);
    gtk_window_set_position(f.fenetre, GTK_WIN_POS_CENTER);
    // Transparency takes three settings together: a visual with an alpha channel, no theme
    // background painted by GTK, and a clear background in the web view further down. The visual
    // has to be chosen before the window is realized, hence before it is shown. Without such a
    // visual the window keeps its default one.
    if (nouvelle.transparente) {
        GdkScreen* ecran = gtk_widget_get_screen(fenetre);
        if (GdkVisual* visuel = gdk_screen_get_rgba_visual(ecran); visuel != nullptr) {
            gtk_widget_set_visual(fenetre, visuel);
        }
        gtk_widget_set_app_paintable(fenetre, TRUE);
    }
    // No bridge in these windows: their pages only show themselves.
    GtkWidget* vue = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", contexte_web_.get(), nullptr));
    f.vue = WEBKIT_WEB_VIEW(vue);
    // Connected before the first load, so that the opening page goes through the same rule as
    // later navigations.
    brancher_la_navigation(f.vue);
    if (nouvelle.transparente) {
        const GdkRGBA transparent{0, 0, 0, 0};
        webkit_web_view_set_background_color(f.vue, &transparent);
    }
    // The container takes over the view's floating reference; from here on the view lives and dies
    // with its window.
    gtk_container_add(GTK_CONTAINER(fenetre), vue);
    gtk_widget_show(vue);
    brancher_les_evenements(fenetre);
    f.accueil = fmt::format("{}{}", adresse_des_pages_, nouvelle.page);
    webkit_web_view_load_uri(f.vue, f.accueil.c_str());
    gtk_widget_show(fenetre);
    // The key is copied from f.label before f is moved, since a pair initializes its first member
    // before its second. Until this entry exists, trouver does not know the window and signaler
    // drops its events.
    fenetres_.emplace(f.label, std::move(f));
    return {};
}

void ApplicationGtk::brancher_les_evenements(GtkWidget* fenetre)
{
    g_signal_connect(fenetre, "delete-event", G_CALLBACK(sur_la_fermeture), this);
    g_signal_connect(fenetre, "configure-event", G_CALLBACK(sur_la_configuration), this);
    g_signal_connect(fenetre, "focus-in-event", G_CALLBACK(sur_le_focus), this);
    g_signal_connect(fenetre, "focus-out-event", G_CALLBACK(sur_le_focus), this);
    // The event is reported first, because signaler needs the entry to find the label; erasing
    // earlier would lose it. The window is looked up again afterwards, as the hook may have
    // changed the map. GTK can emit "destroy" more than once: the later times find no entry and do
    // nothing.
    g_signal_connect_swapped(fenetre, "destroy", G_CALLBACK(+[](ApplicationGtk* a, GtkWidget* w) {
                                 a->signaler(w, TypeEvenementFenetre::detruite);
                                 if (const Fenetre* morte = a->trouver(w); morte != nullptr) {
                                     a->fenetres_.erase(morte->label);
                                 }
                             }),
                             this);
}

// ---- events to the page

Resultat<void> ApplicationGtk::emettre(std::string_view label, std::string_view evenement, std::string_view charge_json)
{
    const Fenetre* f = trouver(label);
    if (f == nullptr || f->vue == nullptr) {
        return Echec(fmt::format("fenetre sans page : {}", label));
    }
    // Events go to the application's own pages and no others. A view that has loaded nothing has a
    // null address, and one showing something else fails the prefix test; both give an error
    // instead of running the script there.
    const char* uri = webkit_web_view_get_uri(f->vue);
    if (uri == nullptr || !std::string_view(uri).starts_with(adresse_des_pages_)) {
        return Echec(fmt::format("la fenetre {} n'affiche pas les pages de l'application", label));
    }
    if (!crochets_.script_d_evenement) {
        return Echec("evenements indisponibles");
    }
    const std::string script = crochets_.script_d_evenement(evenement, charge_json);
    webkit_web_view_evaluate_javascript(f->vue, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                        nullptr, nullptr, nullptr);
    return {};
}

// ---- commands from the page

gboolean ApplicationGtk::sur_un_message(WebKitUserContentManager*, JSCValue* valeur, WebKitScriptMessageReply* reponse,
                                        gpointer donnees)
{
    // The structure belongs to messages_, not to the signal, and must not be freed here.
    auto* m = static_cast<Message*>(donnees);
    m->application->traiter_un_message(m->label, valeur, reponse);
    // Tells WebKit that the message is taken care of, even if the reply is sent after this handler
    // has returned.
    return TRUE;
}

void ApplicationGtk::traiter_un_message(const std::string& label, JSCValue* valeur, WebKitScriptMessageReply* reponse)
{
    // WebKit resolves the page's promise with the bridge's reply text.
    struct Retour {
        WebKitScriptMessageReply* reponse;
        ObjetPtr<JSCContext> contexte;
        Retour(WebKitScriptMessageReply* r, ObjetPtr<JSCContext> c) : reponse(r), contexte(std::move(c)) {}
        Retour(const Retour&) = delete;
        Retour& operator=(const Retour&) = delete;
        ~Retour() { webkit_script_message_reply_unref(reponse); }
    };
    // WebKit lends the reply and the context for the duration of the signal. References of our own
    // allow a later answer, and the shared pointer lets copies of the callback share them; the
    // last copy to go releases both.
    auto retour =
        std::make_shared<Retour>(webkit_script_message_reply_ref(reponse), referencer(jsc_value_get_context(valeur)));
    // Resolves the promise on the page's side with a string value. It calls into WebKit, so it has
    // to run on the loop's thread.
    auto envoyer = [retour](const std::string& texte) {
        ObjetPtr<JSCValue> v(jsc_value_new_string(retour->contexte.get(), texte.c_str()));
        webkit_script_message_reply_return_value(retour->reponse, v.get());
    };
    // The label, address and token are filled in from the application's own records and from the
    // view; what the page supplies is the text alone. If the window has already gone, the address
    // and token stay unset.
    MessageDeLaPage message{.label = label};
    const Fenetre* f = trouver(label);
    if (f != nullptr && f->vue != nullptr) {
        const char* uri = webkit_web_view_get_uri(f->vue);
        message.adresse = uri != nullptr ? uri : "";
        message.jeton = f->jeton;
    }
    // A value that is not a string is not converted: the hook is still called, with the text left
    // at its default.
    if (jsc_value_is_string(valeur)) {
        TextePtr brut(jsc_value_to_string(valeur));
        message.texte = brut.get();
    }
    // Without a hook an error is sent at once, so that the page's promise settles rather than
    // staying pending.
    if (!crochets_.message) {
        envoyer(R"({"erreur":"pont indisponible"})");
        return;
    }
    crochets_.message(message, std::move(envoyer));
}

// ---- window events

void ApplicationGtk::signaler(GtkWidget* widget, TypeEvenementFenetre type, bool* empecher)
{
    const Fenetre* f = trouver(widget);
    if (f == nullptr || !crochets_.evenement_fenetre) {
        return;
    }
    // The hook answers through this object: it may set empecher_la_fermeture, which is read back
    // after the call when the caller asked for it.
    EvenementFenetre e{.label = f->label, .type = type};
    crochets_.evenement_fenetre(e);
    if (empecher != nullptr) {
        *empecher = e.empecher_la_fermeture;
    }
}

gboolean ApplicationGtk::sur_la_fermeture(GtkWidget* widget, GdkEvent*, gpointer donnees)
{
    // False to begin with, because signaler writes it only when the window is known and a hook is
    // set: in the other cases the window is free to close.
    bool empecher = false;
    static_cast<ApplicationGtk*>(donnees)->signaler(widget, TypeEvenementFenetre::fermeture_demandee, &empecher);
    // TRUE stops GTK's default handling and the window stays; FALSE lets GTK destroy it, which
    // leads to the "destroy" handler and the removal of the entry.
    return empecher ? TRUE : FALSE;
}

// A configure-event covers moves and resizes without saying which took place, so both are reported
// each time and the receiver has to compare values if it cares. FALSE lets GtkWindow do its own
// layout work for the event.
gboolean ApplicationGtk::sur_la_configuration(GtkWidget* widget, GdkEventConfigure*, gpointer donnees)
{
    auto* a = static_cast<ApplicationGtk*>(donnees);
    a->signaler(widget, TypeEvenementFenetre::deplacee);
    a->signaler(widget, TypeEvenementFenetre::redimensionnee);
    return FALSE;
}

gboolean ApplicationGtk::sur_le_focus(GtkWidget* widget, GdkEventFocus* evenement, gpointer donnees)
{
    // One handler serves focus-in and focus-out; the event's `in` field tells them apart.
    static_cast<ApplicationGtk*>(donnees)->signaler(widget, evenement->in != 0 ? TypeEvenementFenetre::focus_gagne
                                                                               : TypeEvenementFenetre::focus_perdu);
    return FALSE;
}

// ---- navigation

void ApplicationGtk::brancher_la_navigation(WebKitWebView* vue)
{
    g_signal_connect(vue, "decide-policy", G_CALLBACK(sur_une_decision), this);
    g_signal_connect(vue, "load-changed", G_CALLBACK(sur_le_chargement), this);
}

// Decides whether a navigation may go ahead. The hook has the last word when there is one, and
// gets an empty label for a view that is not in the map. Without a hook, the application's own
// pages are allowed in the same view, while new windows and other addresses are refused.
bool ApplicationGtk::naviguer(WebKitWebView* vue, const DemandeDeNavigation& demande)
{
    if (crochets_.navigation) {
        const Fenetre* f = trouver(GTK_WIDGET(vue));
        return crochets_.navigation(f != nullptr ? std::string_view(f->label) : std::string_view(), demande);
    }
    return !demande.nouvelle_fenetre && demande.url.starts_with(adresse_des_pages_);
}

gboolean ApplicationGtk::sur_une_decision(WebKitWebView* vue, WebKitPolicyDecision* decision,
                                          WebKitPolicyDecisionType type, gpointer donnees)
{
    // Just these two types carry a WebKitNavigationPolicyDecision, which the cast below relies on.
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
        type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
        return FALSE; // responses: WebKit's own handling
    }
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    // cadre_principal is left at its default here; sur_le_chargement sets it, for a page the view
    // itself has committed.
    const DemandeDeNavigation demande{
        .url = uri != nullptr ? uri : "",
        .nouvelle_fenetre = type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION,
        .geste = webkit_navigation_action_is_user_gesture(action) != 0,
    };
    if (static_cast<ApplicationGtk*>(donnees)->naviguer(vue, demande)) {
        webkit_policy_decision_use(decision);
    } else {
        webkit_policy_decision_ignore(decision);
    }
    // The decision was settled by one of the two calls above, so WebKit must not apply its default
    // as well.
    return TRUE;
}

// A navigation allowed for a frame inside the page may have been the view's
// own: once it commits, the view's frame is held to its own rule.
void ApplicationGtk::sur_le_chargement(WebKitWebView* vue, WebKitLoadEvent etape, gpointer donnees)
{
    // At this stage the view's address is that of the new page. Earlier stages may still concern a
    // redirection, and waiting for the end would leave the page running longer.
    if (etape != WEBKIT_LOAD_COMMITTED) {
        return;
    }
    auto* a = static_cast<ApplicationGtk*>(donnees);
    const char* uri = webkit_web_view_get_uri(vue);
    if (a->naviguer(vue, DemandeDeNavigation{.url = uri != nullptr ? uri : "", .cadre_principal = true})) {
        return;
    }
    // Sends the view back to its opening page. That load goes through sur_une_decision like
    // others, so the navigation rule has to accept accueil, or the way back would be refused too.
    if (const Fenetre* f = a->trouver(GTK_WIDGET(vue)); f != nullptr && !f->accueil.empty()) {
        webkit_web_view_load_uri(vue, f->accueil.c_str());
    }
}

// ---- building

// A WebDriver session: it drives the main page, the only one with the bridge.
void ApplicationGtk::sur_le_pilotage(WebKitWebContext*, WebKitAutomationSession* session, gpointer donnees)
{
    WebKitApplicationInfo* info = webkit_application_info_new();
    webkit_application_info_set_name(info, "quillmoor");
    webkit_automation_session_set_application_info(session, info);
    webkit_application_info_unref(info);
    g_signal_connect(
        session, "create-web-view", G_CALLBACK(+[](WebKitAutomationSession*, gpointer d) -> WebKitWebView* {
            auto* application = static_cast<ApplicationGtk*>(d);
            // The session receives the existing main view instead of a new one. It is looked up
            // when the session asks, so a main window closed meanwhile gives null.
            const auto f = application->fenetres_.find(application->configuration_.fenetre_principale.label);
            return f == application->fenetres_.end() ? nullptr : f->second.vue;
        }),
        donnees);
}

// Builds the main window from the inside out: content manager with the bridge, then the view, then
// the GTK window. The manager, web context and automation flag can be given to a view only at
// construction, so they have to be ready before it.
void ApplicationGtk::creer_la_principale()
{
    const ConfigurationFenetre& c = configuration_.fenetre_principale;
    Fenetre f;
    f.label = c.label;
    // A fresh token for this window, given to the bridge script and kept in the entry;
    // traiter_un_message attaches the kept one to each message for the hook.
    f.jeton = jeton_aleatoire(24);

    ObjetPtr<WebKitUserContentManager> gestionnaire(webkit_user_content_manager_new());
    const std::string script = crochets_.script_du_pont ? crochets_.script_du_pont(f.jeton) : std::string();
    const char* const permises[] = {"quillmoor://*/*", nullptr};
    // Injected at document start, so the bridge is in place before the page's own scripts run, and
    // in the top frame alone, so embedded frames do not get it. The null-ended list limits it to
    // addresses of the quillmoor scheme.
    WebKitUserScript* pont = webkit_user_script_new(script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, permises, nullptr);
    webkit_user_content_manager_add_script(gestionnaire.get(), pont);
    webkit_user_script_unref(pont);
    webkit_user_content_manager_register_script_message_handler_with_reply(gestionnaire.get(),
                                                                           std::string(canal_du_pont).c_str(), nullptr);
    auto& message = messages_.emplace_back(std::make_unique<Message>(Message{this, f.label}));
    // The signal's detail picks out messages for this channel:
    // "script-message-with-reply-received::quillmoor".
    const std::string signal = fmt::format("script-message-with-reply-received::{}", canal_du_pont);
    g_signal_connect(gestionnaire.get(), signal.c_str(), G_CALLBACK(sur_un_message), message.get());

    WebKitSettings* reglages = webkit_settings_new();
    webkit_settings_set_enable_developer_extras(reglages, configuration_.automatisation ? TRUE : FALSE);
    // The test profile reads the page's console lines on standard output.
    webkit_settings_set_enable_write_console_messages_to_stdout(reglages, configuration_.automatisation ? TRUE : FALSE);
    // No script reads the clipboard: what another program copied (a password)
    // is the user's. Copying from the pages still works through their gesture.
    webkit_settings_set_javascript_can_access_clipboard(reglages, FALSE);

    GtkWidget* vue = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", contexte_web_.get(),
                                             "user-content-manager", gestionnaire.get(), "settings", reglages,
                                             "is-controlled-by-automation", pilotee_ ? TRUE : FALSE, nullptr));
    // The view took its own reference to the settings; this drops the one from
    // webkit_settings_new.
    g_object_unref(reglages);
    f.vue = WEBKIT_WEB_VIEW(vue);
    brancher_la_navigation(f.vue);

    GtkWidget* fenetre = gtk_application_window_new(application_.get());
    f.fenetre = GTK_WINDOW(fenetre);
    gtk_window_set_title(f.fenetre, c.titre.c_str());
    gtk_window_set_default_size(f.fenetre, c.largeur, c.hauteur);
    f.minimum = Taille{static_cast<std::uint32_t>(c.largeur_min), static_cast<std::uint32_t>(c.hauteur_min)};
    f.maximum = Taille{static_cast<std::uint32_t>(c.largeur_max), static_cast<std::uint32_t>(c.hauteur_max)};
    // Goes through the structure directly, as it is not in the map yet. The limits are set before
    // the window is shown, so it appears with them already in force.
    appliquer_les_limites(f);
    gtk_window_set_position(f.fenetre, GTK_WIN_POS_CENTER);
    gtk_container_add(GTK_CONTAINER(fenetre), vue);
    gtk_widget_show(vue);
    // Keys go to the page from the first moment the window shows.
    gtk_widget_grab_focus(vue);
    brancher_les_evenements(fenetre);

    f.accueil = fmt::format("{}{}", adresse_des_pages_, c.contenu);
    webkit_web_view_load_uri(f.vue, f.accueil.c_str());
    // A window configured as hidden still loads its page, and shows later through a `montrer`
    // request.
    if (c.visible) {
        gtk_widget_show(fenetre);
    }
    fenetres_.emplace(f.label, std::move(f));
}

// Runs once, from the first command line. The web context and its scheme come first because the
// main window loads a page at once; the installation hook comes last, so that it finds the main
// window in place.
Resultat<void> ApplicationGtk::construire()
{
    contexte_web_.reset(webkit_web_context_new());
    // Installed before a view exists on this context, since the main page's address already uses
    // the scheme.
    installer_le_schema(contexte_web_.get(), crochets_.servir);
    if (configuration_.automatisation) {
        webkit_web_context_set_automation_allowed(contexte_web_.get(), TRUE);
        // WebKitWebDriver starts the program with the address it listens on.
        pilotee_ = std::getenv("WEBKIT_INSPECTOR_SERVER") != nullptr;
        g_signal_connect(contexte_web_.get(), "automation-started", G_CALLBACK(sur_le_pilotage), this);
    }
    // Window and tray icon.
    GList* icones = nullptr;
    for (auto octets : {ressources::icone_32(), ressources::icone_128()}) {
        // The pixbuf belongs to its loader, hence the extra reference for the list. An image that
        // cannot be decoded is left out, and the other one is still used.
        ObjetPtr<GdkPixbufLoader> lecteur(gdk_pixbuf_loader_new());
        if (gdk_pixbuf_loader_write(lecteur.get(), octets.data(), octets.size(), nullptr) != 0 &&
            gdk_pixbuf_loader_close(lecteur.get(), nullptr) != 0) {
            if (GdkPixbuf* image = gdk_pixbuf_loader_get_pixbuf(lecteur.get()); image != nullptr) {
                icones = g_list_append(icones, g_object_ref(image));
            }
        } else {
            // A loader has to be closed before its last reference goes, even after a failed write;
            // gdk-pixbuf warns otherwise.
            gdk_pixbuf_loader_close(lecteur.get(), nullptr);
        }
    }
    gtk_window_set_default_icon_list(icones);
    // GTK keeps its own references to the default icons, so the list and those it holds can go.
    g_list_free_full(icones, g_object_unref);

    creer_la_principale();
    // Set before the installation hook runs: if that hook fails, the window exists all the same
    // and sur_l_arret still reports the exit.
    construite_ = true;
    if (crochets_.installation) {
        if (auto r = crochets_.installation(); !r) {
            return Echec(r.error());
        }
    }
    return {};
}

// Called in the running instance for its own launch and for later ones. The value returned becomes
// the exit status of the process that was launched.
gint ApplicationGtk::sur_la_ligne_de_commande(GApplication*, GApplicationCommandLine* ligne, gpointer donnees)
{
    auto* a = static_cast<ApplicationGtk*>(donnees);
    if (g_application_command_line_get_is_remote(ligne) == 0) {
        // The window and context are built once; another local command line changes nothing.
        if (a->construite_) {
            return 0;
        }
        // The running instance lives until it is asked to quit, whatever windows it has.
        g_application_hold(G_APPLICATION(a->application_.get()));
        if (auto r = a->construire(); !r) {
            // The error is kept for executer to return, and the loop is told to stop, which ends
            // the hold taken above.
            a->erreur_ = r.error();
            g_application_quit(G_APPLICATION(a->application_.get()));
        }
        return 0;
    }
    // A second launch: hand over its arguments and working folder, then it ends with 0.
    std::vector<std::string> arguments;
    gint n = 0;
    // The array is ours to free with g_strfreev, while the folder read below belongs to the
    // command line object. The first element is the program's name, as in argv.
    gchar** argv = g_application_command_line_get_arguments(ligne, &n);
    arguments.reserve(static_cast<std::size_t>(n));
    for (gint i = 0; i < n; ++i) {
        arguments.emplace_back(argv[i]);
    }
    g_strfreev(argv);
    const gchar* dossier = g_application_command_line_get_cwd(ligne);
    if (a->crochets_.deuxieme_lancement) {
        a->crochets_.deuxieme_lancement(arguments, dossier != nullptr ? dossier : "");
    }
    return 0;
}

void ApplicationGtk::sur_l_arret(GApplication*, gpointer donnees)
{
    auto* a = static_cast<ApplicationGtk*>(donnees);
    // The exit event goes out while the application is shutting down, before executer gets control
    // back; it is skipped if nothing was ever built.
    if (a->construite_ && a->crochets_.boucle) {
        a->crochets_.boucle(EvenementBoucle::sortie);
    }
}

// To be called before executer. An empty result means this process is the one to run, and
// application_ stays registered for executer to use. A value means the launch was handed over, and
// is the status to exit with.
std::optional<int> ApplicationGtk::transmettre_si_deja_lancee(int argc, char** argv)
{
    application_.reset(gtk_application_new(configuration_.identifiant.c_str(), G_APPLICATION_HANDLES_COMMAND_LINE));
    GError* brute = nullptr;
    if (g_application_register(G_APPLICATION(application_.get()), nullptr, &brute) == 0) {
        // No session bus: this process runs alone, as the only instance it can know of.
        diagnostic("coquille", fmt::format("instance unique indisponible : {}", texte_d_erreur(brute, "?")));
        return std::nullopt;
    }
    // Registration tells whether another process already owns the identifier; if not, this one is
    // the primary instance.
    if (g_application_get_is_remote(G_APPLICATION(application_.get())) == 0) {
        return std::nullopt;
    }
    // The running instance receives argv and the working folder through its
    // command-line handler; its answer is this process's exit status.
    return g_application_run(G_APPLICATION(application_.get()), argc, argv);
}

Resultat<int> ApplicationGtk::executer(int argc, char** argv, Crochets crochets)
{
    // Stored before the loop starts, because the signal handlers and construire read the hooks
    // from this member.
    crochets_ = std::move(crochets);
    fil_de_la_boucle_ = std::this_thread::get_id();
    // Reuses the application registered by transmettre_si_deja_lancee, if there is one.
    if (!application_) {
        application_.reset(gtk_application_new(configuration_.identifiant.c_str(), G_APPLICATION_HANDLES_COMMAND_LINE));
    }
    g_signal_connect(application_.get(), "command-line", G_CALLBACK(sur_la_ligne_de_commande), this);
    g_signal_connect(application_.get(), "shutdown", G_CALLBACK(sur_l_arret), this);
    const int statut_de_run = g_application_run(G_APPLICATION(application_.get()), argc, argv);
    // Tested before construite_, which is already true when it was the installation hook that
    // failed.
    if (erreur_) {
        return Echec(*erreur_);
    }
    if (!construite_) {
        return statut_de_run; // a second launch, handed over to the running instance
    }
    if (redemarrage_) {
        // A value asks for a watched start of the new program; without one, the process goes
        // straight to the exec below.
        const auto essai = crochets_.essai_du_programme ? crochets_.essai_du_programme() : std::nullopt;
        if (essai) {
            // This process lives on while it watches: nothing of it may show.
            GList* fenetres = gtk_window_list_toplevels();
            for (GList* f = fenetres; f != nullptr; f = f->next) {
                gtk_widget_destroy(GTK_WIDGET(f->data));
            }
            g_list_free(fenetres);
            // Lets GTK deal with the pending events, so the windows are really gone from the
            // screen before the watch blocks this thread.
            while (gtk_events_pending() != 0) {
                gtk_main_iteration_do(FALSE);
            }
        }
        // Give the single-instance name back before the new program claims it.
        fenetres_.clear();
        application_.reset();
        // The new program starts with standard streams only: what libraries
        // opened without close-on-exec would otherwise pile up at each restart.
        // Marked rather than closed, so that a failed exec still runs.
        ::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC);
        // The file at the program's path: after an install in place, the new
        // version. With that path alone: the first launch's arguments (a
        // sign-in link already used, say) must not be handed over again.
        std::string programme = executable_.empty() ? "/proc/self/exe" : executable_.string();
        if (essai) {
            // The tray icon and the bus names go with the session connection:
            // the new program takes them, and no second icon shows meanwhile.
            if (GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr); bus != nullptr) {
                g_dbus_connection_close_sync(bus, nullptr, nullptr);
                g_object_unref(bus);
            }
            // The hook learns the outcome whether or not the new program started properly, before
            // the choice between leaving and starting the program at the path again.
            const IssueDuDemarrage issue = demarrer_sous_surveillance(programme, *essai);
            if (crochets_.fin_de_l_essai) {
                crochets_.fin_de_l_essai(issue);
            }
            if (issue.demarrage == Demarrage::pret) {
                return 0; // the new program carries on
            }
            // Otherwise the program at its path (the previous one, put back) starts again.
        }
        // execv wants a null-ended array of mutable pointers. The first points into `programme`,
        // which must not be changed before the call.
        std::array<char*, 2> arguments{programme.data(), nullptr};
        // On success this does not return: the new program takes over the same process. The two
        // lines below are therefore the failure path.
        execv(programme.c_str(), arguments.data());
        diagnostic("coquille", fmt::format("redemarrage impossible : {}", g_strerror(errno)));
        return 1;
    }
    // The status given to sortir, or 0 if the loop ended without it.
    return statut_;
}

} // namespace

// The application keeps its own copy of the settings, so the caller's object need not outlive this
// call.
std::unique_ptr<Application> creer_application_gtk(const ReglagesDesFacilites& configuration)
{
    return std::make_unique<ApplicationGtk>(configuration);
}

} // namespace quillmoor::plateforme::systeme
