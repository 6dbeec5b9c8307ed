/*
 * Builds a JSON document from nlohmann's SAX events, which lets the handler stop midway at a
 * repeated key or at too much nesting. Scalars and newly opened containers go through one
 * placement step that puts them at the root, at the end of the array on top of the stack, or in
 * the slot of the last key. A handler refuses by storing its text in erreur_ and returning false,
 * and the entry function turns that into the returned error.
 */
#include "commun/json_strict.hpp"

#include "commun/utf8.hpp"

#include <fmt/format.h>

#include <exception>
#include <string>
#include <utility>
#include <vector>

namespace quillmoor {
namespace {

using nlohmann::json;

// Builds the document the way nlohmann's own DOM builder does, with two checks added.
class Constructeur {
public:
    explicit Constructeur(std::size_t profondeur_maximale) : profondeur_maximale_(profondeur_maximale) {}

    bool null() { return valeur(json(nullptr)); }
    bool boolean(bool v) { return valeur(json(v)); }
    bool number_integer(json::number_integer_t v) { return valeur(json(v)); }
    bool number_unsigned(json::number_unsigned_t v) { return valeur(json(v)); }
    bool number_float(json::number_float_t v, const json::string_t& /*texte*/) { return valeur(json(v)); }
    bool string(json::string_t& v) { return valeur(json(std::move(v))); }
    bool binary(json::binary_t& v) { return valeur(json::binary(std::move(v))); }

    bool start_object(std::size_t /*taille*/) { return ouvrir(json::object()); }
    bool start_array(std::size_t /*taille*/) { return ouvrir(json::array()); }
    bool end_object() { return fermer(); }
    bool end_array() { return fermer(); }

    bool key(json::string_t& cle)
    {
        // A key event comes only inside an object, so the stack is not empty and its top is that
        // object.
        json& objet = *pile_.back();
        if (objet.contains(cle)) {
            erreur_ = fmt::format("cle en double : \"{}\"", apercu(cle));
            return false;
        }
        // operator[] inserts a null at once and the next value event overwrites it. In
        // {"a":1,"a":2} the second "a" is therefore found above, and parsing stops before the 2 is
        // read.
        cible_ = &objet[cle];
        return true;
    }

    bool parse_error(std::size_t /*position*/, const std::string& /*dernier*/, const nlohmann::detail::exception& e)
    {
        erreur_ = message_court(e.what());
        return false;
    }

    [[nodiscard]] const std::string& erreur() const { return erreur_; }
    // Moves the root out, so it is for one call, after a successful parse.
    [[nodiscard]] json prendre() { return std::move(racine_); }

    // nlohmann's texts start with "[json.exception.parse_error.101] ": an internal code.
    static std::string message_court(std::string_view texte)
    {
        if (texte.starts_with('[')) {
            if (const auto fin = texte.find("] "); fin != std::string_view::npos) {
                texte.remove_prefix(fin + 2);
            }
        }
        return apercu(texte, 200);
    }

private:
    bool valeur(json&& v)
    {
        placer(std::move(v));
        return true;
    }

    // Returns the address of the value in its final place, which ouvrir needs for the stack.
    json* placer(json&& valeur)
    {
        if (pile_.empty()) {
            racine_ = std::move(valeur);
            return &racine_;
        }
        json& parent = *pile_.back();
        if (parent.is_array()) {
            parent.push_back(std::move(valeur));
            return &parent.back();
        }
        *cible_ = std::move(valeur);
        // A nested object changes cible_ with its own keys, which does no harm: the parent's next
        // value is preceded by its own key event.
        return cible_;
    }

    bool ouvrir(json&& conteneur)
    {
        // The size is tested before the new container is added: with a maximum of 2, "[[1]]"
        // passes at sizes 0 and 1, and a third "[" meets size 2 and is refused. Scalars do not
        // count as a level.
        if (pile_.size() >= profondeur_maximale_) {
            erreur_ = fmt::format("imbrication de plus de {} niveaux", profondeur_maximale_);
            return false;
        }
        pile_.push_back(placer(std::move(conteneur)));
        return true;
    }

    bool fermer()
    {
        pile_.pop_back();
        return true;
    }

    std::size_t profondeur_maximale_;
    json racine_;
    // Containers being filled; elements of a std::map or of a vector whose
    // siblings are all complete, so the pointers stay valid.
    std::vector<json*> pile_;
    json* cible_ = nullptr;
    std::string erreur_;
};

} // namespace

Resultat<nlohmann::json> lire_le_json_strict(std::string_view texte, std::size_t profondeur_maximale)
{
    // nlohmann stops at a NUL byte as if the text ended there, which would let
    // anything after it through; NUL has no place in a JSON text anyway.
    if (texte.find('\0') != std::string_view::npos) {
        return Echec("octet nul dans le texte JSON");
    }
    Constructeur constructeur(profondeur_maximale);
    try {
        if (!json::sax_parse(texte, &constructeur)) {
            return Echec(constructeur.erreur().empty() ? std::string("JSON illisible") : constructeur.erreur());
        }
    } catch (const std::exception& e) {
        return Echec(Constructeur::message_court(e.what()));
    }
    return constructeur.prendre();
}

Resultat<std::string> texte_requis(const nlohmann::json& objet, std::string_view cle)
{
    // On a json value that is not an object, find gives end(), so that case is also reported as an
    // absent key.
    const auto it = objet.find(cle);
    if (it == objet.end()) {
        return Echec(fmt::format("cle \"{}\" absente", cle));
    }
    if (!it->is_string()) {
        return Echec(fmt::format("\"{}\" doit etre un texte", cle));
    }
    return it->get<std::string>();
}

} // namespace quillmoor
