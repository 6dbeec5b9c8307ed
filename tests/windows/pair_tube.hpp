#pragma once

// A Discord IPC peer for the tests of the named-pipe back end: it serves a pipe
// of the given name, reads the client's frames (opcode and length as
// little-endian u32, then JSON) and answers each with whatever bytes its
// behaviour returns, whole frames or hostile ones.

#include <windows.h>

#include <nlohmann/json.hpp>

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace quillmoor::tests {

using Json = nlohmann::json;

enum CodeDiscord : std::uint32_t {
    poignee_de_main = 0,
    trame = 1,
    fermeture = 2,
    ping = 3,
    pong = 4,
};

// One frame as Discord writes it, around any payload, or around JSON.
[[nodiscard]] std::string trame_brute(std::uint32_t code, std::string_view charge);
[[nodiscard]] std::string trame_discord(std::uint32_t code, const Json& charge);

struct TrameRecue {
    std::uint32_t code = 0;
    Json charge; // discarded when it was not JSON
};

// What the peer sends back for one frame, and whether it then hangs up.
struct Reponse {
    std::string octets;
    bool raccrocher = false;
};

using Conduite = std::function<Reponse(const TrameRecue&)>;

// READY for the handshake, an empty answer bearing the nonce for commands.
[[nodiscard]] Reponse reponses_de_discord(const TrameRecue& recue);

class PairTube {
public:
    // Serves `nom` (UTF-16, \\.\pipe\...) one client at a time.
    PairTube(std::wstring nom, Conduite conduite);
    PairTube(const PairTube&) = delete;
    PairTube& operator=(const PairTube&) = delete;
    ~PairTube();

    [[nodiscard]] bool en_marche() const { return fil_.joinable(); }
    // Applies to the frames that arrive from now on.
    void regler(Conduite conduite);
    [[nodiscard]] std::vector<TrameRecue> trames() const;
    // Waits until `nombre` connections have ended, by either side; false after
    // a generous safety net, so a broken rule fails instead of hanging.
    [[nodiscard]] bool attendre_les_departs(int nombre) const;
    // Hangs up on the connected client, as a Discord that quits.
    void rompre();

private:
    void servir(HANDLE instance);
    void parler(HANDLE client);
    // Waits for the overlapped operation; false when stopped or asked to hang up.
    bool attendre(HANDLE h, OVERLAPPED& o, DWORD& n);

    std::wstring nom_;
    HANDLE arret_ = nullptr;
    HANDLE rupture_ = nullptr;
    mutable std::mutex verrou_;
    mutable std::condition_variable signal_;
    Conduite conduite_;
    std::vector<TrameRecue> trames_;
    int departs_ = 0;
    int ruptures_ = 0;
    std::thread fil_;
};

} // namespace quillmoor::tests
