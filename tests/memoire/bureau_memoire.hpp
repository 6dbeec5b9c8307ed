#pragma once

// In-memory desktop components for the logic tests: a credential store that can
// be made unavailable, notifications, start with the system and a tray that
// record what they are asked.
#include "plateforme/coffre.hpp"
#include "plateforme/demarrage_systeme.hpp"
#include "plateforme/notifications.hpp"
#include "plateforme/plateau.hpp"

#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quillmoor::memoire {

class CoffreMemoire final : public plateforme::Coffre {
public:
    Resultat<std::optional<std::string>> lire(const plateforme::EntreeDuTrousseau& entree) override;
    Resultat<void> ecrire(const plateforme::EntreeDuTrousseau& entree, std::string_view secret) override;
    Resultat<bool> effacer(const plateforme::EntreeDuTrousseau& entree) override;

    // "utilisateur.service" → secret.
    std::map<std::string, std::string> secrets;
    // Set: every call fails with this text, as a store that cannot be reached.
    std::optional<std::string> indisponible;
    int ecritures = 0;

private:
    std::mutex verrou_;
};

class NotificationsMemoire final : public plateforme::Notifications {
public:
    void notifier(std::string_view titre, std::string_view corps, Fin fin) override;
    void au_clic(std::function<void()> rappel) override { clic = std::move(rappel); }
    std::vector<std::pair<std::string, std::string>> montrees;
    std::function<void()> clic; // what a click on a notification would do
    std::optional<std::string> refus;
};

class DemarrageMemoire final : public plateforme::DemarrageSysteme {
public:
    Resultat<bool> actif() override;
    Resultat<void> activer() override;
    Resultat<void> desactiver() override;

    bool entree = false;
    bool coupee_par_l_utilisateur = false;
    std::optional<std::string> refus_d_ecriture;
    std::optional<std::string> refus_de_lecture;
};

class PlateauMemoire final : public plateforme::Plateau {
public:
    Resultat<void> creer(plateforme::IconeDuPlateau icone) override;
    bool existe(std::string_view identifiant) const override;
    Resultat<void> remplacer_le_menu(std::string_view identifiant, plateforme::MenuDuPlateau menu) override;
    Resultat<void> changer_la_bulle(std::string_view identifiant, std::string bulle) override;
    bool hote_present() const override { return hote; }
    void suivre_l_hote(std::function<void(bool)> changement) override { changement_d_hote = std::move(changement); }
    // As a panel would: the host comes or goes, and whoever follows it hears.
    void changer_d_hote(bool present)
    {
        hote = present;
        if (changement_d_hote) {
            changement_d_hote(present);
        }
    }

    std::vector<plateforme::IconeDuPlateau> icones;
    bool hote = true;
    std::function<void(bool)> changement_d_hote;
    std::optional<std::string> refus;
    int remplacements = 0;
};

} // namespace quillmoor::memoire
