#include "plateforme/linux/discord_ipc.hpp"

#include "commun/aleatoire.hpp"
#include "commun/diagnostic.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <system_error>
#include <utility>

namespace quillmoor::plateforme {
namespace {

using Json = nlohmann::json;
using Instant = std::chrono::steady_clock::time_point;

enum Code : std::uint32_t {
    poignee_de_main = 0,
    trame = 1,
    fermeture = 2,
    ping = 3,
    pong = 4,
};

constexpr std::string_view introuvable = "Discord introuvable : aucun socket discord-ipc-0 a 9 ne repond";
constexpr std::string_view delai_depasse = "Discord ne repond pas (delai depasse)";
constexpr std::string_view fermee = "connexion a Discord fermee";

class Descripteur {
public:
    explicit Descripteur(int fd = -1) : fd_(fd) {}
    Descripteur(Descripteur&& autre) noexcept : fd_(std::exchange(autre.fd_, -1)) {}
    Descripteur& operator=(Descripteur&& autre) noexcept
    {
        if (this != &autre) {
            liberer();
            fd_ = std::exchange(autre.fd_, -1);
        }
        return *this;
    }
    Descripteur(const Descripteur&) = delete;
    Descripteur& operator=(const Descripteur&) = delete;
    ~Descripteur() { liberer(); }

    [[nodiscard]] int get() const { return fd_; }
    void liberer()
    {
        if (fd_ >= 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }

private:
    int fd_;
};

std::string texte_d_errno(int numero)
{
    return std::system_category().message(numero);
}

std::string en_texte(const Json& valeur)
{
    return valeur.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// "{message} ({code})" from Discord's error objects, whatever their shape.
std::string motif(const Json& donnees)
{
    std::string message = "sans message";
    std::string code = "?";
    if (donnees.is_object()) {
        if (auto m = donnees.find("message"); m != donnees.end() && m->is_string()) {
            message = m->get<std::string>();
        }
        if (auto c = donnees.find("code"); c != donnees.end() && !c->is_null()) {
            code = c->is_string() ? c->get<std::string>() : en_texte(*c);
        }
    }
    return fmt::format("{} ({})", message, code);
}

int millisecondes_avant(Instant limite)
{
    const auto reste = std::chrono::ceil<std::chrono::milliseconds>(limite - std::chrono::steady_clock::now());
    return static_cast<int>(std::clamp<std::chrono::milliseconds::rep>(reste.count(), 0, 1'000'000));
}

Json activite_en_json(const ActiviteDiscord& a)
{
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
    ConnexionIpc(Descripteur fd, DureesDiscordIpc durees) : fd_(std::move(fd)), durees_(durees) {}

    Resultat<void> saluer(std::string_view application)
    {
        const auto limite = std::chrono::steady_clock::now() + durees_.reponse;
        auto envoi = envoyer(poignee_de_main, Json{{"v", 1}, {"client_id", std::string(application)}}, limite);
        if (!envoi) {
            return envoi;
        }
        auto pret = attendre(limite, [](const Json& j) {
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
        return commande(Json{{"pid", ::getpid()}, {"activity", activite_en_json(activite)}});
    }

    // Discord clears the activity of a SET_ACTIVITY that carries none.
    Resultat<void> effacer_l_activite() override { return commande(Json{{"pid", ::getpid()}}); }

    Resultat<void> fermer() override
    {
        if (rompue_) {
            return Echec(*rompue_);
        }
        const auto limite = std::chrono::steady_clock::now() + durees_.reponse;
        auto envoi = envoyer(fermeture, Json::object(), limite);
        ::shutdown(fd_.get(), SHUT_RDWR);
        fd_.liberer();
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
        if (reponse->value("evt", Json()) == "ERROR") {
            return Echec(fmt::format("Discord a refuse : {}", motif(reponse->value("data", Json()))));
        }
        return {};
    }

    // Reads frames until one that `attendue` accepts, answering pings on the way.
    template <class Predicat> Resultat<Json> attendre(Instant limite, Predicat attendue)
    {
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
                const Json donnees = Json::parse(lue->charge, nullptr, false);
                return Echec(rompre(fmt::format("Discord a ferme la connexion : {}", motif(donnees))));
            }
            case trame: {
                Json j = Json::parse(lue->charge, nullptr, false);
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

    Resultat<Trame> recevoir(Instant limite)
    {
        if (rompue_) {
            return Echec(*rompue_);
        }
        // Between frames only: a peer that keeps talking about other things must not hold the caller either.
        if (std::chrono::steady_clock::now() >= limite) {
            return Echec(std::string(delai_depasse));
        }
        std::array<unsigned char, 8> entete{};
        bool entame = false;
        if (auto r = lire(entete.data(), entete.size(), limite, entame); !r) {
            return Echec(entame ? rompre(r.error()) : r.error());
        }
        const auto u32 = [&](std::size_t i) {
            return static_cast<std::uint32_t>(entete[i]) | (static_cast<std::uint32_t>(entete[i + 1]) << 8U) |
                   (static_cast<std::uint32_t>(entete[i + 2]) << 16U) |
                   (static_cast<std::uint32_t>(entete[i + 3]) << 24U);
        };
        Trame t{.code = u32(0), .charge = {}};
        const std::uint32_t longueur = u32(4);
        if (longueur > plus_grande_trame_discord) {
            return Echec(rompre(fmt::format("trame Discord trop grande : {} octets", longueur)));
        }
        t.charge.resize(longueur);
        if (auto r = lire(t.charge.data(), longueur, limite, entame); !r) {
            return Echec(rompre(r.error()));
        }
        return t;
    }

    // Reads exactly `n` bytes; `entame` tells whether any was consumed.
    Resultat<void> lire(void* destination, std::size_t n, Instant limite, bool& entame)
    {
        auto* p = static_cast<char*>(destination);
        std::size_t lus = 0;
        while (lus < n) {
            const ssize_t r = ::recv(fd_.get(), p + lus, n - lus, 0);
            if (r > 0) {
                lus += static_cast<std::size_t>(r);
                entame = true;
                continue;
            }
            if (r == 0) {
                return Echec(rompre(std::string(fermee)));
            }
            if (errno == EINTR) {
                continue;
            }
            if (errno != EAGAIN && errno != EWOULDBLOCK) {
                return Echec(rompre(fmt::format("connexion a Discord rompue : {}", texte_d_errno(errno))));
            }
            if (auto pret = attendre_le_socket(POLLIN, limite); !pret) {
                return pret;
            }
        }
        return {};
    }

    Resultat<void> envoyer(std::uint32_t code, const Json& donnees, Instant limite)
    {
        return envoyer_brut(code, en_texte(donnees), limite);
    }

    Resultat<void> envoyer_brut(std::uint32_t code, std::string_view charge, Instant limite)
    {
        if (rompue_) {
            return Echec(*rompue_);
        }
        std::string octets(8, '\0');
        const auto longueur = static_cast<std::uint32_t>(charge.size());
        for (std::size_t i = 0; i < 4; ++i) {
            octets[i] = static_cast<char>((code >> (8U * i)) & 0xFFU);
            octets[4 + i] = static_cast<char>((longueur >> (8U * i)) & 0xFFU);
        }
        octets.append(charge);
        std::size_t ecrits = 0;
        while (ecrits < octets.size()) {
            // MSG_NOSIGNAL: a peer that went away must give an error, not SIGPIPE.
            const ssize_t r = ::send(fd_.get(), octets.data() + ecrits, octets.size() - ecrits, MSG_NOSIGNAL);
            if (r >= 0) {
                ecrits += static_cast<std::size_t>(r);
                continue;
            }
            if (errno == EINTR) {
                continue;
            }
            if (errno != EAGAIN && errno != EWOULDBLOCK) {
                return Echec(rompre(fmt::format("connexion a Discord rompue : {}", texte_d_errno(errno))));
            }
            if (auto pret = attendre_le_socket(POLLOUT, limite); !pret) {
                // Half a frame written: what follows could not be read in step.
                return Echec(ecrits > 0 ? rompre(pret.error()) : pret.error());
            }
        }
        return {};
    }

    Resultat<void> attendre_le_socket(short evenement, Instant limite)
    {
        for (;;) {
            pollfd p{.fd = fd_.get(), .events = evenement, .revents = 0};
            const int r = ::poll(&p, 1, millisecondes_avant(limite));
            if (r > 0) {
                return {}; // readable, writable, or an error that the next call reports
            }
            if (r == 0) {
                return Echec(std::string(delai_depasse));
            }
            if (errno != EINTR) {
                return Echec(rompre(fmt::format("connexion a Discord rompue : {}", texte_d_errno(errno))));
            }
        }
    }

    // The stream can no longer be read in step: keep the reason, drop the socket.
    std::string rompre(std::string raison)
    {
        if (!rompue_) {
            rompue_ = raison;
            fd_.liberer();
        }
        return raison;
    }

    Descripteur fd_;
    DureesDiscordIpc durees_;
    std::optional<std::string> rompue_;
};

class ClientIpc final : public ClientDiscord {
public:
    ClientIpc(std::vector<std::filesystem::path> dossiers, DureesDiscordIpc durees)
        : dossiers_(std::move(dossiers)), durees_(durees)
    {
    }

    Resultat<std::unique_ptr<ConnexionDiscord>> connecter(std::string_view application) override
    {
        for (const auto& dossier : dossiers_) {
            for (int i = 0; i < 10; ++i) {
                const std::string chemin = (dossier / fmt::format("discord-ipc-{}", i)).string();
                auto fd = ouvrir(chemin);
                if (!fd) {
                    continue;
                }
                // Any local user can create a socket of that name under /tmp: the
                // presence and the application ID go only to a process of our own user.
                const auto utilisateur = utilisateur_du_pair(fd->get());
                if (!utilisateur) {
                    diagnostic("presence",
                               fmt::format("{} ignore : utilisateur inconnu ({})", chemin, utilisateur.error()));
                    continue;
                }
                if (*utilisateur != ::geteuid()) {
                    diagnostic("presence",
                               fmt::format("{} ignore : il appartient a l'utilisateur {}", chemin, *utilisateur));
                    continue;
                }
                auto connexion = std::make_unique<ConnexionIpc>(std::move(*fd), durees_);
                if (auto salut = connexion->saluer(application); !salut) {
                    return Echec(salut.error());
                }
                return std::unique_ptr<ConnexionDiscord>(std::move(connexion));
            }
        }
        return Echec(std::string(introuvable));
    }

private:
    // A socket that accepts the connection; none for a missing, stale or full one.
    static std::optional<Descripteur> ouvrir(const std::string& chemin)
    {
        sockaddr_un adresse{};
        adresse.sun_family = AF_UNIX;
        if (chemin.size() >= sizeof(adresse.sun_path)) {
            return std::nullopt;
        }
        std::memcpy(adresse.sun_path, chemin.c_str(), chemin.size() + 1);
        Descripteur fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
        if (fd.get() < 0) {
            return std::nullopt;
        }
        if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&adresse), sizeof(adresse)) != 0) {
            return std::nullopt;
        }
        return fd;
    }

    // The user the listening process ran as when it called listen(), as the kernel recorded it.
    static Resultat<uid_t> utilisateur_du_pair(int fd)
    {
        ucred pair{};
        socklen_t taille = sizeof(pair);
        if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &pair, &taille) != 0) {
            return Echec(texte_d_errno(errno));
        }
        return pair.uid;
    }

    std::vector<std::filesystem::path> dossiers_;
    DureesDiscordIpc durees_;
};

} // namespace

std::vector<std::filesystem::path>
dossiers_des_sockets_discord(const std::function<const char*(const char*)>& environnement)
{
    std::vector<std::string> bases;
    for (const char* variable : {"XDG_RUNTIME_DIR", "TMPDIR", "TMP", "TEMP"}) {
        const char* valeur = environnement(variable);
        if (valeur != nullptr && *valeur != '\0') {
            bases.emplace_back(valeur);
        }
    }
    bases.emplace_back("/tmp");
    std::vector<std::filesystem::path> dossiers;
    for (auto base : bases) {
        while (base.size() > 1 && base.back() == '/') {
            base.pop_back();
        }
        for (const char* sous_dossier : {"", "app/com.discordapp.Discord", "snap.discord"}) {
            std::filesystem::path d =
                *sous_dossier == '\0' ? std::filesystem::path(base) : std::filesystem::path(base) / sous_dossier;
            if (std::find(dossiers.begin(), dossiers.end(), d) == dossiers.end()) {
                dossiers.push_back(std::move(d));
            }
        }
    }
    return dossiers;
}

std::unique_ptr<ClientDiscord> creer_client_discord(std::vector<std::filesystem::path> dossiers,
                                                    DureesDiscordIpc durees)
{
    return std::make_unique<ClientIpc>(std::move(dossiers), durees);
}

std::unique_ptr<ClientDiscord> creer_client_discord()
{
    return creer_client_discord(dossiers_des_sockets_discord([](const char* nom) { return std::getenv(nom); }));
}

} // namespace quillmoor::plateforme
