#pragma once

#include "commun/json.hpp"
#include "coquille/pont.hpp"
#include "pont/commande.hpp"

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quillmoor::coquille {

// Lines of the journal searched for the reasons and the last outcomes.
inline constexpr std::size_t lignes_lues_pour_le_rapport = 2000;
// Lines of the journal the handed-over report carries.
inline constexpr std::size_t lignes_du_journal_au_rapport = 200;
// The largest screen text the page may hand over.
inline constexpr std::size_t taille_maximale_du_texte_du_rapport = std::size_t{256} * 1024;

// The last line of `lignes` that holds `[module] ` followed by `debut`, or nothing.
[[nodiscard]] std::optional<std::string> derniere_ligne_de(std::span<const std::string> lignes, std::string_view module,
                                                           std::string_view debut = {});

// The diagnostic report, gathered from what the shell knows: the facts of the
// event loop are read on the call, the files, the credential store and the
// system on the blocking pool. Never the token. On the event-loop thread.
[[nodiscard]] pont::Issue rapport_de_diagnostic(Contexte& contexte);

// What the page hands over: its screen's text, then the journal's last lines.
[[nodiscard]] std::string texte_a_remettre(std::string_view texte_de_l_ecran,
                                           std::span<const std::string> lignes_du_journal);

// "support:diagnostic", "support:copy_report", "support:save_report",
// "support:open_journal_folder".
[[nodiscard]] std::span<const pont::CommandeDe<Contexte>> commandes_de_l_assistance();

} // namespace quillmoor::coquille
