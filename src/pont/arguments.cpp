/*
 * Looks up the named arguments of a command call in its JSON object and checks their type before
 * handing out a copy. The readers share one lookup, which gives a null pointer for an absent key,
 * and differ in what they make of it: an error for a required argument, an empty optional for a
 * nullable one, a JSON null for the raw one. JSON types are not coerced: the text "1" is refused
 * as an integer, and so is 1.0.
 */
#include "pont/arguments.hpp"

#include <fmt/format.h>

namespace quillmoor::pont {

std::string erreur_de_type(const Json& valeur, std::string_view attendu)
{
    std::string trouve;
    switch (valeur.type()) {
    case Json::value_t::null: trouve = "null"; break;
    case Json::value_t::boolean: trouve = fmt::format("boolean `{}`", valeur.get<bool>()); break;
    case Json::value_t::number_integer: trouve = fmt::format("integer `{}`", valeur.get<std::int64_t>()); break;
    case Json::value_t::number_unsigned: trouve = fmt::format("integer `{}`", valeur.get<std::uint64_t>()); break;
    case Json::value_t::number_float: trouve = fmt::format("floating point `{}`", valeur.get<double>()); break;
    case Json::value_t::string: {
        // Keep the error short whatever the page sent.
        std::string t = valeur.get<std::string>();
        // The cut counts bytes and may fall inside a multi-byte character. The replacing error
        // handler of the dump below then writes a replacement character where the default one
        // would throw.
        if (t.size() > 64) {
            t.resize(64);
            t += "…";
        }
        // Dumping the text as JSON adds the quotes and escapes control characters, so a line break
        // sent by the page stays a visible \n in the error.
        trouve = fmt::format("string {}", Json(t).dump(-1, ' ', false, Json::error_handler_t::replace));
        break;
    }
    case Json::value_t::array: trouve = "sequence"; break;
    case Json::value_t::object: trouve = "map"; break;
    default: trouve = "value"; break;
    }
    return fmt::format("invalid type: {}, expected {}", trouve, attendu);
}

// The pointer leads into the caller's object, which this class holds by reference: it is valid
// only while that object lives and is not changed.
const Json* Arguments::trouver(std::string_view cle) const
{
    // Arguments that are not an object read as if no key were present.
    if (!objet_.is_object()) {
        return nullptr;
    }
    auto it = objet_.find(cle);
    return it == objet_.end() ? nullptr : &*it;
}

std::string Arguments::invalide(std::string_view cle, std::string_view raison) const
{
    return fmt::format("invalid args `{}` for command `{}`: {}", cle, commande_, raison);
}

std::string Arguments::manquante(std::string_view cle) const
{
    // The reason names the command and key again. For key `url` of command `ouvrir`: "invalid args
    // `url` for command `ouvrir`: command ouvrir missing required key url".
    return invalide(cle, fmt::format("command {} missing required key {}", commande_, cle));
}

Resultat<bool> Arguments::booleen(std::string_view cle) const
{
    const Json* v = trouver(cle);
    if (v == nullptr) {
        return Echec(manquante(cle));
    }
    if (!v->is_boolean()) {
        return Echec(invalide(cle, erreur_de_type(*v, "a boolean")));
    }
    return v->get<bool>();
}

Resultat<std::string> Arguments::texte(std::string_view cle) const
{
    const Json* v = trouver(cle);
    if (v == nullptr) {
        return Echec(manquante(cle));
    }
    if (!v->is_string()) {
        return Echec(invalide(cle, erreur_de_type(*v, "a string")));
    }
    return v->get<std::string>();
}

Resultat<std::optional<std::string>> Arguments::texte_ou_nul(std::string_view cle) const
{
    const Json* v = trouver(cle);
    // An absent key and an explicit null give the same empty optional; a value of another type is
    // still an error.
    if (v == nullptr || v->is_null()) {
        return std::optional<std::string>{};
    }
    if (!v->is_string()) {
        return Echec(invalide(cle, erreur_de_type(*v, "a string or null")));
    }
    return std::optional<std::string>(v->get<std::string>());
}

Resultat<std::int64_t> Arguments::entier(std::string_view cle) const
{
    const Json* v = trouver(cle);
    if (v == nullptr) {
        return Echec(manquante(cle));
    }
    // is_number_integer() holds for unsigned values too: those above INT64_MAX
    // must not come out negative.
    if (v->is_number_integer() && !v->is_number_unsigned()) {
        return v->get<std::int64_t>();
    }
    // 9223372036854775807 is the last value accepted. 9223372036854775808 falls through to the
    // error, which then reads "invalid type: integer `9223372036854775808`, expected an integer".
    if (v->is_number_unsigned() && v->get<std::uint64_t>() <= static_cast<std::uint64_t>(INT64_MAX)) {
        return static_cast<std::int64_t>(v->get<std::uint64_t>());
    }
    return Echec(invalide(cle, erreur_de_type(*v, "an integer")));
}

Resultat<std::optional<std::int64_t>> Arguments::entier_ou_nul(std::string_view cle) const
{
    const Json* v = trouver(cle);
    if (v == nullptr || v->is_null()) {
        return std::optional<std::int64_t>{};
    }
    // The key is known to be present and not null here, so what can still fail is the type or the
    // range, judged by the same rules as for a required integer.
    auto e = entier(cle);
    if (!e) {
        return Echec(e.error());
    }
    return std::optional<std::int64_t>(*e);
}

Resultat<std::vector<std::pair<std::string, std::string>>> Arguments::paires(std::string_view cle) const
{
    const Json* v = trouver(cle);
    if (v == nullptr) {
        return Echec(manquante(cle));
    }
    if (!v->is_array()) {
        return Echec(invalide(cle, erreur_de_type(*v, "a sequence")));
    }
    std::vector<std::pair<std::string, std::string>> sortie;
    sortie.reserve(v->size());
    for (const Json& e : *v) {
        // Each element is checked in full before its two texts are read: ["a"] fails with "invalid
        // length 1", ["a", 2] with "integer `2`, expected a string". One bad element refuses the
        // whole list.
        if (!e.is_array()) {
            return Echec(invalide(cle, erreur_de_type(e, "a tuple of size 2")));
        }
        if (e.size() != 2) {
            return Echec(invalide(cle, fmt::format("invalid length {}, expected a tuple of size 2", e.size())));
        }
        for (const Json& t : e) {
            if (!t.is_string()) {
                return Echec(invalide(cle, erreur_de_type(t, "a string")));
            }
        }
        sortie.emplace_back(e[0].get<std::string>(), e[1].get<std::string>());
    }
    return sortie;
}

Json Arguments::valeur(std::string_view cle) const
{
    const Json* v = trouver(cle);
    // The caller cannot tell an absent key from one set to null.
    return v == nullptr ? Json(nullptr) : *v;
}

Resultat<Json> Arguments::objet(std::string_view cle) const
{
    const Json* v = trouver(cle);
    if (v == nullptr) {
        return Echec(manquante(cle));
    }
    // An explicit null is refused here, as "invalid type: null, expected a map".
    if (!v->is_object()) {
        return Echec(invalide(cle, erreur_de_type(*v, "a map")));
    }
    return *v;
}

} // namespace quillmoor::pont
