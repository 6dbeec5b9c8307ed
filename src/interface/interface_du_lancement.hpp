#pragma once

#include <atomic>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

namespace quillmoor::interface {

// What the launch choice decided; fixed for the rest of the run.
struct ChoixDeLInterface {
    // Canonical text of the stored bundle served; none for the embedded pages.
    std::optional<std::string> version;
    // The interface folder and the key text: none when the feature is off or
    // either cannot be had.
    std::optional<std::filesystem::path> dossier;
    std::optional<std::string> cle;
    std::string coquille; // the shell version
    bool a_l_essai = false;
};

// The interface served on this launch, shared by the commands, the trial watch
// and the interface watch. `version`, `dossier`, `cle` and `coquille` are written
// once before the shell exists and only read afterwards.
struct InterfaceDuLancement {
    InterfaceDuLancement() = default;
    explicit InterfaceDuLancement(ChoixDeLInterface choix)
        : version(std::move(choix.version)), dossier(std::move(choix.dossier)), cle(std::move(choix.cle)),
          coquille(std::move(choix.coquille)), a_l_essai(choix.a_l_essai)
    {
    }
    InterfaceDuLancement(const InterfaceDuLancement&) = delete;
    InterfaceDuLancement& operator=(const InterfaceDuLancement&) = delete;

    std::optional<std::string> version;
    std::optional<std::filesystem::path> dossier;
    std::optional<std::string> cle;
    std::string coquille;
    // Cleared by an exchange: confirmation and refusal act only for whoever swaps first.
    std::atomic<bool> a_l_essai{false};
    // A check cycle of the interface watch is running.
    std::atomic<bool> en_cours{false};

    // A version the download has dealt with this run without storing it.
    [[nodiscard]] std::optional<std::string> deja_traitee() const
    {
        std::scoped_lock v(verrou_);
        return deja_traitee_;
    }
    void fixer_deja_traitee(std::optional<std::string> version_traitee)
    {
        std::scoped_lock v(verrou_);
        deja_traitee_ = std::move(version_traitee);
    }

private:
    mutable std::mutex verrou_;
    std::optional<std::string> deja_traitee_;
};

} // namespace quillmoor::interface
