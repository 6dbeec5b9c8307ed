/*
 * Speaks Discord's local IPC as a blocking client over a byte stream handed in by the caller.
 * saluer_discord wraps the stream in a ConnexionIpc, performs the handshake and hands the
 * connection back only if that succeeded. A command then writes one frame and loops in attendre,
 * which pulls frames through recevoir and lire until the matching answer, a failure or the
 * deadline. The methods share flux_ and rompue_: once a failure or a close has set rompue_, the
 * stream is gone and later calls return that text. No lock guards this state, so calls on one
 * connection must not overlap.
 */
#include "plateforme/protocole_discord.hpp"

#include "commun/aleatoire.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <array>
#include <optional>
#include <utility>

namespace quillmoor::plateforme {
namespace {

using Json = nlohmann::json;

// These values travel as the first u32 of a frame. attendre has no case for poignee_de_main, so
// receiving a 0 breaks the connection as an unknown code.
enum Code : std::uint32_t {
    poignee_de_main = 0,
    trame = 1,
    fermeture = 2,
    ping = 3,
    pong = 4,
};

constexpr std::string_view delai_depasse = "Discord ne repond pas (delai depasse)";
constexpr std::string_view fermee = "connexion a Discord fermee";

std::string en_texte(const PanneDuFlux& panne)
{
    switch (panne.sorte) {
    case PanneDuFlux::delai_depasse: return std::string(delai_depasse);
    case PanneDuFlux::fermee: return std::string(fermee);
    case PanneDuFlux::rompue: break;
    }
    // Reached only for `rompue`, the one kind whose `detail` is used.
    return fmt::format("connexion a Discord rompue : {}", panne.detail);
}

std::string en_texte(const Json& valeur)
{
    // The default handler throws on a string that is not valid UTF-8; `replace` writes U+FFFD in
    // its place, so odd text in an activity does not raise an exception here.
    return valeur.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// "{message} ({code})" from Discord's error objects, whatever their shape.
std::string motif(const Json& donnees)
{
    // These defaults stand when `donnees` is null, discarded by the parser or lacks the members,
    // which gives "sans message (?)".
    std::string message = "sans message";
    std::string code = "?";
    if (donnees.is_object()) {
        if (auto m = donnees.find("message"); m != donnees.end() && m->is_string()) {
            message = m->get<std::string>();
        }
        if (auto c = donnees.find("code"); c != donnees.end() && !c->is_null()) {
            // A string code is taken as it is, since dumping it would add quotes; the number 4000
            // dumps as "4000".
            code = c->is_string() ? c->get<std::string>() : en_texte(*c);
        }
    }
    return fmt::format("{} ({})", message, code);
}

Json activite_en_json(const ActiviteDiscord& a)
{
    // A field without a value is left out rather than sent as null. An `assets` with no member set
    // still yields an empty object.
    Json j = Json::object();
    if (a.details) {
        j["details"] = *a.details;
    }
    if (a.state) {
        j["state"] = *a.state;
    }
    if (a.debut) {
        j["timestamps"] = Json{{"start", *a.debut}};
    }
    if (a.assets) {
        Json images = Json::object();
        const std::pair<const char*, const std::optional<std::string>*> membres[] = {
            {"large_image", &a.assets->large_image},
            {"large_text", &a.assets->large_text},
            {"small_image", &a.assets->small_image},
            {"small_text", &a.assets->small_text},
        };
        for (const auto& [cle, valeur] : membres) {
            if (*valeur) {
                images[cle] = **valeur;
            }
        }
        j["assets"] = std::move(images);
    }
    if (!a.boutons.empty()) {
        Json boutons = Json::array();
        for (const auto& b : a.boutons) {
            boutons.push_back(Json{{"label", b.label}, {"url", b.url}});
        }
        j["buttons"] = std::move(boutons);
    }
    return j;
}

struct Trame {
    std::uint32_t code = 0;
    std::string charge;
};

class ConnexionIpc final : public ConnexionDiscord {
public:
    ConnexionIpc(std::unique_ptr<FluxDiscord> flux, std::int64_t processus, DureesDiscordIpc durees)
        : flux_(std::move(flux)), processus_(processus), durees_(durees)
    {
    }

    Resultat<void> saluer(std::string_view application)
    {
        // One deadline covers both writing the handshake and waiting for its answer.
        const auto limite = std::chrono::steady_clock::now() + durees_.reponse;
        auto envoi = envoyer(poignee_de_main, Json{{"v", 1}, {"client_id", std::string(application)}}, limite);
        if (!envoi) {
            return envoi;
        }
        auto pret = attendre(limite, [](const Json& j) {
            // A frame without "evt" gives null here, which equals neither string, so it is
            // skipped.
            const Json evenement = j.value("evt", Json());
            return evenement == "READY" || evenement == "ERROR";
        });
        if (!pret) {
            return Echec(pret.error());
        }
        if (pret->value("evt", Json()) == "ERROR") {
            return Echec(fmt::format("Discord a refuse : {}", motif(pret->value("data", Json()))));
        }
        return {};
    }

    Resultat<void> definir_l_activite(const ActiviteDiscord& activite) override
    {
        return commande(Json{{"pid", processus_}, {"activity", activite_en_json(activite)}});
    }

    // Discord clears the activity of a SET_ACTIVITY that carries none.
    Resultat<void> effacer_l_activite() override { return commande(Json{{"pid", processus_}}); }

    Resultat<void> fermer() override
    {
        if (rompue_) {
            return Echec(*rompue_);
        }
        const auto limite = std::chrono::steady_clock::now() + durees_.reponse;
        // The result is kept until the end: the stream is closed whether or not the frame left,
        // and the caller still learns of a failed send.
        auto envoi = envoyer(fermeture, Json::object(), limite);
        if (flux_) { // else a failed send already dropped it
            flux_->fermer();
            flux_.reset();
        }
        // Replaces any reason a failed send has just stored, so later calls, a second fermer
        // included, fail with the "fermee" text.
        rompue_ = std::string(fermee);
        return envoi;
    }

private:
    Resultat<void> commande(Json args)
    {
        if (rompue_) {
            return Echec(*rompue_);
        }
        const auto limite = std::chrono::steady_clock::now() + durees_.reponse;
        const std::string nonce = jeton_aleatoire(16);
        auto envoi = envoyer(trame, Json{{"cmd", "SET_ACTIVITY"}, {"args", std::move(args)}, {"nonce", nonce}}, limite);
        if (!envoi) {
            return envoi;
        }
        // An answer that came too late for an earlier command bears another nonce and is skipped.
        auto reponse = attendre(limite, [&nonce](const Json& j) {
            const auto n = j.find("nonce");
            return n != j.end() && *n == nonce;
        });
        if (!reponse) {
            return Echec(reponse.error());
        }
        // A refusal ends this command only: rompue_ stays unset and the next command can use the
        // same stream.
        if (reponse->value("evt", Json()) == "ERROR") {
            return Echec(fmt::format("Discord a refuse : {}", motif(reponse->value("data", Json()))));
        }
        return {};
    }

    // Reads frames until one that `attendue` accepts, answering pings on the way.
    template <class Predicat> Resultat<Json> attendre(InstantDiscord limite, Predicat attendue)
    {
        // `continue` inside the switch resumes this loop. The deadline stays the one the caller
        // fixed, so pings and unrelated frames do not extend the wait.
        for (;;) {
            auto lue = recevoir(limite);
            if (!lue) {
                return Echec(lue.error());
            }
            switch (lue->code) {
            case ping: {
                auto p = envoyer_brut(pong, lue->charge, limite);
                if (!p) {
                    return Echec(p.error());
                }
                continue;
            }
            case pong: continue;
            case fermeture: {
                // With exceptions turned off, a bad payload parses to a discarded value, for which
                // motif gives its default text.
                const Json donnees = Json::parse(lue->charge, nullptr, false);
                return Echec(rompre(fmt::format("Discord a ferme la connexion : {}", motif(donnees))));
            }
            case trame: {
                Json j = Json::parse(lue->charge, nullptr, false);
                // The predicates and the callers use `value` and `find` on the result, and `value`
                // throws on anything but an object.
                if (j.is_discarded() || !j.is_object()) {
                    return Echec(rompre("trame Discord illisible : JSON invalide"));
                }
                if (attendue(j)) {
                    return j;
                }
                continue;
            }
            default: return Echec(rompre(fmt::format("trame Discord illisible : code {} inconnu", lue->code)));
            }
        }
    }

    Resultat<Trame> recevoir(InstantDiscord limite)
    {
        // Must come before any read: flux_ is null once rompue_ is set, and lire dereferences it
        // without a check.
        if (rompue_) {
            return Echec(*rompue_);
        }
        // Between frames only: a peer that keeps talking about other things must not hold the caller either.
        if (std::chrono::steady_clock::now() >= limite) {
            return Echec(std::string(delai_depasse));
        }
        std::array<char, 8> entete{};
        // One flag serves both reads below. It is true once the header is in, so a time-out before
        // the first payload byte still counts as inside the frame.
        bool entame = false;
        if (auto r = lire(entete, limite, entame); !r) {
            return Echec(r.error());
        }
        const auto u32 = [&](std::size_t i) {
            std::uint32_t v = 0;
            for (std::size_t k = 0; k < 4; ++k) {
                // Goes through unsigned char because a negative char would spread its sign over
                // the upper bits. The bytes 2C 01 00 00 give 44 + 1 * 256 = 300.
                v |= static_cast<std::uint32_t>(static_cast<unsigned char>(entete[i + k])) << (8U * k);
            }
            return v;
        };
        Trame t{.code = u32(0), .charge = {}};
        const std::uint32_t longueur = u32(4);
        // Checked before the resize, so a bogus length cannot cause a huge allocation. A length of
        // exactly 65536 is accepted.
        if (longueur > plus_grande_trame_discord) {
            return Echec(rompre(fmt::format("trame Discord trop grande : {} octets", longueur)));
        }
        t.charge.resize(longueur);
        if (auto r = lire(t.charge, limite, entame); !r) {
            return Echec(r.error());
        }
        return t;
    }

    // Fills `destination`; `entame` tells whether any byte of the frame was consumed.
    // A time-out before the frame's first byte leaves the stream in step, any later one does not.
    Resultat<void> lire(std::span<char> destination, InstantDiscord limite, bool& entame)
    {
        std::size_t lus = 0;
        // An empty payload skips the loop and succeeds. Otherwise the loop advances because
        // FluxDiscord promises at least one byte per successful read.
        while (lus < destination.size()) {
            auto r = flux_->lire(destination.subspan(lus), limite);
            if (!r) {
                const std::string raison = en_texte(r.error());
                // If 3 of the 8 header bytes came before the time-out, the next read would start
                // in mid-header, so the connection is given up. With none consumed, the caller
                // just gets the time-out and can send another command.
                return Echec(r.error().sorte == PanneDuFlux::delai_depasse && !entame ? raison : rompre(raison));
            }
            lus += *r;
            entame = true;
        }
        return {};
    }

    Resultat<void> envoyer(std::uint32_t code, const Json& donnees, InstantDiscord limite)
    {
        return envoyer_brut(code, en_texte(donnees), limite);
    }

    Resultat<void> envoyer_brut(std::uint32_t code, std::string_view charge, InstantDiscord limite)
    {
        if (rompue_) {
            return Echec(*rompue_);
        }
        // Code, length and payload go into one buffer, so a single count tracks partial writes. A
        // `trame` of 300 bytes starts with 01 00 00 00 2C 01 00 00.
        std::string octets(8, '\0');
        const auto longueur = static_cast<std::uint32_t>(charge.size());
        for (std::size_t i = 0; i < 4; ++i) {
            octets[i] = static_cast<char>((code >> (8U * i)) & 0xFFU);
            octets[4 + i] = static_cast<char>((longueur >> (8U * i)) & 0xFFU);
        }
        octets.append(charge);
        std::size_t ecrits = 0;
        while (ecrits < octets.size()) {
            auto r = flux_->ecrire(std::span<const char>(octets).subspan(ecrits), limite);
            if (!r) {
                // Half a frame written: what follows could not be read in step.
                const std::string raison = en_texte(r.error());
                // A time-out before the first byte left nothing on the wire, so the connection
                // stays usable; other failures end it.
                return Echec(r.error().sorte == PanneDuFlux::delai_depasse && ecrits == 0 ? raison : rompre(raison));
            }
            ecrits += *r;
        }
        return {};
    }

    // The stream can no longer be read in step: keep the reason, drop the stream.
    std::string rompre(std::string raison)
    {
        // The first reason is the one kept. The text is returned as well so that a caller can wrap
        // it in Echec in the same expression.
        if (!rompue_) {
            rompue_ = raison;
            flux_.reset();
        }
        return raison;
    }

    // Owned here, and released by rompre or fermer; null from then on.
    std::unique_ptr<FluxDiscord> flux_;
    std::int64_t processus_;
    DureesDiscordIpc durees_;
    // Empty while the connection works, then the text that later calls fail with.
    std::optional<std::string> rompue_;
};

} // namespace

Resultat<std::unique_ptr<ConnexionDiscord>> saluer_discord(std::unique_ptr<FluxDiscord> flux,
                                                           std::string_view application, std::int64_t processus,
                                                           DureesDiscordIpc durees)
{
    auto connexion = std::make_unique<ConnexionIpc>(std::move(flux), processus, durees);
    // On failure the connection is destroyed on return and the stream with it, so another attempt
    // needs a freshly opened one.
    if (auto salut = connexion->saluer(application); !salut) {
        return Echec(salut.error());
    }
    return std::unique_ptr<ConnexionDiscord>(std::move(connexion));
}

std::string discord_introuvable(std::string_view sorte)
{
    // The range 0 to 9 is fixed text, not counted here: it has to match the names the caller
    // tried.
    return fmt::format("Discord introuvable : aucun {} discord-ipc-0 a 9 ne repond", sorte);
}

} // namespace quillmoor::plateforme
