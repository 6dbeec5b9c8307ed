#pragma once

#include "commun/resultat.hpp"

#include <windows.h>

// After windows.h, which it needs.
#include <winhttp.h>

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace quillmoor::plateforme::systeme {

struct FermerInternet {
    void operator()(HINTERNET h) const { ::WinHttpCloseHandle(h); }
};

// An owned WinHTTP handle (session, connection or request).
using PoigneeInternet = std::unique_ptr<void, FermerInternet>;

// What one request handle shares with WinHTTP's threads. Closing a handle does
// not stop what WinHTTP already started on it (wine's finishes its read
// first), so the buffers it writes to live here, kept by a registry until the
// handle's last notification, however early `envoyer` returns.
struct OperationWinhttp {
    static constexpr DWORD taille_du_tampon = 64 * 1024;

    std::mutex mutex;
    std::condition_variable fin;
    bool terminee = false;
    DWORD erreur = 0; // of the call that ended, 0 when it succeeded
    DWORD octets_lus = 0;
    // The request started going out: connection and TLS handshake are done.
    bool connectee = false;
    // WINHTTP_CALLBACK_STATUS_FLAG_* of the last TLS failure.
    DWORD echec_de_securite = 0;
    std::string corps; // sent by WinHttpSendRequest, which reads it later
    std::array<char, taille_du_tampon> tampon{};
};

// A new operation, and the context value to give its request handle
// (WINHTTP_OPTION_CONTEXT_VALUE) so that its notifications reach it.
struct OperationInscrite {
    std::shared_ptr<OperationWinhttp> operation;
    DWORD_PTR cle = 0;
};
[[nodiscard]] OperationInscrite inscrire_une_operation();
// For a handle that never got the context value: nothing will unregister it.
void desinscrire_l_operation(DWORD_PTR cle);

// The status callback of every session: it hands each request handle's
// notifications to its operation.
void CALLBACK rappel_winhttp(HINTERNET poignee, DWORD_PTR contexte, DWORD statut, void* information, DWORD longueur);

// When to give up waiting.
struct Echeances {
    using Horloge = std::chrono::steady_clock;
    const std::atomic<bool>* annulation = nullptr;
    std::optional<Horloge::time_point> totale;
    std::optional<Horloge::time_point> connexion; // of the current request handle
};

// Marks the operation as started: call before each asynchronous call.
void commencer(OperationWinhttp& operation);

// Waits for the asynchronous call started on `operation` to end, checking the
// annulation flag and the deadlines at least every 50 ms. Its error code (0 for
// success), or "requete annulee", "delai de connexion depasse : {detail}",
// "delai total depasse : {detail}".
[[nodiscard]] Resultat<DWORD> attendre(OperationWinhttp& operation, const Echeances& echeances);

// WinHTTP's message for `code`, with the code.
[[nodiscard]] std::string detail_winhttp(DWORD code);

} // namespace quillmoor::plateforme::systeme
