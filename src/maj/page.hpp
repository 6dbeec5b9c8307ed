#pragma once

#include "plateforme/maj.hpp"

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
    std::shared_ptr<plateforme::Actualiseur> actualiseur;
    plateforme::MiseAJour maj;
    std::mutex verrou;
    std::optional<std::string> octets;
};

// The releases handed to the page, by the handle ("rid") it gives back. Only the
// latest few are kept: the page checks periodically and forgets older ones.
class MajsDeLaPage {
public:
    static constexpr std::size_t gardees = 4;

    std::int64_t garder(std::shared_ptr<plateforme::Actualiseur> actualiseur, plateforme::MiseAJour maj);
    [[nodiscard]] std::shared_ptr<MajDeLaPage> trouver(std::int64_t rid);

private:
    std::mutex verrou_;
    std::int64_t prochain_{1};
    std::map<std::int64_t, std::shared_ptr<MajDeLaPage>> majs_;
};

} // namespace quillmoor::maj
