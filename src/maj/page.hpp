#pragma once

#include "maj/facilite.hpp"

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace quillmoor::maj {

// A release found by the page's own check, with the updater that found it and,
// once downloaded, its verified bytes.
struct MajDeLaPage {
    std::shared_ptr<Actualiseur> actualiseur;
    MiseAJour maj;
    std::mutex verrou;
    std::optional<std::string> octets;
    // From the start of its download until it is installed: the page still
    // holds the handle, however many checks it makes meanwhile.
    std::atomic<bool> en_usage{false};
};

// The releases handed to the page, by the handle ("rid") it gives back. The
// page checks periodically and forgets the releases it only looked at: of
// those, the latest few are kept; a release in use is never dropped.
class MajsDeLaPage {
public:
    static constexpr std::size_t gardees = 4;

    std::int64_t garder(std::shared_ptr<Actualiseur> actualiseur, MiseAJour maj);
    [[nodiscard]] std::shared_ptr<MajDeLaPage> trouver(std::int64_t rid);

private:
    std::mutex verrou_;
    std::int64_t prochain_{1};
    std::map<std::int64_t, std::shared_ptr<MajDeLaPage>> majs_;
};

} // namespace quillmoor::maj
