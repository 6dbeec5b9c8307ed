/*
 * Turns a window placement into JSON text and back, and loads it from a folder. Loading tries the
 * current file, then an older format under another name; both readers end in the same
 * all-or-nothing conversion, so a placement is never half filled. Missing keys and out-of-range
 * numbers give nothing rather than an error.
 */
#include "bureau/place.hpp"

#include "commun/fichiers.hpp"
#include "commun/json_strict.hpp"

#include <fmt/format.h>

#include <cstdint>
#include <fstream>
#include <limits>

namespace quillmoor::bureau {
namespace {

using Json = nlohmann::json;

// Either file holds a few numbers; anything larger is not ours.
constexpr std::uintmax_t taille_maximale = std::uintmax_t{64} * 1024;

template <class T> std::optional<T> entier(const Json& v)
{
    // Integers only: a floating value, even a round one, is refused.
    if (v.is_number_unsigned()) {
        // Tested before the signed case because is_number_integer is true for unsigned values too.
        // 2147483648 is refused for int32_t and accepted for uint32_t.
        const auto u = v.get<std::uint64_t>();
        if (u <= static_cast<std::uint64_t>(std::numeric_limits<T>::max())) {
            return static_cast<T>(u);
        }
        return std::nullopt;
    }
    if (v.is_number_integer()) {
        const auto i = v.get<std::int64_t>();
        // The i < 0 test keeps a negative value from the unsigned cast, where it would look huge.
        // So -10 fits int32_t, and is refused for uint32_t, whose minimum is 0.
        if (i >= static_cast<std::int64_t>(std::numeric_limits<T>::min()) &&
            (i < 0 || static_cast<std::uint64_t>(i) <= static_cast<std::uint64_t>(std::numeric_limits<T>::max()))) {
            return static_cast<T>(i);
        }
    }
    return std::nullopt;
}

std::optional<Place> depuis_les_valeurs(const Json& x, const Json& y, const Json& l, const Json& h, const Json& a)
{
    auto vx = entier<std::int32_t>(x);
    auto vy = entier<std::int32_t>(y);
    auto vl = entier<std::uint32_t>(l);
    auto vh = entier<std::uint32_t>(h);
    if (!vx || !vy || !vl || !vh || !a.is_boolean()) {
        return std::nullopt;
    }
    return Place{*vx, *vy, *vl, *vh, a.get<bool>()};
}

} // namespace

std::string ecrire_la_place(const Place& p)
{
    // Doubled braces are fmt's escape for literal ones. The keys must match those lire_la_place
    // looks for.
    return fmt::format(R"({{"x":{},"y":{},"largeur":{},"hauteur":{},"agrandie":{}}})", p.x, p.y, p.largeur, p.hauteur,
                       p.agrandie);
}

std::optional<Place> lire_la_place(std::string_view texte)
{
    auto json = lire_le_json_strict(texte);
    if (!json) {
        return std::nullopt;
    }
    // A bare array is accepted too, in the order x, y, largeur, hauteur, agrandie, as in
    // [10,20,1100,760,false].
    if (json->is_array()) {
        if (json->size() != 5) {
            return std::nullopt;
        }
        return depuis_les_valeurs((*json)[0], (*json)[1], (*json)[2], (*json)[3], (*json)[4]);
    }
    if (!json->is_object()) {
        return std::nullopt;
    }
    // Checked beforehand because at() throws on a missing key.
    for (const char* cle : {"x", "y", "largeur", "hauteur", "agrandie"}) {
        if (!json->contains(cle)) {
            return std::nullopt;
        }
    }
    return depuis_les_valeurs(json->at("x"), json->at("y"), json->at("largeur"), json->at("hauteur"),
                              json->at("agrandie"));
}

std::optional<Place> lire_l_ancienne_place(std::string_view texte)
{
    // Earlier versions wrote this file with a plain reader: duplicates are not
    // refused there, the last one wins as it did then.
    Json json = Json::parse(texte, nullptr, false);
    if (json.is_discarded() || !json.is_object()) {
        return std::nullopt;
    }
    auto principale = json.find("main");
    if (principale == json.end() || !principale->is_object()) {
        return std::nullopt;
    }
    const Json& m = *principale;
    const auto maximisee = m.find("maximized");
    // A missing or non-boolean value counts as not maximised. When maximised, the position comes
    // from the prev_ keys: with x at -8 and prev_x at 200, 200 is kept.
    const bool agrandie = maximisee != m.end() && maximisee->is_boolean() && maximisee->get<bool>();
    const char* cle_x = agrandie ? "prev_x" : "x";
    const char* cle_y = agrandie ? "prev_y" : "y";
    for (const char* cle : {cle_x, cle_y, "width", "height"}) {
        if (!m.contains(cle)) {
            return std::nullopt;
        }
    }
    auto place = depuis_les_valeurs(m.at(cle_x), m.at(cle_y), m.at("width"), m.at("height"), Json(agrandie));
    if (!place || place->largeur == 0 || place->hauteur == 0) {
        return std::nullopt;
    }
    return place;
}

std::optional<Place> charger_la_place_du_dossier(const std::filesystem::path& dossier)
{
    // A current file that is present but cannot be understood is treated like a missing one, so
    // the older file still gets its chance.
    if (auto texte = lire_le_fichier(dossier / "fenetre.json", taille_maximale)) {
        if (auto place = lire_la_place(*texte)) {
            return place;
        }
    }
    if (auto texte = lire_le_fichier(dossier / ".window-state.json", taille_maximale)) {
        return lire_l_ancienne_place(*texte);
    }
    return std::nullopt;
}

} // namespace quillmoor::bureau
