/*
 * Turns WinHTTP's asynchronous notifications into a blocking wait with cancellation and deadlines.
 * A registry maps each context number to a shared operation; the callback looks it up, records the
 * outcome under the operation's mutex and wakes the waiter. An operation is registered once, then
 * each asynchronous call needs commencer before it and attendre after it.
 */
#include "plateforme/windows/attente_winhttp.hpp"

#include "plateforme/requete_http.hpp"
#include "plateforme/windows/texte_windows.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <unordered_map>

namespace quillmoor::plateforme::systeme {
namespace {

// Setting the annulation flag notifies nobody, so the waiter has to wake up and look at it.
constexpr std::chrono::milliseconds intervalle{50};

// Handing out numbers rather than pointers means a late notification finds no entry instead of
// freed memory.
class Registre {
public:
    OperationInscrite inscrire()
    {
        auto operation = std::make_shared<OperationWinhttp>();
        const std::lock_guard verrou(mutex_);
        const DWORD_PTR cle = suivante_++;
        operations_.emplace(cle, operation);
        return {std::move(operation), cle};
    }

    // Returns a shared reference, so the operation outlives a retirer made by another thread while
    // the callback uses it.
    std::shared_ptr<OperationWinhttp> trouver(DWORD_PTR cle)
    {
        const std::lock_guard verrou(mutex_);
        const auto trouvee = operations_.find(cle);
        return trouvee == operations_.end() ? nullptr : trouvee->second;
    }

    void retirer(DWORD_PTR cle)
    {
        const std::lock_guard verrou(mutex_);
        operations_.erase(cle);
    }

private:
    std::mutex mutex_;
    std::unordered_map<DWORD_PTR, std::shared_ptr<OperationWinhttp>> operations_;
    DWORD_PTR suivante_ = 1; // 0 is the sessions' and connections' context
};

Registre& registre()
{
    static Registre registre;
    return registre;
}

} // namespace

OperationInscrite inscrire_une_operation()
{
    return registre().inscrire();
}

void desinscrire_l_operation(DWORD_PTR cle)
{
    registre().retirer(cle);
}

void CALLBACK rappel_winhttp(HINTERNET /*poignee*/, DWORD_PTR contexte, DWORD statut, void* information, DWORD longueur)
{
    if (contexte == 0) {
        return;
    }
    // The handle's last notification: the registry drops its reference, and the operation survives
    // only while someone else holds one.
    if (statut == WINHTTP_CALLBACK_STATUS_HANDLE_CLOSING) {
        registre().retirer(contexte);
        return;
    }
    const auto operation = registre().trouver(contexte);
    if (!operation) {
        return;
    }
    const std::lock_guard verrou(operation->mutex);
    switch (statut) {
    // Wakes nobody, as no call has ended; attendre sees it at its next wake-up.
    case WINHTTP_CALLBACK_STATUS_SENDING_REQUEST: operation->connectee = true; return;
    case WINHTTP_CALLBACK_STATUS_SECURE_FAILURE:
        // Keeps the flags without ending the wait: the call's end comes as a separate error
        // notification.
        if (information != nullptr && longueur >= sizeof(DWORD)) {
            operation->echec_de_securite = *static_cast<const DWORD*>(information);
        }
        return;
    case WINHTTP_CALLBACK_STATUS_SENDREQUEST_COMPLETE:
    case WINHTTP_CALLBACK_STATUS_HEADERS_AVAILABLE: break;
    // For this status the length is the number of bytes read; 0 means the body is over.
    case WINHTTP_CALLBACK_STATUS_READ_COMPLETE: operation->octets_lus = longueur; break;
    case WINHTTP_CALLBACK_STATUS_REQUEST_ERROR:
        operation->erreur = information != nullptr ? static_cast<const WINHTTP_ASYNC_RESULT*>(information)->dwError
                                                   : static_cast<DWORD>(ERROR_WINHTTP_INTERNAL_ERROR);
        break;
    default: return;
    }
    operation->terminee = true;
    operation->fin.notify_all();
}

void commencer(OperationWinhttp& operation)
{
    const std::lock_guard verrou(operation.mutex);
    // Left true from the previous call, it would make attendre return at once with a stale result.
    // connectee is kept across calls.
    operation.terminee = false;
    operation.erreur = 0;
    operation.octets_lus = 0;
}

Resultat<DWORD> attendre(OperationWinhttp& operation, const Echeances& echeances)
{
    std::unique_lock verrou(operation.mutex);
    // The end is tested before the deadlines, so a call that has finished gives its code even if
    // its time has run out.
    while (!operation.terminee) {
        if (echeances.annulation != nullptr && echeances.annulation->load()) {
            return Echec{std::string(http::echec::requete_annulee)};
        }
        const auto maintenant = Echeances::Horloge::now();
        // Until the request goes out, the connection (TLS included) is what
        // takes too long, whichever limit runs out.
        const bool connexion_depassee = echeances.connexion && maintenant >= *echeances.connexion;
        const bool totale_depassee = echeances.totale && maintenant >= *echeances.totale;
        // With limits of 3 s to connect and 10 s in total, a request still unconnected at 3 s
        // fails here; once connected, only the 10 s count.
        if (!operation.connectee && (connexion_depassee || totale_depassee)) {
            return Echec{
                fmt::format("{} : {}", http::echec::delai_de_connexion_depasse, detail_winhttp(ERROR_WINHTTP_TIMEOUT))};
        }
        if (totale_depassee) {
            return Echec{
                fmt::format("{} : {}", http::echec::delai_total_depasse, detail_winhttp(ERROR_WINHTTP_TIMEOUT))};
        }
        // Sleeps 50 ms at most, less when a deadline is nearer: with 20 ms left, it wakes after
        // 20.
        auto reveil = maintenant + intervalle;
        for (const auto& echeance : {echeances.totale, operation.connectee ? std::nullopt : echeances.connexion}) {
            if (echeance) {
                reveil = std::min(reveil, *echeance);
            }
        }
        operation.fin.wait_until(verrou, reveil);
    }
    return operation.erreur;
}

std::string detail_winhttp(DWORD code)
{
    return texte_de_l_erreur(code, L"winhttp.dll");
}

} // namespace quillmoor::plateforme::systeme
