#pragma once

#include "commun/resultat.hpp"
#include "plateforme/discord.hpp"
#include "presence/statut.hpp"

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quillmoor::presence {

inline constexpr std::size_t plus_de_boutons = 2;

// Whole seconds since the UNIX epoch; none when the clock is before it.
[[nodiscard]] std::optional<std::int64_t> secondes_depuis_l_epoque(std::chrono::system_clock::time_point instant);

// The activity of the page status: its lines, the logo at `origine` + "/logo.png"
// titled "Quillmoor", the connection's start time and its first two buttons.
[[nodiscard]] plateforme::ActiviteDiscord activite_de_presence(const StatutDeLaPage& statut, std::string_view origine,
                                                               std::int64_t debut);

// The `activity` argument of `rpc_set` (RpcActivityPayload); absent members are
// missing or null.
struct ChargeActiviteRpc {
    std::optional<std::string> details;
    std::optional<std::string> state;
    std::optional<std::string> large_image;
    std::optional<std::string> large_text;
    std::optional<std::string> small_image;
    std::optional<std::string> small_text;
    std::optional<std::string> button_label;
    std::optional<std::string> button_url;
    std::optional<std::string> button2_label;
    std::optional<std::string> button2_url;
    bool show_elapsed = false;
};

// Reads the `activity` value of a call of `commande`; a member of the wrong
// type fails with the bridge's argument error for the key "activity".
[[nodiscard]] Resultat<ChargeActiviteRpc> lire_la_charge_rpc(std::string_view commande, const nlohmann::json& activite);

// Blank members count as absent; a button needs both its label and its URL;
// with `show_elapsed` the start is `maintenant` (0 before the epoch).
[[nodiscard]] plateforme::ActiviteDiscord activite_rpc(const ChargeActiviteRpc& charge,
                                                       std::chrono::system_clock::time_point maintenant);

} // namespace quillmoor::presence
