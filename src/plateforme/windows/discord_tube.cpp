#include "plateforme/windows/discord_tube.hpp"

#include "commun/diagnostic.hpp"
#include "plateforme/windows/poignee.hpp"
#include "plateforme/windows/texte_windows.hpp"
#include "plateforme/windows/utilisateur.hpp"

#include <windows.h>

#include <fmt/format.h>

#include <algorithm>
#include <optional>
#include <span>
#include <utility>

namespace quillmoor::plateforme::systeme {
namespace {

DWORD millisecondes_avant(InstantDiscord limite)
{
    const auto reste = std::chrono::ceil<std::chrono::milliseconds>(limite - std::chrono::steady_clock::now());
    return static_cast<DWORD>(std::clamp<std::chrono::milliseconds::rep>(reste.count(), 0, 1'000'000));
}

PanneDuFlux rompue(DWORD code)
{
    return PanneDuFlux{.sorte = PanneDuFlux::rompue, .detail = texte_de_l_erreur(code)};
}

// The client end of a pipe opened for overlapped I/O: every wait is bounded
// by the caller's deadline, then the pending operation is cancelled.
class TubeDiscord final : public FluxDiscord {
public:
    TubeDiscord(Poignee tube, Poignee evenement) : tube_(std::move(tube)), evenement_(std::move(evenement)) {}

    ResultatDuFlux<std::size_t> ecrire(std::span<const char> octets, InstantDiscord limite) override
    {
        return jusqu_a_des_octets(limite, Sens::ecriture, [&](OVERLAPPED& o) {
            return ::WriteFile(tube_.get(), octets.data(), morceau(octets.size()), nullptr, &o);
        });
    }

    ResultatDuFlux<std::size_t> lire(std::span<char> tampon, InstantDiscord limite) override
    {
        return jusqu_a_des_octets(limite, Sens::lecture, [&](OVERLAPPED& o) {
            return ::ReadFile(tube_.get(), tampon.data(), morceau(tampon.size()), nullptr, &o);
        });
    }

    void fermer() override { tube_.reset(); }

private:
    enum class Sens { lecture, ecriture };

    static DWORD morceau(std::size_t taille) { return static_cast<DWORD>(std::min<std::size_t>(taille, 1U << 20U)); }

    // Begins the operation again while it moves no byte (a zero-byte message from
    // the server is no data yet), but a stream of them must not hold the caller.
    template <typename Debut>
    ResultatDuFlux<std::size_t> jusqu_a_des_octets(InstantDiscord limite, Sens sens, Debut debuter)
    {
        for (;;) {
            OVERLAPPED o{};
            o.hEvent = evenement_.get();
            const BOOL ok = debuter(o);
            auto r = achever(ok, o, limite, sens);
            if (!r || *r > 0) {
                return r;
            }
            if (std::chrono::steady_clock::now() >= limite) {
                return std::unexpected(PanneDuFlux{.sorte = PanneDuFlux::delai_depasse, .detail = {}});
            }
        }
    }

    // Waits for the operation that ReadFile or WriteFile began until `limite`.
    ResultatDuFlux<std::size_t> achever(BOOL ok, OVERLAPPED& o, InstantDiscord limite, Sens sens)
    {
        if (ok == 0) {
            const DWORD e = ::GetLastError();
            if (e != ERROR_IO_PENDING) {
                return echec(e, 0, sens);
            }
        }
        if (::WaitForSingleObject(o.hEvent, millisecondes_avant(limite)) != WAIT_OBJECT_0) {
            ::CancelIoEx(tube_.get(), &o);
        }
        // Waits for the cancellation too: the buffer is the caller's only until then.
        DWORD n = 0;
        if (::GetOverlappedResult(tube_.get(), &o, &n, TRUE) != 0) {
            return static_cast<std::size_t>(n);
        }
        return echec(::GetLastError(), n, sens);
    }

    static ResultatDuFlux<std::size_t> echec(DWORD e, DWORD n, Sens sens)
    {
        // The server end gone: an end of stream for a read, a broken pipe for a write.
        const bool fin = e == ERROR_BROKEN_PIPE || e == ERROR_PIPE_NOT_CONNECTED || e == ERROR_HANDLE_EOF;
        if (fin && sens == Sens::lecture) {
            return std::unexpected(PanneDuFlux{.sorte = PanneDuFlux::fermee, .detail = {}});
        }
        switch (e) {
        case ERROR_OPERATION_ABORTED: // cancelled at the deadline, perhaps with part of it done
            if (n > 0) {
                return static_cast<std::size_t>(n);
            }
            return std::unexpected(PanneDuFlux{.sorte = PanneDuFlux::delai_depasse, .detail = {}});
        case ERROR_MORE_DATA: return static_cast<std::size_t>(n); // a message-mode pipe: the rest follows
        default: return std::unexpected(rompue(e));
        }
    }

    Poignee tube_;
    Poignee evenement_;
};

class ClientTube final : public ClientDiscord {
public:
    ClientTube(std::string prefixe, DureesDiscordIpc durees) : prefixe_(std::move(prefixe)), durees_(durees) {}

    Resultat<std::unique_ptr<ConnexionDiscord>> connecter(std::string_view application) override
    {
        for (int i = 0; i < 10; ++i) {
            const auto nom = en_utf16(nom_utf8(i));
            if (!nom) {
                break;
            }
            // Identification only: whoever serves that name may learn who we are, not act as us.
            auto tube =
                poignee(::CreateFileW(nom->c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_OVERLAPPED | SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION, nullptr));
            if (!tube) {
                continue; // none of that number, or all its instances busy
            }
            // Any local user can serve a pipe of that name: the presence and the
            // application ID go only to a process of our own user.
            if (auto refus = etranger(tube.get(), nom_utf8(i))) {
                diagnostic("presence", *refus);
                continue;
            }
            auto evenement = poignee(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
            if (!evenement) {
                return Echec(fmt::format("connexion a Discord rompue : {}", texte_de_l_erreur(::GetLastError())));
            }
            return saluer_discord(std::make_unique<TubeDiscord>(std::move(tube), std::move(evenement)), application,
                                  static_cast<std::int64_t>(::GetCurrentProcessId()), durees_);
        }
        return Echec(discord_introuvable("tube"));
    }

private:
    [[nodiscard]] std::string nom_utf8(int i) const { return fmt::format("{}{}", prefixe_, i); }

    // Why the pipe's server is not to be trusted, if it is not.
    static std::optional<std::string> etranger(HANDLE tube, const std::string& nom)
    {
        const auto nous = utilisateur_du_processus(::GetCurrentProcess());
        const auto serveur = utilisateur_du_serveur(tube);
        if (!nous || !serveur) {
            return fmt::format("{} ignore : utilisateur inconnu ({})", nom, !nous ? nous.error() : serveur.error());
        }
        if (*nous != *serveur) {
            return fmt::format("{} ignore : il appartient a l'utilisateur {}", nom, *serveur);
        }
        return std::nullopt;
    }

    std::string prefixe_;
    DureesDiscordIpc durees_;
};

} // namespace

std::unique_ptr<ClientDiscord> creer_client_discord(std::string prefixe, DureesDiscordIpc durees)
{
    return std::make_unique<ClientTube>(std::move(prefixe), durees);
}

std::unique_ptr<ClientDiscord> creer_client_discord()
{
    return creer_client_discord(R"(\\.\pipe\discord-ipc-)");
}

} // namespace quillmoor::plateforme::systeme
