#include "interface/recherche.hpp"

#include "commun/diagnostic.hpp"
#include "commun/rythme.hpp"
#include "commun/texte.hpp"
#include "interface/dossier_de_l_interface.hpp"
#include "interface/etat.hpp"
#include "interface/manifeste.hpp"
#include "interface/paquet.hpp"
#include "interface/signature.hpp"
#include "interface/veille.hpp"
#include "plateforme/requete_http.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <exception>
#include <filesystem>
#include <system_error>

namespace quillmoor::interface {
namespace {

namespace fs = std::filesystem;
using Issue = Resultat<std::optional<std::string>>;

bool reussie(long statut)
{
    return statut >= 200 && statut <= 299;
}

// "500 Internal Server Error"; the HTTP client gives the standard phrase when the
// server sent none (HTTP/2), so the code stands alone only for a code without one.
std::string texte_du_statut(long statut, std::string_view raison)
{
    return raison.empty() ? fmt::format("{}", statut) : fmt::format("{} {}", statut, raison);
}

// Whether the address names its scheme ("https://…"). The HTTP client would
// take one that does not for https, a guess: the manifest address is used as set.
bool a_un_protocole(std::string_view adresse)
{
    const auto fin = adresse.find("://");
    if (fin == std::string_view::npos || fin == 0) {
        return false;
    }
    const auto lettre = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    const auto chiffre = [](char c) { return c >= '0' && c <= '9'; };
    return lettre(adresse[0]) && std::ranges::all_of(adresse.substr(1, fin - 1), [&](char c) {
               return lettre(c) || chiffre(c) || c == '+' || c == '-' || c == '.';
           });
}

// A GET whose body is kept only when the status is a success, up to `plafond` bytes.
struct Reception {
    // The status once a response arrived; none when nothing came back.
    std::optional<long> statut;
    std::string raison;
    std::string corps;
    // The Content-Encoding the server labelled the body with, if any.
    bool encodee = false;
    bool trop_long = false;
    bool trop_lent = false;
    // The error that ended the request, if any.
    std::optional<std::string> erreur;
};

// `decoder`: the body as the server meant it, for documents; without it, the
// bytes as sent, for signed files. `plafond` bounds the decoded size.
asio::awaitable<Reception> recevoir(VeilleDeLInterface& c, const std::string& url, std::chrono::milliseconds delai,
                                    std::uint64_t plafond, bool decoder)
{
    Reception r;
    const plateforme::RequeteHttp requete{
        .url = url,
        .delai_de_connexion = c.durees.connexion,
        .delai_total = delai,
        .decoder = decoder,
        .a_l_entete =
            [&r](const plateforme::ReponseHttp& tete) {
                r.statut = tete.statut;
                r.raison = tete.raison;
                r.encodee = plateforme::http::corps_encode(tete);
            },
    };
    SurveillanceDuRythme rythme(c.durees.rythme, c.runtime.temps());
    const plateforme::RecevoirUnMorceau morceau = [&r, &rythme, plafond](std::string_view octets) {
        if (r.statut && !reussie(*r.statut)) {
            return false; // an error page: only its status matters
        }
        if (r.corps.size() + octets.size() > plafond) {
            r.trop_long = true;
            return false;
        }
        if (!rythme.recevoir(octets.size())) {
            r.trop_lent = true;
            return false;
        }
        r.corps.append(octets);
        return true;
    };
    auto reponse = co_await c.runtime.sur_le_pool([&] { return c.http.envoyer(requete, morceau); });
    if (r.trop_lent) {
        r.erreur = rythme.raison();
    } else if (reponse) {
        r.statut = reponse->statut;
        r.raison = reponse->raison;
    } else {
        r.erreur = std::move(reponse.error());
    }
    co_return r;
}

// Whether the archive came back whole, or the message that says why not.
Resultat<void> archive_recue(const Reception& paquet, const std::string& v)
{
    if (!paquet.statut) {
        return Echec(fmt::format("{} : {}", v, paquet.erreur.value_or("")));
    }
    if (!reussie(*paquet.statut)) {
        return Echec(fmt::format("{} : {}", v, texte_du_statut(*paquet.statut, paquet.raison)));
    }
    if (paquet.trop_long) {
        return Echec(fmt::format("{} : plus de {} Mo", v, archive_maximale / 1'048'576));
    }
    if (paquet.erreur) {
        return Echec(fmt::format("{} : {}", v, *paquet.erreur));
    }
    return {};
}

// Steps after the download: unpacked where blocking is allowed, only to be checked.
asio::awaitable<Resultat<PaquetDeplie>> deplier_a_part(VeilleDeLInterface& c, const std::string& archive)
{
    co_return co_await c.runtime.sur_le_pool([&archive]() -> Resultat<PaquetDeplie> {
        // An exception while unpacking, such as a failed allocation, becomes an ordinary error
        // about this bundle instead of leaving the search.
        try {
            return deplier_le_paquet(std::string_view(archive));
        } catch (const std::exception& e) {
            return Echec(e.what());
        }
    });
}

Resultat<void> ranger(const fs::path& dossier, const Version& version, std::string_view signature,
                      const std::string& archive)
{
    const std::string v = version.texte();
    std::error_code erreur;
    fs::create_directories(dossier, erreur);
    if (erreur) {
        return Echec(fmt::format("{}: {}", dossier.string(), erreur.message()));
    }
    // The signature first: an archive under its final name always has one beside it.
    // Each goes through a partial file, so that a write cut short (a full disk)
    // leaves neither half of a file nor a signature without its archive.
    const fs::path chemin_de_la_sig = chemin_de_la_signature(dossier, version);
    if (auto ecrite = remplacer_atomiquement(chemin_de_la_sig, signature); !ecrite) {
        return Echec(fmt::format("{} : {}", v, ecrite.error()));
    }
    if (auto ecrite = remplacer_atomiquement(chemin_de_l_archive(dossier, version), archive); !ecrite) {
        fs::remove(chemin_de_la_sig, erreur); // best effort: the write's failure is the one told
        return Echec(fmt::format("{} : {}", v, ecrite.error()));
    }
    return {};
}

} // namespace

// The higher of the shell's version and the served bundle's. A shell at 1.2.0 serving 1.3.0 gives
// 1.3.0; with the embedded pages it gives 1.2.0. An unreadable shell version counts as the default
// one, an unreadable bundle version is ignored.
Version version_de_reference(const InterfaceDuLancement& interface)
{
    Version reference = lire_la_version(interface.coquille).value_or(Version{});
    if (interface.version) {
        if (auto servie = lire_la_version(*interface.version); servie && *servie > reference) {
            reference = std::move(*servie);
        }
    }
    return reference;
}

asio::awaitable<Issue> chercher_une_interface(VeilleDeLInterface& c, Version reference)
{
    const InterfaceDuLancement& interface = c.interface;
    if (!interface.dossier || !interface.cle) {
        co_return std::nullopt;
    }
    const fs::path& dossier = *interface.dossier;

    if (auto pret = co_await c.runtime.sur_le_pool([&c] { return c.http.pret(); }); !pret) {
        co_return Echec(fmt::format("client : {}", pret.error()));
    }
    if (!a_un_protocole(c.adresse_du_manifeste)) {
        co_return Echec(fmt::format("manifeste sans reponse : adresse sans protocole : {}", c.adresse_du_manifeste));
    }
    const Reception lu = co_await recevoir(c, c.adresse_du_manifeste, c.durees.manifeste, manifeste_maximal, true);
    if (!lu.statut) {
        co_return Echec(fmt::format("manifeste sans reponse : {}", lu.erreur.value_or("")));
    }
    if (*lu.statut == 204 || *lu.statut == 404) {
        co_return std::nullopt; // the service publishes no interface
    }
    if (!reussie(*lu.statut)) {
        co_return Echec(fmt::format("manifeste : {}", texte_du_statut(*lu.statut, lu.raison)));
    }
    if (lu.trop_long) {
        co_return Echec(fmt::format("manifeste : plus de {} Mo", manifeste_maximal / 1'048'576));
    }
    if (lu.erreur) {
        co_return Echec(fmt::format("manifeste : {}", *lu.erreur));
    }
    const auto manifeste = lire_le_manifeste(lu.corps);
    if (!manifeste) {
        co_return Echec(fmt::format("manifeste illisible : {}", manifeste.error()));
    }
    const auto version = lire_la_version(manifeste->version);
    if (!version) {
        co_return Echec(fmt::format("version illisible : {}", version.error()));
    }
    const std::string v = version->texte();
    if (*version <= reference) {
        co_return std::nullopt;
    }
    const Etat etat = lire_l_etat(dossier);
    if (std::ranges::find(etat.refusees, v) != etat.refusees.end()) {
        co_return std::nullopt;
    }
    // Never back below pages already confirmed here, even once their files are gone.
    if (const auto plancher = plancher_des_paquets(etat); plancher && *version < *plancher) {
        co_return std::nullopt;
    }
    std::error_code ignoree;
    if (fs::exists(chemin_de_l_archive(dossier, *version), ignoree)) {
        co_return std::nullopt; // already waiting for the next launch
    }
    if (interface.deja_traitee() == v) {
        co_return std::nullopt;
    }
    // Checked before any request: the archive never travels in the clear.
    if (manifeste->url.size() < 8 || !manifeste->url.starts_with("https://")) {
        co_return Echec(fmt::format("{} : adresse refusee, {}", v, manifeste->url));
    }

    Reception paquet = co_await recevoir(c, manifeste->url, c.durees.paquet, archive_maximale, false);
    if (auto recu = archive_recue(paquet, v); !recu) {
        co_return Echec(std::move(recu.error()));
    }
    auto signee = verifier_la_signature(paquet.corps, manifeste->signature, *interface.cle);
    // The bytes as sent are what the publisher signed when a store labels the
    // archive itself "gzip"; a server that compresses it once more sends the
    // signed bytes encoded, and only the decoded body verifies.
    if (!signee && paquet.encodee) {
        Reception decode = co_await recevoir(c, manifeste->url, c.durees.paquet, archive_maximale, true);
        if (auto recu = archive_recue(decode, v); !recu) {
            co_return Echec(std::move(recu.error()));
        }
        if (auto verifiee = verifier_la_signature(decode.corps, manifeste->signature, *interface.cle)) {
            paquet = std::move(decode);
            signee = std::move(verifiee);
        }
    }
    if (!signee) {
        co_return Echec(fmt::format("{} : {}", v, signee.error()));
    }
    if (auto prevue = accepter_le_commentaire_d_interface(*signee, v); !prevue) {
        co_return Echec(fmt::format("{} : {}", v, prevue.error()));
    }
    // The unpacked copy only shows that the bundle can be served; it goes at once.
    std::string fiche_version;
    Version minimum;
    {
        auto deplie = co_await deplier_a_part(c, paquet.corps);
        if (!deplie) {
            co_return Echec(fmt::format("{} : {}", v, deplie.error()));
        }
        fiche_version = std::move(deplie->fiche_version);
        minimum = std::move(deplie->fiche_minimum);
    }
    if (fiche_version != v) {
        co_return Echec(fmt::format("le manifeste annonce {}, le paquet dit {}", v, fiche_version));
    }
    if (const auto coquille = lire_la_version(interface.coquille); coquille && minimum > *coquille) {
        diagnostic("interface", fmt::format("{} demande la coquille {} : elle viendra avec la version complete", v,
                                            minimum.texte()));
        c.interface.fixer_deja_traitee(v);
        co_return std::nullopt;
    }
    const std::string_view signature = sans_blancs(manifeste->signature);
    auto range = co_await c.runtime.sur_le_pool(
        [&dossier, &version, signature, &paquet] { return ranger(dossier, *version, signature, paquet.corps); });
    if (!range) {
        co_return Echec(std::move(range.error()));
    }
    co_return v;
}

} // namespace quillmoor::interface
