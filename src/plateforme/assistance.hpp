#pragma once

#include "commun/resultat.hpp"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace quillmoor::plateforme {

// What the user's support needs from the system: facts for the diagnostic
// report, and the ways to hand it over.
class Assistance {
public:
    Assistance() = default;
    Assistance(const Assistance&) = delete;
    Assistance& operator=(const Assistance&) = delete;
    virtual ~Assistance() = default;

    // The system, its version and the machine ("Linux 6.1.0 x86_64, Debian GNU/Linux 12").
    // Blocks: reads system files.
    [[nodiscard]] virtual std::string systeme() = 0;
    // "X11", "Wayland", "Windows"…; on the event-loop thread.
    [[nodiscard]] virtual std::string serveur_d_affichage() const = 0;
    // The web engine's name, its version told by the web view ("WebKitGTK").
    [[nodiscard]] virtual std::string nom_du_moteur() const = 0;
    // The credential store the back end uses, by name ("Secret Service").
    [[nodiscard]] virtual std::string nom_du_coffre() const = 0;
    // Whether the system opens links of `schema` with this very program; the
    // error says what it opens them with otherwise. Blocks.
    [[nodiscard]] virtual Resultat<bool> liens_vers_ce_programme(std::string_view schema) = 0;

    // On the event-loop thread.
    [[nodiscard]] virtual Resultat<void> copier(std::string_view texte) = 0;
    // Asks the user where to save a file, proposing `nom`; `choisi` hears the
    // path, or nothing when the user gave up. On the event-loop thread, and so
    // is `choisi`, later.
    virtual void choisir_ou_enregistrer(std::string_view nom,
                                        std::function<void(std::optional<std::filesystem::path>)> choisi) = 0;
    // Shows the folder in the system's file manager.
    [[nodiscard]] virtual Resultat<void> ouvrir_le_dossier(const std::filesystem::path& dossier) = 0;
};

} // namespace quillmoor::plateforme
