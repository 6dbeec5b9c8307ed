#pragma once

#include "commun/resultat.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillmoor::plateforme {

struct BoutonDiscord {
    std::string label;
    std::string url;
    bool operator==(const BoutonDiscord&) const = default;
};

struct ImagesDiscord {
    std::optional<std::string> large_image;
    std::optional<std::string> large_text;
    std::optional<std::string> small_image;
    std::optional<std::string> small_text;
    bool operator==(const ImagesDiscord&) const = default;
};

// A rich-presence activity; an absent member is left out of what Discord receives.
struct ActiviteDiscord {
    std::optional<std::string> details;
    std::optional<std::string> state;
    std::optional<ImagesDiscord> assets;
    std::optional<std::int64_t> debut; // timestamps.start, seconds since the UNIX epoch
    std::vector<BoutonDiscord> boutons;
    bool operator==(const ActiviteDiscord&) const = default;
};

// One open connection to the local Discord client. Used by one thread at a time.
// Destroying it releases the socket without the protocol's close request.
class ConnexionDiscord {
public:
    ConnexionDiscord() = default;
    ConnexionDiscord(const ConnexionDiscord&) = delete;
    ConnexionDiscord& operator=(const ConnexionDiscord&) = delete;
    virtual ~ConnexionDiscord() = default;

    [[nodiscard]] virtual Resultat<void> definir_l_activite(const ActiviteDiscord& activite) = 0;
    [[nodiscard]] virtual Resultat<void> effacer_l_activite() = 0;
    // Sends the close request, then releases the socket whatever happened.
    [[nodiscard]] virtual Resultat<void> fermer() = 0;
};

// Opens connections to the Discord desktop client running on this machine.
// Any thread may call it, several at once.
class ClientDiscord {
public:
    ClientDiscord() = default;
    ClientDiscord(const ClientDiscord&) = delete;
    ClientDiscord& operator=(const ClientDiscord&) = delete;
    virtual ~ClientDiscord() = default;

    // Blocking: returns once Discord has accepted the application ID, or with
    // the reason it did not (not running, refused, silent).
    [[nodiscard]] virtual Resultat<std::unique_ptr<ConnexionDiscord>> connecter(std::string_view application) = 0;
};

} // namespace quillmoor::plateforme
