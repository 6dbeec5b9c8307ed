/*
 * Appends timestamped marks to the file named by an environment variable, through one journal
 * opened on the first call and shared by all threads.
 */
#include "commun/chronologie.hpp"

#include <fmt/format.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>

namespace quillmoor {
namespace {

// A launch makes a few dozen marks; a long run stops writing well before this.
constexpr int marques_maximum = 400;

struct Journal {
    std::mutex verrou;
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> fichier{nullptr, &std::fclose};
    int ecrites = 0;

    Journal()
    {
        if (const char* chemin = std::getenv("QUILLMOOR_CHRONOLOGIE"); chemin != nullptr && *chemin != '\0') {
            // A failed open leaves the pointer null, which turns every later mark into a no-op.
            fichier.reset(std::fopen(chemin, "ae")); // NOLINT(cppcoreguidelines-owning-memory): owned from here
        }
    }
};

Journal& journal()
{
    static Journal j;
    return j;
}

} // namespace

void marquer(std::string_view evenement)
{
    Journal& j = journal();
    // Read without the lock because only the constructor sets `fichier`.
    if (!j.fichier) {
        return;
    }
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    const std::scoped_lock garde(j.verrou);
    if (j.ecrites >= marques_maximum) {
        return;
    }
    ++j.ecrites;
    fmt::print(j.fichier.get(), "{} {}\n", ms, evenement);
    // Flushed at each mark, so the lines already made survive a crash.
    std::fflush(j.fichier.get());
}

} // namespace quillmoor
