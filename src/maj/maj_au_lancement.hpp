#pragma once

#include <atomic>

namespace quillmoor {

// The update check at launch and the page's flags that hold back a restart.
struct MajAuLancement {
    std::atomic<bool> connexion_en_cours{false};
    std::atomic<bool> installation_page_en_cours{false};
    std::atomic<bool> maj_en_cours{false};
    std::atomic<bool> demarrage_cache{false};
};

} // namespace quillmoor
