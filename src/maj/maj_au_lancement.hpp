#pragma once

#include <nlohmann/json.hpp>

#include <atomic>
#include <mutex>
#include <optional>
#include <string>

namespace quillmoor::maj {

enum class Etape {
    telecharge, // the file is downloading
    installe,   // downloaded, being installed
    redemarre,  // installed, the application restarts
    echec,      // the download or the install failed
};

// The update step the shell publishes to the page ("maj:lancement").
struct EtapeDeMaj {
    Etape etape = Etape::telecharge;
    std::string version; // as the release document gives it
    // 0 to 1 in whole percents; none until known, and for "echec".
    std::optional<double> part;
    // "echec" only: "telechargement : …" or "installation : …".
    std::optional<std::string> erreur;

    bool operator==(const EtapeDeMaj&) const = default;
};

// {"etape","version","part","erreur"}, all four always present, in this order;
// an absent or non-finite value is null. No record at all is null.
[[nodiscard]] nlohmann::ordered_json etape_en_json(const std::optional<EtapeDeMaj>& etape);

// The update check at launch and the page's flags that hold back a restart.
struct MajAuLancement {
    // The last record published; held only to copy a value in or out.
    std::mutex verrou;
    std::optional<EtapeDeMaj> derniere_etape;

    std::atomic<bool> connexion_en_cours{false};
    std::atomic<bool> installation_page_en_cours{false};
    // The shell's update task runs; at most one at a time.
    std::atomic<bool> maj_en_cours{false};
    // This launch is a hidden restart; decided once at setup.
    std::atomic<bool> demarrage_cache{false};

    [[nodiscard]] std::optional<EtapeDeMaj> etape()
    {
        std::scoped_lock v(verrou);
        return derniere_etape;
    }
};

} // namespace quillmoor::maj
