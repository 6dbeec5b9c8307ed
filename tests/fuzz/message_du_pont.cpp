// A page's message to the bridge: {"jeton", "commande", "args"}, read by
// `lire_le_message_du_pont`, then each handler reads its arguments through
// `Arguments`. The reader accepts a message only with the window's token, a
// text command and map arguments; every reader of `Arguments` answers either
// the value of the right type or the argument error naming the key and the
// command, whatever the page sent.

#include "commun/json_strict.hpp"
#include "exiger.hpp"
#include "pont/arguments.hpp"
#include "pont/message.hpp"

#include <fmt/format.h>

#include <string>
#include <variant>
#include <vector>

using namespace quillmoor;
using namespace quillmoor::pont;

namespace {

bool entier_de_64_bits(const Json& v)
{
    return v.is_number_integer() &&
           (!v.is_number_unsigned() || v.get<std::uint64_t>() <= static_cast<std::uint64_t>(INT64_MAX));
}

bool paires(const Json& v)
{
    if (!v.is_array()) {
        return false;
    }
    for (const auto& e : v) {
        if (!e.is_array() || e.size() != 2 || !e[0].is_string() || !e[1].is_string()) {
            return false;
        }
    }
    return true;
}

template <class T> void controler(const Resultat<T>& r, bool attendu, const std::string& prefixe)
{
    EXIGER(r.has_value() == attendu);
    if (!r) {
        EXIGER(r.error().starts_with(prefixe));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* donnees, std::size_t taille)
{
    const std::string_view texte = quillmoor::fuzz::en_texte(donnees, taille);
    const auto message = lire_le_json_strict(texte);
    const auto recu = message && message->is_object() ? message->find("jeton") : Json::const_iterator{};
    const bool avec_jeton = message && message->is_object() && recu != message->end() && recu->is_string();
    // Read with the token it carries (or none), and with another one.
    const std::string jeton = avec_jeton ? recu->get<std::string>() : std::string();
    const auto lu = lire_le_message_du_pont(texte, jeton, "main");
    const auto etranger = lire_le_message_du_pont(texte, jeton + "!", "main");
    EXIGER(!std::holds_alternative<Appel>(etranger));
    if (!message || !message->is_object()) {
        EXIGER(std::holds_alternative<MessageRefuse>(lu));
        return 0;
    }
    if (const auto* appel = std::get_if<Appel>(&lu)) {
        EXIGER(avec_jeton && appel->label == "main" && appel->arguments.is_object());
        EXIGER(appel->commande == message->at("commande").get<std::string>());
        EXIGER(appel->arguments == (message->contains("args") ? message->at("args") : Json::object()));
    } else if (const auto* sans_table = std::get_if<ArgumentsQuiNeSontPasUneTable>(&lu)) {
        EXIGER(avec_jeton && !message->at("args").is_object());
        EXIGER(sans_table->commande == message->at("commande").get<std::string>());
    } else {
        const auto commande = message->find("commande");
        EXIGER(!avec_jeton || commande == message->end() || !commande->is_string());
    }
    const auto commande = message->find("commande");
    const std::string nom = commande != message->end() && commande->is_string() ? commande->get<std::string>() : "x";
    const auto args = message->find("args");
    const Json objet = args != message->end() ? *args : Json::object();

    const Arguments a(nom, objet);
    std::vector<std::string> cles = {"url", "rid", "label", "missing"};
    if (objet.is_object()) {
        for (const auto& [cle, valeur] : objet.items()) {
            cles.push_back(cle);
        }
    }
    for (const auto& cle : cles) {
        const Json* v = objet.is_object() && objet.contains(cle) ? &objet.at(cle) : nullptr;
        const bool absente = v == nullptr;
        const bool nulle = absente || v->is_null();
        const std::string prefixe = fmt::format("invalid args `{}` for command `{}`: ", cle, nom);

        controler(a.booleen(cle), !absente && v->is_boolean(), prefixe);
        controler(a.texte(cle), !absente && v->is_string(), prefixe);
        controler(a.texte_ou_nul(cle), nulle || v->is_string(), prefixe);
        controler(a.entier(cle), !absente && entier_de_64_bits(*v), prefixe);
        controler(a.entier_ou_nul(cle), nulle || entier_de_64_bits(*v), prefixe);
        controler(a.paires(cle), !absente && paires(*v), prefixe);
        controler(a.objet(cle), !absente && v->is_object(), prefixe);
        EXIGER(a.valeur(cle) == (absente ? Json(nullptr) : *v));
        if (const auto t = a.texte(cle)) {
            EXIGER(*t == v->get<std::string>());
        }
        if (const auto e = a.entier(cle)) {
            EXIGER(Json(*e) == *v);
        }
        if (v != nullptr) {
            // The type error quotes at most 64 bytes of a text, cut or not inside a character.
            EXIGER(erreur_de_type(*v, "a test").starts_with("invalid type: "));
        }
    }
    return 0;
}
