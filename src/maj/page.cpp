/*
 * Hands out rising handles for the releases found and shares ownership of the entries, so a
 * dropped one lives on while a caller holds it.
 */
#include "maj/page.hpp"

#include <algorithm>

namespace quillmoor::maj {

std::int64_t MajsDeLaPage::garder(std::shared_ptr<Actualiseur> actualiseur, MiseAJour maj)
{
    auto entree = std::make_shared<MajDeLaPage>();
    entree->actualiseur = std::move(actualiseur);
    entree->maj = std::move(maj);
    std::scoped_lock v(verrou_);
    const std::int64_t rid = prochain_++;
    majs_.emplace(rid, std::move(entree));
    // The new entry counts too: with four free ones already there, libres is 5 and one goes.
    // Handles only rise, so map order is age order.
    auto libres = static_cast<std::size_t>(
        std::ranges::count_if(majs_, [](const auto& m) { return !m.second->en_usage.load(); }));
    for (auto it = majs_.begin(); libres > gardees && it != majs_.end();) { // oldest first
        if (it->second->en_usage.load()) {
            ++it;
        } else {
            it = majs_.erase(it);
            --libres;
        }
    }
    return rid;
}

std::shared_ptr<MajDeLaPage> MajsDeLaPage::trouver(std::int64_t rid)
{
    std::scoped_lock v(verrou_);
    const auto it = majs_.find(rid);
    return it == majs_.end() ? nullptr : it->second;
}

} // namespace quillmoor::maj
