/*
 * Turns one raw text from the page into a call or a refusal. Size is checked before parsing and
 * the token before the command, so later steps only see messages that passed the earlier ones.
 */
#include "coquille/message_du_pont.hpp"

#include "commun/json_strict.hpp"

#include <utility>

namespace quillmoor {

MessageDuPont lire_le_message_du_pont(std::string_view texte, std::string_view jeton, std::string label)
{
    if (texte.size() > taille_maximale_d_un_message) {
        return MessageRefuse{"message trop gros"};
    }
    auto lu = lire_le_json_strict(texte);
    if (!lu || !lu->is_object()) {
        return MessageRefuse{"message illisible"};
    }
    Json& message = *lu;
    const auto recu = message.find("jeton");
    // The type is tested first because `get_ref` throws on anything but a string.
    if (recu == message.end() || !recu->is_string() || recu->get_ref<const std::string&>() != jeton) {
        return MessageRefuse{"jeton absent ou faux"};
    }
    const auto commande = message.find("commande");
    if (commande == message.end() || !commande->is_string()) {
        return MessageRefuse{"commande absente"};
    }
    // Starts with an empty object, so a message without "args" equals one with {}.
    Appel appel{.label = std::move(label), .commande = commande->get<std::string>(), .arguments = Json::object()};
    if (auto args = message.find("args"); args != message.end()) {
        if (!args->is_object()) {
            // An "args" of null or [1] ends here, and the command name is kept.
            return ArgumentsQuiNeSontPasUneTable{std::move(appel.commande)};
        }
        appel.arguments = std::move(*args);
    }
    return appel;
}

} // namespace quillmoor
