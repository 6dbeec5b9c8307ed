// The application's life: the single instance over D-Bus, a second launch
// handed to the running one, building the shell at the first launch, the loop
// and its end.
#include "plateforme/linux/application_gtk.hpp"

#include "commun/chronologie.hpp"
#include "commun/diagnostic.hpp"
#include "plateforme/linux/activation.hpp"
#include "plateforme/linux/application_gtk_interne.hpp"
#include "plateforme/linux/demarrage_xdg.hpp"
#include "plateforme/linux/erreur_glib.hpp"
#include "plateforme/linux/surveillance.hpp"

#include <fmt/format.h>

#include <utility>

namespace quillmoor::plateforme::systeme {
namespace gtk {

// The program's path is read before an update can replace its file: after
// that, /proc/self/exe names the old, deleted one.
ApplicationGtk::ApplicationGtk(ReglagesDesFacilites configuration, Icones icones)
    : configuration_(std::move(configuration)), icones_(std::move(icones)), executable_(executable_du_processus()),
      temoin_(prendre_le_temoin()), version_attendue_(prendre_la_version_attendue(temoin_))
{
}

// Windows GTK keeps after the loop has ended hear nothing more of this object
// (a focus lost, a page loaded would reach a dangling pointer), and go with
// it; a rule still being compiled is given up before it can report here.
ApplicationGtk::~ApplicationGtk()
{
    std::vector<GtkWidget*> fenetres;
    for (auto& [label, f] : fenetres_) {
        if (f.vue != nullptr) {
            g_signal_handlers_disconnect_by_data(f.vue, this);
        }
        if (f.fenetre != nullptr) {
            g_signal_handlers_disconnect_by_data(f.fenetre, this);
            fenetres.push_back(GTK_WIDGET(f.fenetre));
        }
    }
    fenetres_.clear();
    for (GtkWidget* fenetre : fenetres) {
        gtk_widget_destroy(fenetre);
    }
    if (attente_du_filtre_ != nullptr) {
        attente_du_filtre_->application = nullptr;
        g_cancellable_cancel(annulation_du_filtre_.get());
    }
}

void ApplicationGtk::sortir(int statut)
{
    statut_ = statut;
    if (application_) {
        g_application_quit(G_APPLICATION(application_.get()));
    }
}

Resultat<void> ApplicationGtk::construire()
{
    marquer("gtk pret");
    // The WM_CLASS class the launcher declares (StartupWMClass): GTK's start
    // has just set it to the program's name with a capital.
    gdk_set_program_class(configuration_.identifiant.c_str());
    creer_le_contexte_web();
    compiler_le_filtre();
    marquer("contexte web cree");
    if (configuration_.automatisation) {
        permettre_le_pilotage();
    }
    donner_aux_fenetres(icones_);

    creer_la_principale();
    marquer("vue main creee");
    construite_ = true;
    if (crochets_.installation) {
        if (auto r = crochets_.installation(); !r) {
            return Echec(r.error());
        }
    }
    return {};
}

gint ApplicationGtk::sur_la_ligne_de_commande(GApplication*, GApplicationCommandLine* ligne, gpointer donnees)
{
    auto* a = static_cast<ApplicationGtk*>(donnees);
    if (g_application_command_line_get_is_remote(ligne) == 0) {
        if (a->construite_) {
            return 0;
        }
        // The running instance lives until it is asked to quit, whatever windows it has.
        g_application_hold(G_APPLICATION(a->application_.get()));
        if (auto r = a->construire(); !r) {
            a->erreur_ = r.error();
            g_application_quit(G_APPLICATION(a->application_.get()));
        }
        return 0;
    }
    // A second launch: hand over its arguments and working folder, then it ends with 0.
    std::vector<std::string> arguments;
    gint n = 0;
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
    if (a->construite_ && a->crochets_.boucle) {
        a->crochets_.boucle(EvenementBoucle::sortie);
    }
}

std::optional<int> ApplicationGtk::transmettre_si_deja_lancee(int argc, char** argv)
{
    application_.reset(nouvelle_application(configuration_.identifiant.c_str(), G_APPLICATION_HANDLES_COMMAND_LINE));
    GError* brute = nullptr;
    if (g_application_register(G_APPLICATION(application_.get()), nullptr, &brute) == 0) {
        // No session bus: this process runs alone, as the only instance it can know of.
        diagnostic("coquille", fmt::format("instance unique indisponible : {}", texte_d_erreur(brute, "?")));
        return std::nullopt;
    }
    if (g_application_get_is_remote(G_APPLICATION(application_.get())) == 0) {
        return std::nullopt;
    }
    // The running instance receives argv and the working folder through its
    // command-line handler; its answer is this process's exit status.
    return g_application_run(G_APPLICATION(application_.get()), argc, argv);
}

Resultat<int> ApplicationGtk::executer(int argc, char** argv, Crochets crochets)
{
    crochets_ = std::move(crochets);
    fil_de_la_boucle_ = std::this_thread::get_id();
    if (!application_) {
        application_.reset(
            nouvelle_application(configuration_.identifiant.c_str(), G_APPLICATION_HANDLES_COMMAND_LINE));
    }
    g_signal_connect(application_.get(), "command-line", G_CALLBACK(sur_la_ligne_de_commande), this);
    g_signal_connect(application_.get(), "shutdown", G_CALLBACK(sur_l_arret), this);
    signaux_ = std::make_unique<SignauxDeFin>([this](const std::string& nom) {
        if (crochets_.fin_de_la_session) {
            crochets_.fin_de_la_session(nom);
        } else {
            sortir(0);
        }
    });
    if (!signaux_->installes()) {
        diagnostic("coquille", "signaux de fin de session sans effet : tube indisponible");
    }
    const int statut_de_run = g_application_run(G_APPLICATION(application_.get()), argc, argv);
    if (erreur_) {
        return Echec(*erreur_);
    }
    if (!construite_) {
        return statut_de_run; // a second launch, handed over to the running instance
    }
    if (redemarrage_) {
        return relancer();
    }
    return statut_;
}

} // namespace gtk

std::unique_ptr<Application> creer_application_gtk(const ReglagesDesFacilites& configuration, Icones icones)
{
    return std::make_unique<gtk::ApplicationGtk>(configuration, std::move(icones));
}

} // namespace quillmoor::plateforme::systeme
