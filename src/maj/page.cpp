#include "maj/page.hpp"

namespace quillmoor::maj {

std::int64_t MajsDeLaPage::garder(std::shared_ptr<plateforme::Actualiseur> actualiseur, plateforme::MiseAJour maj)
{
    auto entree = std::make_shared<MajDeLaPage>();
    entree->actualiseur = std::move(actualiseur);
    entree->maj = std::move(maj);
    std::scoped_lock v(verrou_);
    const std::int64_t rid = prochain_++;
    majs_.emplace(rid, std::move(entree));
    while (majs_.size() > gardees) {
        majs_.erase(majs_.begin()); // the oldest handle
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
