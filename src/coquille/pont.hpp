#pragma once

#include "commun/etats.hpp"
#include "commun/journal.hpp"
#include "commun/runtime.hpp"
#include "coquille/configuration.hpp"
#include "plateforme/assistance.hpp"
#include "plateforme/coquille.hpp"
#include "plateforme/discord.hpp"
#include "plateforme/http.hpp"
#include "pont/commande.hpp"
#include "pont/repartiteur.hpp"

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <span>
#include <string>

namespace quillmoor::bureau {
struct Bureau;
struct Fenetrage;
} // namespace quillmoor::bureau
namespace quillmoor::maj {
struct ContexteDeMaj;
} // namespace quillmoor::maj

namespace quillmoor::coquille {

// HTTP requests of the page still running, by the page's request number, so
// the page can cancel them.
class RequetesEnCours {
public:
    std::shared_ptr<std::atomic<bool>> ouvrir(std::int64_t numero);
    void fermer(std::int64_t numero);
    bool annuler(std::int64_t numero);

private:
    std::mutex verrou_;
    std::map<std::int64_t, std::shared_ptr<std::atomic<bool>>> en_cours_;
};

// What the handlers receive besides the page's arguments.
struct Contexte {
    const Configuration& configuration;
    Etats& etats;
    plateforme::Coquille& coquille;
    plateforme::Ouvreur& ouvreur;
    plateforme::ClientHttp& http;
    Runtime& runtime;
    // Window keeping and the launch splash.
    bureau::Fenetrage& fenetrage;
    // Opens the connections of the rpc_ commands.
    plateforme::ClientDiscord& discord;
    // Token store, tray, notifications, start with the system, deep links.
    bureau::Bureau& bureau;
    // The update facility and tasks.
    maj::ContexteDeMaj& maj;
    // Facts for the diagnostic report and the ways to hand it over; nothing:
    // the report says they are unknown.
    plateforme::Assistance* assistance = nullptr;
    // The process's journal; nothing when it could not be placed.
    std::shared_ptr<JournalFichier> journal{};
    RequetesEnCours requetes{};
    std::atomic<std::uint64_t> prochain_ecouteur{1};
    // The launch's memory went back to the system, or is about to.
    std::atomic<bool> memoire_rendue{false};
};

// Receives every command call of the pages, on the event-loop thread.
// Synchronous commands answer before `traiter` returns; asynchronous ones run
// on the runtime and answer later, on the event-loop thread. The command
// tables are bound at the first call.
class Pont {
public:
    explicit Pont(Contexte& contexte);
    Pont(const Pont&) = delete;
    Pont& operator=(const Pont&) = delete;
    ~Pont();

    void traiter(const pont::Appel& appel, pont::Reponse::Envoi envoi);
    // A page's message as the web view received it (see `recevoir_le_message`).
    void recevoir(const plateforme::MessageDeLaPage& message, std::string_view adresse_des_pages,
                  plateforme::RenvoiAuPont renvoi);

private:
    struct Compose;
    Compose& compose();
    Contexte& contexte_;
    std::unique_ptr<Compose> compose_;
};

} // namespace quillmoor::coquille
