#pragma once

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <typeindex>
#include <unordered_map>

namespace quillmoor {

// The shell state objects, each registered once and reached by its type from
// every command, hook and task for the life of the process.
class Etats {
public:
    template <class T, class... Args> T& enregistrer(Args&&... args)
    {
        std::scoped_lock verrou(verrou_);
        auto [it, nouveau] = objets_.try_emplace(typeid(T));
        if (!nouveau) {
            std::fputs("etat enregistre deux fois\n", stderr);
            std::abort(); // a programming error, never a user's
        }
        auto objet = std::make_shared<T>(std::forward<Args>(args)...);
        it->second = objet;
        return *objet;
    }

    template <class T> T& obtenir() const
    {
        std::scoped_lock verrou(verrou_);
        auto it = objets_.find(typeid(T));
        if (it == objets_.end()) {
            std::fputs("etat lu avant d'etre enregistre\n", stderr);
            std::abort();
        }
        return *static_cast<T*>(it->second.get());
    }

private:
    mutable std::mutex verrou_;
    std::unordered_map<std::type_index, std::shared_ptr<void>> objets_;
};

} // namespace quillmoor
