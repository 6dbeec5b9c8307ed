#pragma once

#include "plateforme/discord.hpp"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace quillmoor::plateforme {

// Discord's local IPC, over whatever byte stream the system offers (a Unix
// socket, a named pipe). Each frame: opcode and payload length as little-endian
// u32, then UTF-8 JSON. Connect sends the version-1 handshake with the
// application ID and waits for the READY dispatch; commands carry a nonce and
// wait for the answer bearing it; a PING from Discord is answered with a PONG
// carrying the same payload; close sends a CLOSE frame and ends the stream.
//
// Error texts:
//   "Discord ne repond pas (delai depasse)"      no answer within `DureesDiscordIpc::reponse`
//   "connexion a Discord fermee"                 the peer closed the stream, or it was closed here
//   "connexion a Discord rompue : {system text}" a read or write failed (broken pipe, reset)
//   "trame Discord trop grande : {n} octets"     above `plus_grande_trame_discord`
//   "trame Discord illisible : {detail}"         bad JSON or unknown opcode
//   "Discord a ferme la connexion : {message} ({code})"  CLOSE frame from Discord
//   "Discord a refuse : {message} ({code})"      an ERROR answer (evt "ERROR")
// After a failure that leaves the stream out of step (time-out inside a frame,
// oversized or unreadable frame, closed or broken stream), every later call
// fails with that same text.

struct DureesDiscordIpc {
    // Longest wait for each awaited answer (READY, the answer to a command) and
    // for each frame to be written.
    std::chrono::milliseconds reponse{std::chrono::seconds(5)};
};

// Real frames are a few kilobytes; a larger length means a confused peer.
inline constexpr std::uint32_t plus_grande_trame_discord = 64U * 1024U;

using InstantDiscord = std::chrono::steady_clock::time_point;

// Why a transport call stopped short.
struct PanneDuFlux {
    enum Sorte { delai_depasse, fermee, rompue } sorte = rompue;
    std::string detail; // the system's text, for `rompue`
};

template <class T> using ResultatDuFlux = std::expected<T, PanneDuFlux>;

// The open byte stream to the local Discord client: what each system implements.
// Destroying it releases the stream.
class FluxDiscord {
public:
    FluxDiscord() = default;
    FluxDiscord(const FluxDiscord&) = delete;
    FluxDiscord& operator=(const FluxDiscord&) = delete;
    virtual ~FluxDiscord() = default;

    // Writes the start of `octets` (at least one byte), waiting for room until
    // `limite`; answers how many bytes left.
    [[nodiscard]] virtual ResultatDuFlux<std::size_t> ecrire(std::span<const char> octets, InstantDiscord limite) = 0;
    // Reads what has arrived into `tampon` (at least one byte), waiting until
    // `limite`; the peer's end of stream is `fermee`.
    [[nodiscard]] virtual ResultatDuFlux<std::size_t> lire(std::span<char> tampon, InstantDiscord limite) = 0;
    // Ends the stream for both sides now; destruction releases it.
    virtual void fermer() = 0;
};

// The handshake over `flux`, freshly opened; the connection when Discord sent
// READY. `processus` is the process Discord ties the activity to.
[[nodiscard]] Resultat<std::unique_ptr<ConnexionDiscord>> saluer_discord(std::unique_ptr<FluxDiscord> flux,
                                                                         std::string_view application,
                                                                         std::int64_t processus,
                                                                         DureesDiscordIpc durees);

// "Discord introuvable : aucun {sorte} discord-ipc-0 a 9 ne repond".
[[nodiscard]] std::string discord_introuvable(std::string_view sorte);

} // namespace quillmoor::plateforme
