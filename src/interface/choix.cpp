#include "interface/choix.hpp"

#include "commun/diagnostic.hpp"
#include "commun/utf8.hpp"
#include "interface/dossier_de_l_interface.hpp"
#include "interface/etat.hpp"
#include "interface/signature.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <span>

namespace quillmoor::interface {
namespace {

namespace fs = std::filesystem;

// Trial launches a bundle gets before it is refused for good.
constexpr std::uint64_t lancements_a_l_essai = 3;

// Read, verify, unpack and match the card against the file name.
Resultat<PaquetDeplie> examiner(const fs::path& dossier, const Version& v, std::string_view cle)
{
    // Anybody may have put anything under a bundle's name: only regular files,
    // within what a download may store, so that nothing blocks or floods the launch.
    const auto archive = lire_un_fichier_ordinaire(chemin_de_l_archive(dossier, v), archive_maximale);
    if (!archive) {
        return Echec(fmt::format("archive illisible : {}", archive.error()));
    }
    // The signature file is text (Base64): bytes that are not UTF-8 are no signature.
    const auto octets = lire_un_fichier_ordinaire(chemin_de_la_signature(dossier, v), manifeste_maximal);
    const auto signature =
        octets ? decoder_l_utf8(std::span(reinterpret_cast<const std::uint8_t*>(octets->data()), octets->size()))
               : Resultat<std::string>(Echec(octets.error()));
    if (!signature) {
        return Echec(fmt::format("signature illisible : {}", signature.error()));
    }
    const auto commentaire = verifier_la_signature(*archive, *signature, cle);
    if (!commentaire) {
        return Echec(commentaire.error());
    }
    if (auto prevue = accepter_le_commentaire_d_interface(*commentaire, v.texte()); !prevue) {
        return Echec(std::move(prevue.error()));
    }
    auto paquet = deplier_le_paquet(*archive);
    if (!paquet) {
        return paquet;
    }
    if (paquet->fiche_version != v.texte()) {
        return Echec(fmt::format("la fiche dit {}", paquet->fiche_version));
    }
    return paquet;
}

void ecarter(const fs::path& dossier, const Version& v, std::string_view raison)
{
    // The version is not added to `refusees`, so the same version stored again later gets a new
    // examination.
    diagnostic("interface", fmt::format("{} ecartee : {}", v.texte(), raison));
    retirer_le_paquet(dossier, v);
}

} // namespace

InterfaceChoisie choisir_l_interface(const EntreesDuChoix& entrees)
{
    InterfaceChoisie resultat;
    resultat.choix.coquille = entrees.coquille;
    if (entrees.coupee) {
        diagnostic("interface", "coupee (QUILLMOOR_SANS_INTERFACE_TELECHARGEE)");
        return resultat;
    }
    if (entrees.cle.empty() || !entrees.dossier) {
        return resultat;
    }
    // Nothing can be compared with a shell version that does not parse.
    const auto coquille = lire_la_version(entrees.coquille);
    if (!coquille) {
        return resultat;
    }
    const fs::path& dossier = *entrees.dossier;

    Etat etat = lire_l_etat(dossier);
    const Etat lu = etat;
    // Pages older than the newest ever confirmed would take the user back.
    const std::optional<Version> plancher = plancher_des_paquets(etat);
    std::optional<Version> choisie;
    bool a_l_essai = false;
    for (const Version& v : lister_les_paquets(dossier)) {
        const std::string texte = v.texte();
        if (v <= *coquille || (plancher && v < *plancher) ||
            std::ranges::find(etat.refusees, texte) != etat.refusees.end()) {
            retirer_le_paquet(dossier, v);
            continue;
        }
        auto paquet = examiner(dossier, v, entrees.cle);
        if (!paquet) {
            ecarter(dossier, v, paquet.error());
            continue;
        }
        if (paquet->fiche_minimum > *coquille) {
            ecarter(dossier, v, fmt::format("elle demande la coquille {}", paquet->fiche_minimum.texte()));
            continue;
        }
        if (etat.confirmee == texte) {
            a_l_essai = false;
        } else if (etat.essai && etat.essai->version == texte) {
            const std::uint64_t lancements = std::uint64_t{etat.essai->lancements} + 1;
            if (lancements > lancements_a_l_essai) {
                diagnostic("interface",
                           fmt::format("{} refusee : {} lancements sans que la page demarre", texte, lancements));
                refuser_la_version(etat, texte);
                retirer_le_paquet(dossier, v);
                continue;
            }
            etat.essai->lancements = static_cast<std::uint32_t>(lancements);
            a_l_essai = true;
        } else {
            etat.essai = Essai{texte, 1}; // another version's trial is forgotten
            a_l_essai = true;
        }
        choisie = v;
        resultat.pages = std::move(*paquet);
        break;
    }

    if (choisie) {
        // The confirmed bundle stays as the fallback while a newer one is on trial.
        for (const Version& w : lister_les_paquets(dossier)) {
            if (w < *choisie && etat.confirmee != w.texte()) {
                retirer_le_paquet(dossier, w);
            }
        }
    }
    if (etat != lu) {
        ecrire_l_etat(dossier, etat);
    }
    if (choisie) {
        diagnostic("interface", fmt::format("{} chargee{}", choisie->texte(), a_l_essai ? ", a l'essai" : ""));
        resultat.choix.version = choisie->texte();
        resultat.choix.a_l_essai = a_l_essai;
    }
    resultat.choix.dossier = dossier;
    resultat.choix.cle = entrees.cle;
    return resultat;
}

} // namespace quillmoor::interface
