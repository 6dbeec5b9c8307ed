#pragma once

#include "commun/json.hpp"
#include "commun/resultat.hpp"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace quillmoor::pont {

// Reads the named arguments of one command call. Every failure is the text the
// page receives: "invalid args `key` for command `name`: reason".
class Arguments {
public:
    Arguments(std::string_view commande, const Json& objet) : commande_(commande), objet_(objet) {}

    [[nodiscard]] Resultat<bool> booleen(std::string_view cle) const;
    [[nodiscard]] Resultat<std::string> texte(std::string_view cle) const;
    // A missing key counts as null.
    [[nodiscard]] Resultat<std::optional<std::string>> texte_ou_nul(std::string_view cle) const;
    [[nodiscard]] Resultat<std::int64_t> entier(std::string_view cle) const;
    [[nodiscard]] Resultat<std::optional<std::int64_t>> entier_ou_nul(std::string_view cle) const;
    // A list of [label, URL] pairs.
    [[nodiscard]] Resultat<std::vector<std::pair<std::string, std::string>>> paires(std::string_view cle) const;
    // Any JSON value; a missing key is null.
    [[nodiscard]] Json valeur(std::string_view cle) const;
    [[nodiscard]] Resultat<Json> objet(std::string_view cle) const;

    // Reads each named argument into its variable, in order, by the variable's
    // type (bool, text, number, their nullable forms, [label, URL] pairs, an
    // object). The first failure is the page's answer; later ones are not read.
    [[nodiscard]] Resultat<void> lire() const { return {}; }
    template <class T, class... Reste>
    [[nodiscard]] Resultat<void> lire(std::string_view cle, T& cible, Reste&&... reste) const
    {
        auto lu = lire_un<T>(cle);
        if (!lu) {
            return Echec(std::move(lu.error()));
        }
        cible = std::move(*lu);
        return lire(std::forward<Reste>(reste)...);
    }

private:
    template <class T> [[nodiscard]] Resultat<T> lire_un(std::string_view cle) const
    {
        if constexpr (std::is_same_v<T, bool>) {
            return booleen(cle);
        } else if constexpr (std::is_same_v<T, std::string>) {
            return texte(cle);
        } else if constexpr (std::is_same_v<T, std::optional<std::string>>) {
            return texte_ou_nul(cle);
        } else if constexpr (std::is_same_v<T, std::int64_t>) {
            return entier(cle);
        } else if constexpr (std::is_same_v<T, std::optional<std::int64_t>>) {
            return entier_ou_nul(cle);
        } else if constexpr (std::is_same_v<T, std::vector<std::pair<std::string, std::string>>>) {
            return paires(cle);
        } else {
            static_assert(std::is_same_v<T, Json>, "no reader for this type");
            return objet(cle);
        }
    }
    [[nodiscard]] const Json* trouver(std::string_view cle) const;
    [[nodiscard]] std::string invalide(std::string_view cle, std::string_view raison) const;
    [[nodiscard]] std::string manquante(std::string_view cle) const;

    std::string_view commande_;
    const Json& objet_;
};

// "invalid type: string \"x\", expected a boolean": the reader's own type error.
[[nodiscard]] std::string erreur_de_type(const Json& valeur, std::string_view attendu);

} // namespace quillmoor::pont
