/*
 * Takes a page's message from its window to the dispatcher and writes the reply text. The window,
 * the page address and the presence of text are checked first, then the text is parsed into one of
 * three outcomes: a call, a refusal or an argument error. The last two are answered on the spot; a
 * call goes to the dispatcher with a callback that sends its result.
 */
#include "pont/message.hpp"

#include "commun/chronologie.hpp"
#include "commun/diagnostic.hpp"
#include "commun/json_strict.hpp"

#include <fmt/format.h>

#include <utility>

namespace quillmoor::pont {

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
    // The token is compared before the command is looked at, so a wrong token gets the same answer
    // whatever else the object holds. The type test has to come first: get_ref throws on a value
    // that is not a string.
    if (recu == message.end() || !recu->is_string() || recu->get_ref<const std::string&>() != jeton) {
        return MessageRefuse{"jeton absent ou faux"};
    }
    const auto commande = message.find("commande");
    if (commande == message.end() || !commande->is_string()) {
        return MessageRefuse{"commande absente"};
    }
    // The arguments start as an empty map, so a message without "args" is a valid call. "args":
    // null is not: it is present and not a map.
    Appel appel{.label = std::move(label), .commande = commande->get<std::string>(), .arguments = Json::object()};
    if (auto args = message.find("args"); args != message.end()) {
        if (!args->is_object()) {
            return ArgumentsQuiNeSontPasUneTable{std::move(appel.commande)};
        }
        appel.arguments = std::move(*args);
    }
    return appel;
}

std::string texte_de_la_reponse(const Resultat<Json>& resultat)
{
    // The inner braces form a key and value pair, which makes an object with one key: a null
    // answer gives {"ok":null}.
    const Json corps = resultat ? Json{{"ok", *resultat}} : Json{{"erreur", resultat.error()}};
    // Invalid UTF-8 in an answer or error is replaced; the default handler would throw and no
    // reply text would be made.
    return corps.dump(-1, ' ', false, Json::error_handler_t::replace);
}

void recevoir_le_message(const Repartiteur& repartiteur, const plateforme::MessageDeLaPage& message,
                         std::string_view adresse_des_pages, plateforme::RenvoiAuPont renvoi)
{
    const std::string& label = message.label;
    // Captures `renvoi` by reference, so it must not be called once `renvoi` has been moved into
    // the dispatcher's callback below.
    const auto refuser = [&](std::string_view raison) {
        diagnostic("pont", fmt::format("message refuse ({}) : {}", label, raison));
        renvoi(texte_de_la_reponse(Echec(fmt::format("message refuse : {}", raison))));
    };
    if (!message.adresse || label != "main") {
        refuser("fenetre sans pont");
        return;
    }
    if (!message.adresse->starts_with(adresse_des_pages)) {
        refuser("page etrangere a l'application");
        return;
    }
    if (!message.texte) {
        refuser("message qui n'est pas un texte");
        return;
    }
    auto lu = lire_le_message_du_pont(*message.texte, message.jeton, label);
    if (const auto* refus = std::get_if<MessageRefuse>(&lu)) {
        refuser(refus->raison);
        return;
    }
    if (const auto* sans_table = std::get_if<ArgumentsQuiNeSontPasUneTable>(&lu)) {
        renvoi(texte_de_la_reponse(
            Echec(fmt::format("invalid args for command `{}`: the arguments must be a map", sans_table->commande))));
        return;
    }
    // The two other alternatives have returned above, so this get cannot throw.
    const Appel& appel = std::get<Appel>(lu);
    marquer(fmt::format("commande {}", appel.commande));
    // The callback owns `renvoi` and a copy of the command name, because a deferred answer can
    // come after this function has returned and `lu` is gone.
    repartiteur.traiter(appel, [renvoi = std::move(renvoi), commande = appel.commande](Resultat<Json> r) {
        marquer(fmt::format("reponse {}", commande));
        renvoi(texte_de_la_reponse(r));
    });
}

} // namespace quillmoor::pont
