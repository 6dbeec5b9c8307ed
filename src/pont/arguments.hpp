#pragma once

#include "commun/resultat.hpp"

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quillmoor {

using Json = nlohmann::json;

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

private:
    [[nodiscard]] const Json* trouver(std::string_view cle) const;
    [[nodiscard]] std::string invalide(std::string_view cle, std::string_view raison) const;
    [[nodiscard]] std::string manquante(std::string_view cle) const;

    std::string_view commande_;
    const Json& objet_;
};

// "invalid type: string \"x\", expected a boolean": the reader's own type error.
[[nodiscard]] std::string erreur_de_type(const Json& valeur, std::string_view attendu);

} // namespace quillmoor
