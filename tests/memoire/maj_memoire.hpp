#pragma once

// The program updates in memory: an installer that keeps "the program" as
// bytes, over the in-memory network.
#include "memoire/reseau_memoire.hpp"
#include "plateforme/installateur.hpp"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillmoor::memoire {

// Replaces "the program" in place as the Linux back end does: the previous
// one stays kept until kept for good or put back.
class InstallateurMemoire final : public plateforme::Installateur {
public:
    std::string plateforme() const override;
    std::optional<plateforme::Obstacle> obstacle() const override;
    Resultat<void> remplacer(std::string_view octets) override;
    bool programme_a_l_essai() const override;
    Resultat<void> garder_le_programme() override;
    Resultat<void> revenir_au_precedent() override;

    // Set them before a run, read them once it is over.
    mutable std::mutex verrou;
    std::string cle_de_plateforme = "linux-x86_64";
    std::string programme = "version A";
    std::optional<std::string> precedent;
    std::optional<plateforme::Obstacle> obstacle_joue;
    std::optional<std::string> echec_du_remplacement;
    // Called as a replacement starts, before anything is decided.
    std::function<void()> au_remplacement;
    int remplacements = 0; // done, failed ones not counted
    int gardes = 0;
    int retours = 0;
};

// A release document announcing `version` for `plateforme`, its file at `url`.
[[nodiscard]] std::string document_de_version(std::string_view version, std::string_view plateforme,
                                              std::string_view url, std::string_view signature);

} // namespace quillmoor::memoire
