// The HTTP contract against the in-memory network, whose addresses serve what
// the real back ends' local services do.
#include "contrats/http.hpp"
#include "memoire/echange_http.hpp"
#include "memoire/reseau_memoire.hpp"

#include <fmt/format.h>

#include <cstdint>
#include <string>
#include <vector>

namespace quillmoor::contrats {
namespace {

using memoire::ReponseJouee;
using plateforme::RequeteHttp;

// Gives the first value of the named header, or `sinon` when there is none. A header that is
// present but empty gives an empty string, not `sinon`.
std::string entete(const RequeteHttp& requete, std::string_view nom, std::string_view sinon = "")
{
    const auto trouvees = memoire::valeurs(requete.entetes, nom);
    return trouvees.empty() ? std::string(sinon) : trouvees.front();
}

// Bytes of every value, in an order that is no pattern.
const std::string& gros()
{
    // Built once on first use and shared by the benches, since a new bench is made for each case;
    // the reference handed out stays valid between them.
    static const std::string corps = [] {
        // That is 4,194,321 bytes: the extra 17 keep the size from being a multiple of the piece
        // sizes used below, so a lost tail would show.
        std::string octets(4 * 1024 * 1024 + 17, '\0');
        for (std::uint64_t i = 0; i < octets.size(); ++i) {
            // Keeps bits 24 to 31 of the product, computed in 64 bits so it does not overflow: i =
            // 1 gives 0x9E, and i = 2 gives 0x13C, cut to 0x3C.
            octets[i] = static_cast<char>((i * 2654435761ULL >> 24U) & 0xFFU);
        }
        return octets;
    }();
    return corps;
}

class BancMemoire final : public BancHttp {
public:
    BancMemoire()
    {
        // Must agree with systeme() below, from which the contract builds the agent it expects.
        reseau_.nommer_le_client("Quillmoor/9.8.7-essai (Memoire)");
        // Answers the addresses given no reply of their own; the contract's "/inconnu" row relies
        // on it.
        reseau_.repondre_a_tout({.statut = 404, .raison = "Not Found"});
        reseau_.servir(url("/bonjour"), [](const RequeteHttp& requete) {
            return ReponseJouee{.entetes = {{"Content-Type", "text/plain"},
                                            {"X-Essai", "valeur"},
                                            {"X-Autorisation-Recue", entete(requete, "Authorization")}},
                                .morceaux = {"bonjour le monde"}};
        });
        reseau_.servir(url("/echo"), [](const RequeteHttp& requete) {
            // The method is echoed as it reached this handler, so a "post" must already be in
            // upper case by then.
            ReponseJouee r{.entetes = {{"Content-Type", "application/octet-stream"},
                                       {"X-Methode", requete.methode},
                                       {"X-Agent-Recu", entete(requete, "User-Agent")},
                                       {"X-Type-Recu", entete(requete, "Content-Type", "(aucun)")}}};
            if (requete.methode != "HEAD" && !requete.corps.empty()) {
                // Cut in two so that the receiver has to join pieces: the 7 bytes of {"a":1} go
                // out as 3 and 4.
                const std::string_view corps = requete.corps;
                r.morceaux = {std::string(corps.substr(0, corps.size() / 2)),
                              std::string(corps.substr(corps.size() / 2))};
            }
            return r;
        });
        reseau_.repondre(url("/statut/204"), {.statut = 204, .raison = "No Content"});
        reseau_.repondre(url("/statut/404"), {.statut = 404, .raison = "Not Found", .morceaux = {"corps du 404"}});
        reseau_.repondre(url("/statut/503"),
                         {.statut = 503, .raison = "Service Unavailable", .morceaux = {"corps du 503"}});
        reseau_.repondre(url("/gros"), ReponseJouee::fichier(gros(), {1024 * 1024, 1024 * 1024}));
        // Parentheses matter: this is 64 entries of 65,536, where braces would make a list of two.
        // They cover all but the last 17 bytes.
        std::vector<std::size_t> morceaux(gros().size() / (64 * 1024), 64 * 1024);
        reseau_.repondre(url("/gros-par-morceaux"), ReponseJouee::fichier(gros(), morceaux, false));
    }
    std::string panne() const override { return ""; }
    // The network is itself the client, so the cases meet the replies set in the constructor.
    plateforme::ClientHttp& client() override { return reseau_; }
    // Serves both to register the replies and to address the requests, so the two match. The
    // constructor can call it, as it uses no member.
    std::string url(std::string_view chemin) const override { return fmt::format("https://reseau.memoire{}", chemin); }
    const std::string& gros_corps() const override { return gros(); }
    std::string systeme() const override { return "Memoire"; }

private:
    memoire::ReseauMemoire reseau_;
};

INSTANTIATE_TEST_SUITE_P(Memoire, ContratHttp,
                         ::testing::Values(DosHttp{"memoire", [] { return std::make_unique<BancMemoire>(); }}),
                         nom_du_dos_http);

} // namespace
} // namespace quillmoor::contrats
