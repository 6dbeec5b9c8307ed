#pragma once

#include "plateforme/coquille.hpp"
#include "pont/appel.hpp"
#include "pont/repartiteur.hpp"

#include <cstddef>
#include <string>
#include <string_view>
#include <variant>

namespace quillmoor::pont {

// The largest message a page may send; a longer one is refused unread.
inline constexpr std::size_t taille_maximale_d_un_message = std::size_t{64} * 1024 * 1024;

// A message the bridge refuses: `raison` goes on the diagnostic line and, as
// "message refuse : {raison}", to the page.
struct MessageRefuse {
    std::string raison;
};

// A well-formed message whose "args" is not a map: answered with the command's
// argument error, without a diagnostic line.
struct ArgumentsQuiNeSontPasUneTable {
    std::string commande;
};

using MessageDuPont = std::variant<Appel, MessageRefuse, ArgumentsQuiNeSontPasUneTable>;

// Reads a page's message {"jeton", "commande", "args"}: at most
// `taille_maximale_d_un_message` bytes, strict JSON (bounded nesting, no key
// given twice), an object, the bridge token of the window (frames of other
// origins see the message handler but not the bridge script, so not the
// token), a text command, and arguments that are a map when present.
[[nodiscard]] MessageDuPont lire_le_message_du_pont(std::string_view texte, std::string_view jeton, std::string label);

// The reply text the bridge script reads: {"ok": answer} or {"erreur": text}.
[[nodiscard]] std::string texte_de_la_reponse(const Resultat<Json>& resultat);

// One message of a page: only the pages of "main" under `adresse_des_pages`
// hold the bridge, and only a message read as above becomes a call; a refusal
// writes a diagnostic line and answers "message refuse : …". The reply goes to
// `renvoi` exactly once, on the event-loop thread.
void recevoir_le_message(const Repartiteur& repartiteur, const plateforme::MessageDeLaPage& message,
                         std::string_view adresse_des_pages, plateforme::RenvoiAuPont renvoi);

} // namespace quillmoor::pont
