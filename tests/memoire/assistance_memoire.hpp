/*
 * Answers support queries from public fields the test fills in beforehand, and appends what it is
 * asked to public vectors the test reads afterwards. Texts are stored as owned strings, so the
 * records outlive the views passed in. Nothing here is locked: calls and reads from different
 * threads need ordering by the test.
 */
#pragma once

#include "plateforme/assistance.hpp"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace quillmoor::memoire {

// Support facts as the test sets them; what is copied, saved and opened, kept.
class AssistanceMemoire final : public plateforme::Assistance {
public:
    std::string systeme() override { return systeme_; }
    std::string serveur_d_affichage() const override { return affichage; }
    std::string nom_du_moteur() const override { return "Moteur en memoire"; }
    std::string nom_du_coffre() const override { return coffre; }
    Resultat<bool> liens_vers_ce_programme(std::string_view schema) override
    {
        // Recorded before answering, so the scheme is listed even when the answer played is a
        // failure.
        schemas_demandes.emplace_back(schema);
        return liens;
    }
    Resultat<void> copier(std::string_view texte) override
    {
        // A refused copy leaves no trace in `copies`.
        if (refus) {
            return Echec(*refus);
        }
        copies.emplace_back(texte);
        return {};
    }
    void choisir_ou_enregistrer(std::string_view nom,
                                std::function<void(std::optional<std::filesystem::path>)> choisi) override
    {
        noms_proposes.emplace_back(nom);
        // Runs before this method returns, so the caller must be ready for its answer during the
        // call itself.
        choisi(fichier_choisi);
    }
    Resultat<void> ouvrir_le_dossier(const std::filesystem::path& dossier) override
    {
        dossiers_ouverts.push_back(dossier);
        return {};
    }

    std::string systeme_ = "Memoire 1.0";
    std::string affichage = "X11";
    std::string coffre = "Coffre en memoire";
    // Holds either answer or an error, returned as it stands on every call.
    Resultat<bool> liens = true;
    std::optional<std::string> refus;
    // What the user picks; nothing: the user gives up.
    std::optional<std::filesystem::path> fichier_choisi;

    std::vector<std::string> schemas_demandes;
    std::vector<std::string> copies;
    std::vector<std::string> noms_proposes;
    std::vector<std::filesystem::path> dossiers_ouverts;
};

} // namespace quillmoor::memoire
