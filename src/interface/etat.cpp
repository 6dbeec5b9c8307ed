/*
 * Converts the launch state between etat.json and memory, and applies confirmations and refusals
 * to it. Reading is all or nothing: one value of the wrong type makes the whole text yield no
 * state, which the file reader turns into an empty one. The functions that confirm or refuse
 * change only the `Etat` passed in, so the caller must write it back for the change to last.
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

// `valide` is only ever lowered, so one flag can gather the outcome of several reads. An empty
// result means absent, null or wrong type, and the flag alone tells the last apart.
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
    // The object test comes first, so the iterators are compared only when they come from `find`.
    // nlohmann holds a parsed -1 as signed and 2.0 as a float, so both are rejected, and the upper
    // limit keeps the cast from wrapping 4294967296 to 0.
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
    etat.plus_haute_confirmee = texte_ou_null(*document, "plus_haute_confirmee", valide);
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
    // The ordered type keeps keys as inserted; plain `json` would sort them.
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
    // Set even when nothing is refused: the reader accepts only an array under this key, not null.
    document["refusees"] = nlohmann::ordered_json::array();
    for (const auto& v : etat.refusees) {
        document["refusees"].push_back(v);
    }
    if (etat.plus_haute_confirmee) {
        document["plus_haute_confirmee"] = *etat.plus_haute_confirmee;
    }
    // Texts come from parsed JSON or version texts: replacing never happens, but never throws either.
    return document.dump(2, ' ', false, json::error_handler_t::replace);
}

Etat lire_l_etat(const fs::path& dossier)
{
    // The folder is the user's: a FIFO or a huge file there must not stall the launch.
    constexpr std::uintmax_t etat_maximal = std::uintmax_t{1} << 20;
    const auto texte = lire_un_fichier_ordinaire(dossier / "etat.json", etat_maximal);
    if (!texte) {
        return {};
    }
    return lire_le_texte_de_l_etat(*texte).value_or(Etat{});
}

std::optional<Version> plancher_des_paquets(const Etat& etat)
{
    std::optional<Version> plancher;
    for (const auto& texte : {etat.confirmee, etat.plus_haute_confirmee}) {
        if (!texte) {
            continue;
        }
        if (auto v = lire_la_version(*texte); v && (!plancher || *v > *plancher)) {
            plancher = std::move(*v);
        }
    }
    return plancher;
}

void confirmer_la_version(Etat& etat, const std::string& v)
{
    // Taken before `confirmee` is overwritten, since the floor may rest on it alone: with 1.4.0
    // confirmed and no `plus_haute_confirmee`, confirming 1.3.0 records 1.4.0 as the highest,
    // which would otherwise be lost.
    const auto plancher = plancher_des_paquets(etat);
    const auto lue = lire_la_version(v);
    etat.confirmee = v;
    etat.essai.reset();
    if (lue && (!plancher || *lue >= *plancher)) {
        etat.plus_haute_confirmee = v;
    } else if (plancher) {
        etat.plus_haute_confirmee = plancher->texte();
    }
}

void ecrire_l_etat(const fs::path& dossier, const Etat& etat)
{
    const auto signaler = [](std::string_view erreur) {
        diagnostic("interface", fmt::format("etat non ecrit : {}", erreur));
    };
    std::error_code erreur;
    fs::create_directories(dossier, erreur);
    if (erreur) {
        signaler(erreur.message());
        return;
    }
    if (auto ecrit = remplacer_atomiquement(dossier / "etat.json", texte_de_l_etat(etat)); !ecrit) {
        signaler(ecrit.error());
    }
}

// `plus_haute_confirmee` is left alone, so refusing the confirmed version does not lower a floor
// recorded there. `v` must not view `etat.essai->version`, which the reset destroys before the
// last comparison.
void refuser_la_version(Etat& etat, std::string_view v)
{
    if (std::ranges::find(etat.refusees, v) == etat.refusees.end()) {
        etat.refusees.emplace_back(v);
    }
    if (etat.essai && etat.essai->version == v) {
        etat.essai.reset();
    }
    if (etat.confirmee == v) {
        etat.confirmee.reset();
    }
}

} // namespace quillmoor::interface
