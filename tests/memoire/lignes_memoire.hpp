#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace quillmoor::memoire {

// Diagnostic texts kept as they are written, from any thread, for tests to wait on.
class LignesMemoire {
public:
    void ecrire(std::string_view texte)
    {
        {
            std::scoped_lock v(verrou_);
            lignes_.emplace_back(texte);
        }
        signal_.notify_all();
    }

    [[nodiscard]] std::vector<std::string> lues() const
    {
        std::scoped_lock v(verrou_);
        return lignes_;
    }

    // False after a generous safety net, so a broken rule fails instead of hanging.
    [[nodiscard]] bool attendre(const std::function<bool(const std::vector<std::string>&)>& condition) const
    {
        std::unique_lock v(verrou_);
        return signal_.wait_for(v, std::chrono::seconds(30), [&] { return condition(lignes_); });
    }

private:
    mutable std::mutex verrou_;
    mutable std::condition_variable signal_;
    std::vector<std::string> lignes_;
};

} // namespace quillmoor::memoire
