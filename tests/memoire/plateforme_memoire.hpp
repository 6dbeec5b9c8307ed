#pragma once

// In-memory platform for the logic tests: records every request and plays
// window states, without a display.
#include "memoire/temps_manuel.hpp"
#include "plateforme/application.hpp"
#include "plateforme/coquille.hpp"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace quillmoor::memoire {

struct Emission {
    std::string label;
    std::string evenement;
    std::string charge;
};

// Also the application: `executer` runs the setup hook, then the test's
// scenario, and ends with the last status asked for (0 when none).
class CoquilleMemoire final : public plateforme::Application {
public:
    CoquilleMemoire() { etats["main"] = plateforme::EtatFenetre{.cadre = {0, 0, 860, 640}}; }

    bool fenetre_existe(std::string_view label) const override { return etats.contains(std::string(label)); }
    std::vector<std::string> fenetres() const override;
    Resultat<void> demander(std::string_view label, plateforme::DemandeFenetre demande) override;
    Resultat<plateforme::EtatFenetre> etat_de_la_fenetre(std::string_view label) const override;
    std::vector<plateforme::Moniteur> moniteurs() const override { return moniteurs_joues; }
    // A window shows the pages' index, or the page it was created with, unless
    // the test says it went elsewhere (`adresses`).
    Resultat<std::string> adresse_actuelle(std::string_view label) const override;
    void sortir(int statut) override { sorties.push_back(statut); }
    void redemarrer() override
    {
        ++redemarrages;
        if (au_redemarrage) {
            au_redemarrage();
        }
    }
    void signaler_le_demarrage() override { ++demarrages_signales; }
    std::optional<std::string> version_attendue() const override { return version_attendue_jouee; }
    void signaler_l_attente() override { ++attentes_signalees; }
    void signaler_une_autre_version(std::string_view version) override { autre_version_signalee = version; }
    void sur_la_boucle(std::function<void()> travail) override;
    // The loop's clock is `temps`, this test's own: delayed work waits for `avancer`.
    void apres(std::chrono::milliseconds delai, std::function<void()> travail) override
    {
        temps.apres(delai, std::move(travail));
    }
    // Moves `temps` on, running on this thread, in time order, the delayed
    // work that falls due, the loop's and that of the runtime tasks alike.
    void avancer(std::chrono::milliseconds duree) { temps.avancer(duree); }
    [[nodiscard]] std::size_t travaux_differes() const { return temps.en_attente(); }

    // The one time source of the test: the loop's, and the runtime's when
    // the test gives it (`Runtime runtime{coquille.temps}`).
    TempsManuel temps;
    std::string version_du_moteur() const override { return "0.0.0-memoire"; }
    std::optional<std::string> sorte_de_paquet() const override { return paquet; }
    bool sur_le_fil_de_la_boucle() const override { return std::this_thread::get_id() == fil_de_la_boucle; }

    Resultat<plateforme::Point> position_exterieure(std::string_view label) const override;
    Resultat<plateforme::Taille> taille_interieure(std::string_view label) const override;
    Resultat<double> facteur_d_echelle(std::string_view label) const override;
    Resultat<std::optional<plateforme::Moniteur>> moniteur_de_la_fenetre(std::string_view label) const override;
    Resultat<std::optional<plateforme::Moniteur>> moniteur_principal() const override;
    Resultat<std::vector<plateforme::Moniteur>> liste_des_moniteurs() const override;
    Resultat<void> fixer_la_taille_physique(std::string_view label, plateforme::Taille taille) override;
    Resultat<void> fixer_la_taille_logique(std::string_view label, plateforme::Taille taille) override;
    Resultat<void> fixer_la_taille_minimale(std::string_view label, plateforme::Taille logique) override;
    Resultat<void> fixer_la_taille_maximale(std::string_view label, std::optional<plateforme::Taille> logique) override;
    Resultat<void> deplacer(std::string_view label, plateforme::Point physique) override;
    Resultat<void> fixer_redimensionnable(std::string_view label, bool oui) override;
    Resultat<void> fixer_maximisable(std::string_view label, bool oui) override;
    Resultat<void> fixer_plein_ecran(std::string_view label, bool oui) override;
    Resultat<void> executer_un_script(std::string_view label, std::string_view script) override;
    Resultat<void> creer_une_fenetre(const plateforme::NouvelleFenetre& fenetre) override;

    std::optional<int> transmettre_si_deja_lancee(int, char**) override { return deja_lancee; }
    Resultat<int> executer(int argc, char** argv, plateforme::Crochets crochets) override;
    std::string adresse_des_pages() const override { return "memoire://pages/"; }
    std::string expression_d_envoi() const override { return "envoi"; }

    // Another instance runs: a launch hands over and ends with this status.
    std::optional<int> deja_lancee;
    // What the application was given, and what it does once set up.
    plateforme::Crochets crochets;
    std::function<void(CoquilleMemoire&)> scenario;

    // Runs the work posted to the event loop; waits up to `attente` for at least one.
    bool executer_la_boucle(std::chrono::milliseconds attente = std::chrono::seconds(5));

    std::map<std::string, plateforme::EtatFenetre> etats;
    std::vector<std::pair<std::string, plateforme::DemandeFenetre>> demandes;
    // Every geometry request, in order, as text ("deplacer main 10,20").
    std::vector<std::string> journal;
    std::vector<std::pair<std::string, std::string>> scripts;
    bool creation_en_echec = false;
    bool moniteurs_en_echec = false;
    // Which monitor holds each window (index in moniteurs_joues); none: no monitor.
    std::map<std::string, size_t> moniteur_de;
    std::thread::id fil_de_la_boucle = std::this_thread::get_id();
    std::vector<Emission> emissions;
    std::map<std::string, std::string> adresses;
    std::optional<std::string> paquet; // how the program was installed, when known
    std::vector<int> sorties;
    int redemarrages = 0;
    // Called on each restart request, for a test that waits for one from another thread.
    std::function<void()> au_redemarrage;
    int demarrages_signales = 0;
    // Started under watch as this version (none: started the usual way).
    std::optional<std::string> version_attendue_jouee;
    int attentes_signalees = 0;
    std::optional<std::string> autre_version_signalee;
    std::vector<plateforme::Moniteur> moniteurs_joues;
    // Requests that fail, to check that their failures are ignored or reported.
    std::vector<plateforme::DemandeFenetre> demandes_en_echec;

protected:
    Resultat<void> livrer_l_evenement(std::string_view label, std::string_view evenement,
                                      std::string_view charge) override;

private:
    Resultat<void> fermer(std::string_view label);

    mutable std::mutex verrou_;
    std::condition_variable signal_;
    std::deque<std::function<void()>> boucle_;
};

// Keeps the addresses the seam let through, in order.
class OuvreurMemoire final : public plateforme::Ouvreur {
public:
    std::vector<std::string> ouverts;

private:
    Resultat<void> lancer(std::string_view url) override
    {
        ouverts.emplace_back(url);
        return {};
    }
};

} // namespace quillmoor::memoire
