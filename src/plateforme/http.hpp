#pragma once

#include "commun/resultat.hpp"

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quillmoor::plateforme {

using Entetes = std::vector<std::pair<std::string, std::string>>;

struct ReponseHttp {
    long statut = 0;
    std::string raison; // reason phrase of the status line, possibly empty (HTTP/2)
    Entetes entetes;    // of the final response, names as received
    std::string url_finale;
};

struct RequeteHttp {
    std::string methode = "GET";
    std::string url;
    Entetes entetes;
    std::string corps;
    std::chrono::milliseconds delai_de_connexion{std::chrono::seconds(10)};
    // Whole request, connection included; zero means no limit.
    std::chrono::milliseconds delai_total{0};
    bool suivre_les_redirections = true;
    // Offers the encodings the back end reads (gzip and deflate everywhere, br
    // where the library has it) and hands the body over decoded; the headers
    // stay as received. Without it the body is the bytes on the wire, whatever
    // Content-Encoding the server labels them with.
    bool decoder = false;
    // When set, called once with the final response's status and headers as
    // soon as that head has arrived, before any of its body (an empty body
    // included); `url_finale` is not filled yet.
    std::function<void(const ReponseHttp&)> a_l_entete{};
};

// Called with each piece of the body as it arrives; return false to stop the
// transfer (the request then fails with the text "transfert interrompu").
using RecevoirUnMorceau = std::function<bool(std::string_view)>;

// Blocking HTTP client: callers run it on the blocking pool.
class ClientHttp {
public:
    ClientHttp() = default;
    ClientHttp(const ClientHttp&) = delete;
    ClientHttp& operator=(const ClientHttp&) = delete;
    virtual ~ClientHttp() = default;

    // Whether the client can make requests at all (its library set up once for
    // the process), or why not: callers tell that apart from a request that fails.
    [[nodiscard]] virtual Resultat<void> pret() { return {}; }

    // The response head once the body has been delivered whole to `recevoir`.
    // `annulation`, when given, is polled during the transfer; setting it ends
    // the request with the error "requete annulee".
    [[nodiscard]] virtual Resultat<ReponseHttp> envoyer(const RequeteHttp& requete, const RecevoirUnMorceau& recevoir,
                                                        const std::atomic<bool>* annulation = nullptr) = 0;
};

} // namespace quillmoor::plateforme
