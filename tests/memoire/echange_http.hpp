/*
 * Sends a request through any HTTP client and keeps both the final response and the body chunks as
 * they arrived, so tests can check streaming as well as content. Other helpers look up header
 * values and build a binary body.
 */
#pragma once

// What the tests of every HTTP back end send and read, whatever the server.

#include "plateforme/http.hpp"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace quillmoor::memoire {

using plateforme::ClientHttp;
using plateforme::Entetes;
using plateforme::ReponseHttp;
using plateforme::RequeteHttp;

struct Echange {
    Resultat<ReponseHttp> reponse;
    std::vector<std::string> morceaux;

    std::string corps() const
    {
        std::string tout;
        for (const auto& morceau : morceaux) {
            tout += morceau;
        }
        return tout;
    }
};

inline Echange envoyer(ClientHttp& client, const RequeteHttp& requete, const std::atomic<bool>* annulation = nullptr,
                       const std::function<void()>& au_premier_morceau = {})
{
    // A placeholder failure, since the result needs a value before the client's answer replaces
    // it.
    Echange echange{Echec{std::string("pas envoyee")}, {}};
    echange.reponse = client.envoyer(
        requete,
        [&](std::string_view morceau) {
            echange.morceaux.emplace_back(morceau);
            // Fires once, after the first chunk is stored, so a test can act mid-transfer, for
            // instance by raising the cancellation flag.
            if (echange.morceaux.size() == 1 && au_premier_morceau) {
                au_premier_morceau();
            }
            return true;
        },
        annulation);
    return echange;
}

inline std::vector<std::string> valeurs(const Entetes& entetes, std::string_view nom)
{
    std::vector<std::string> trouvees;
    for (const auto& [cle, valeur] : entetes) {
        // Header names match whatever their case. The unsigned char parameters matter: tolower is
        // undefined for negative values.
        if (std::ranges::equal(cle, nom,
                               [](unsigned char a, unsigned char b) { return std::tolower(a) == std::tolower(b); })) {
            // Repeated headers are all kept, in order.
            trouvees.push_back(valeur);
        }
    }
    return trouvees;
}

// Every byte value, line breaks and NULs included, several times over.
inline std::string octets_de_toutes_sortes()
{
    // Four rounds of 256 values give 1024 bytes.
    std::string octets;
    for (int tour = 0; tour < 4; ++tour) {
        for (int octet = 0; octet < 256; ++octet) {
            octets.push_back(static_cast<char>(octet));
        }
    }
    return octets;
}

} // namespace quillmoor::memoire
