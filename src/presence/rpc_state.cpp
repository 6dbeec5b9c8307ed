/*
 * Serialises commands on the shared contents and turns whatever they throw into an error result;
 * an error that a command returns normally does not poison the lock.
 */
#include "presence/rpc_state.hpp"

#include <fmt/format.h>

#include <exception>

namespace quillmoor::presence {

Resultat<nlohmann::json> RpcState::sous_le_verrou(const std::function<Resultat<nlohmann::json>(Contenu&)>& travail)
{
    // Not recursive: `travail` must not call this method again.
    std::scoped_lock v(verrou_);
    if (empoisonne_) {
        return Echec("poisoned lock: another task failed inside");
    }
    try {
        return travail(contenu_);
    } catch (const std::exception& e) {
        empoisonne_ = true;
        return Echec(fmt::format("commande interrompue : {}", e.what()));
    } catch (...) {
        empoisonne_ = true;
        return Echec("commande interrompue");
    }
}

} // namespace quillmoor::presence
