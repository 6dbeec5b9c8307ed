/*
 * Keeps the interface state, that is the confirmed version, the running trial and the refused
 * versions, as `etat.json` in the interface folder. Reading goes from file to strict JSON to
 * `Etat`, and one malformed field discards the whole document. Writing goes the other way and only
 * logs its failures. `refuser_la_version` changes the state in memory, so callers must follow it
 * with `ecrire_l_etat`.
 */
#include "interface/etat.hpp"

#include "commun/diagnostic.hpp"
#include "commun/json_strict.hpp"
#include "interface/dossier_de_l_interface.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <limits>
#include <system_error>

namespace quillmoor::interface {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// A missing key and null both mean no value; another type clears `valide`. The flag is never set
// back to true, so one flag can serve several fields in a row.
std::optional<std::string> texte_ou_null(const json& objet, const char* cle, bool& valide)
{
    const auto it = objet.find(cle);
    if (it == objet.end() || it->is_null()) {
        return std::nullopt;
    }
    if (!it->is_string()) {
        valide = false;
        return std::nullopt;
    }
    return it->get<std::string>();
}

std::optional<Essai> lire_l_essai(const json& objet, bool& valide)
{
    const auto it = objet.find("essai");
    if (it == objet.end() || it->is_null()) {
        return std::nullopt;
    }
    const auto version = it->is_object() ? it->find("version") : it->end();
    const auto lancements = it->is_object() ? it->find("lancements") : it->end();
    // Negative and fractional counts are not unsigned numbers and fail here. The range test
    // protects the cast below: 4294967296 would otherwise become 0 launches.
    if (!it->is_object() || version == it->end() || !version->is_string() || lancements == it->end() ||
        !lancements->is_number_unsigned() ||
        lancements->get<std::uint64_t>() > std::numeric_limits<std::uint32_t>::max()) {
        valide = false;
        return std::nullopt;
    }
    return Essai{version->get<std::string>(), static_cast<std::uint32_t>(lancements->get<std::uint64_t>())};
}

} // namespace

std::optional<Etat> lire_le_texte_de_l_etat(std::string_view texte)
{
    const auto document = lire_le_json_strict(texte);
    if (!document || !document->is_object()) {
        return std::nullopt;
    }
    bool valide = true;
    Etat etat;
    etat.confirmee = texte_ou_null(*document, "confirmee", valide);
    etat.essai = lire_l_essai(*document, valide);
    // The key may be missing, which gives an empty list, but unlike the other two fields it may
    // not be null.
    if (const auto it = document->find("refusees"); it != document->end()) {
        if (!it->is_array()) {
            return std::nullopt;
        }
        for (const auto& v : *it) {
            if (!v.is_string()) {
                return std::nullopt;
            }
            etat.refusees.push_back(v.get<std::string>());
        }
    }
    if (!valide) {
        return std::nullopt;
    }
    return etat;
}

std::string texte_de_l_etat(const Etat& etat)
{
    // `ordered_json` writes keys in insertion order, so the file keeps the order used here.
    nlohmann::ordered_json document;
    document["confirmee"] = etat.confirmee ? nlohmann::ordered_json(*etat.confirmee) : nlohmann::ordered_json(nullptr);
    if (etat.essai) {
        nlohmann::ordered_json essai;
        essai["version"] = etat.essai->version;
        essai["lancements"] = etat.essai->lancements;
        document["essai"] = std::move(essai);
    } else {
        document["essai"] = nullptr;
    }
    // Set to an array explicitly so that an empty list is written as [] and not null, which
    // `lire_le_texte_de_l_etat` rejects.
    document["refusees"] = nlohmann::ordered_json::array();
    for (const auto& v : etat.refusees) {
        document["refusees"].push_back(v);
    }
    // Texts come from parsed JSON or version texts: replacing never happens, but never throws either.
    return document.dump(2, ' ', false, json::error_handler_t::replace);
}

Etat lire_l_etat(const fs::path& dossier)
{
    const auto texte = lire_le_fichier(dossier / "etat.json");
    if (!texte) {
        return {};
    }
    // An unreadable file and an invalid one both give the empty state: nothing confirmed, no
    // trial, nothing refused. Callers cannot tell these cases from a first run.
    return lire_le_texte_de_l_etat(*texte).value_or(Etat{});
}

void ecrire_l_etat(const fs::path& dossier, const Etat& etat)
{
    const auto signaler = [](std::string_view erreur) {
        diagnostic("interface", fmt::format("etat non ecrit : {}", erreur));
    };
    std::error_code erreur;
    // An existing folder is not an error here; the folder is created on the first write.
    fs::create_directories(dossier, erreur);
    if (erreur) {
        signaler(erreur.message());
        return;
    }
    if (auto ecrit = remplacer_atomiquement(dossier / "etat.json", texte_de_l_etat(etat)); !ecrit) {
        signaler(ecrit.error());
    }
}

void refuser_la_version(Etat& etat, std::string_view v)
{
    // Refusing the same version twice keeps a single entry.
    if (std::ranges::find(etat.refusees, v) == etat.refusees.end()) {
        etat.refusees.emplace_back(v);
    }
    // A refused version may not stay on trial or confirmed, so both are cleared when they name it;
    // records of other versions are left alone.
    if (etat.essai && etat.essai->version == v) {
        etat.essai.reset();
    }
    if (etat.confirmee == v) {
        etat.confirmee.reset();
    }
}

} // namespace quillmoor::interface
