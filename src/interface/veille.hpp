#pragma once

#include "commun/resultat.hpp"
#include "commun/runtime.hpp"
#include "commun/rythme.hpp"
#include "commun/version.hpp"
#include "interface/dossier_de_l_interface.hpp"
#include "interface/interface_du_lancement.hpp"
#include "plateforme/boucle.hpp"
#include "plateforme/coquille.hpp"
#include "plateforme/http.hpp"

#include <asio/awaitable.hpp>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace quillmoor::interface {

// Durations of the watch; its waits are counted by the runtime's clock.
struct DureesDeLaVeille {
    std::chrono::milliseconds connexion{std::chrono::seconds(15)};
    std::chrono::milliseconds manifeste{std::chrono::seconds(15)};
    std::chrono::milliseconds paquet{std::chrono::seconds(300)};
    // The pace below which the manifest's or a bundle's download is abandoned.
    RythmeMinimal rythme = rythme_des_telechargements;
};

// What the watch asks the rest of the shell before a hidden restart; start-up
// composes it.
struct AvantLaRelance {
    // This launch is itself a hidden restart.
    std::function<bool()> lancement_cache;
    // A program update, or the page's own install, is under way.
    std::function<bool()> maj_en_cours;
    // Why a restart made by the shell itself should wait, if anything should.
    std::function<std::optional<std::string_view>()> raison_d_attendre;
    // Leaves the hidden-restart marker just before the restart.
    std::function<void()> poser_la_marque;
};

// What the interface watch works with, for the life of the process.
struct VeilleDeLInterface {
    InterfaceDuLancement& interface;
    plateforme::ClientHttp& http;
    Runtime& runtime;
    std::string adresse_du_manifeste;
    // Where the hidden restart is asked for, and whether the main window sits in the tray.
    plateforme::Boucle& boucle;
    const plateforme::Fenetres& fenetres;
    AvantLaRelance relance;
    DureesDeLaVeille durees{};
};

// One cycle of the watch: a check, then, when `relance_permise`, the hidden
// restart for a ready bundle. Its message, if it has one, for the watch to write.
[[nodiscard]] asio::awaitable<std::optional<std::string>> cycle_de_veille(VeilleDeLInterface& c, bool relance_permise);

// The watch: a cycle at once, then one per `periode` (60 s after a first cycle
// that gave a message). A bundle ready while the main window sits closed in the
// tray restarts the shell hidden, unless something holds the restart back.
[[nodiscard]] asio::awaitable<void> veiller_sur_l_interface(VeilleDeLInterface& c, std::chrono::milliseconds periode);

} // namespace quillmoor::interface
