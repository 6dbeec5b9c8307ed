/*
 * A single thread serves the pipe: servir waits for a client, opens the next instance, then lets
 * parler cut the byte stream into frames, record them and answer until the connection ends.
 * Connecting, reading and writing are overlapped and wait in attendre, so the stop and break
 * events can interrupt them. Callers share the recorded frames, the behaviour and two counters
 * with that thread under verrou_, and signal_ wakes those who wait on a counter.
 */
#include "windows/pair_tube.hpp"

#include <chrono>

namespace quillmoor::tests {
namespace {

// Real clients send small frames; a peer that reads anything would hide a client bug.
constexpr std::uint32_t plus_grande_trame = 1U << 20U;

std::uint32_t u32(const std::string& octets, std::size_t i)
{
    std::uint32_t v = 0;
    for (std::size_t k = 0; k < 4; ++k) {
        // Going through unsigned char keeps a byte of 0x80 or more from sign-extending over the
        // others. Bytes 10 00 01 00 give 0x00010010, 65552.
        v |= static_cast<std::uint32_t>(static_cast<unsigned char>(octets[i + k])) << (8U * k);
    }
    return v;
}

HANDLE instance(const std::wstring& nom)
{
    // Unlimited instances let the next one exist beside the one being served. Byte mode keeps no
    // frame boundaries, so parler rebuilds them.
    return ::CreateNamedPipeW(nom.c_str(), PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED,
                              PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT, PIPE_UNLIMITED_INSTANCES, 1U << 16U,
                              1U << 16U, 0, nullptr);
}

} // namespace

std::string trame_brute(std::uint32_t code, std::string_view charge)
{
    // Code 1 around "{}" gives 01 00 00 00, 02 00 00 00, then the two payload bytes: the length
    // leaves out the header.
    std::string t(8, '\0');
    const auto longueur = static_cast<std::uint32_t>(charge.size());
    for (std::size_t i = 0; i < 4; ++i) {
        t[i] = static_cast<char>((code >> (8U * i)) & 0xFFU);
        t[4 + i] = static_cast<char>((longueur >> (8U * i)) & 0xFFU);
    }
    return t.append(charge);
}

std::string trame_discord(std::uint32_t code, const Json& charge)
{
    return trame_brute(code, charge.dump());
}

Reponse reponses_de_discord(const TrameRecue& recue)
{
    switch (recue.code) {
    case poignee_de_main:
        return {trame_discord(trame, Json{{"cmd", "DISPATCH"},
                                          {"evt", "READY"},
                                          {"nonce", nullptr},
                                          {"data", {{"v", 1}, {"user", {{"id", "1045800378228281345"}}}}}}),
                false};
    case trame:
        // A command without "cmd" or "nonce" gets null in its place.
        return {trame_discord(trame, Json{{"cmd", recue.charge.value("cmd", Json())},
                                          {"evt", nullptr},
                                          {"data", nullptr},
                                          {"nonce", recue.charge.value("nonce", Json())}}),
                false};
    case fermeture: return {{}, true};
    default: return {};
    }
}

PairTube::PairTube(std::wstring nom, Conduite conduite) : nom_(std::move(nom)), conduite_(std::move(conduite))
{
    // Both events are manual-reset: a stop stays visible to every later wait, and a break lasts
    // until servir acknowledges it.
    arret_ = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    rupture_ = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    // The first instance exists before the constructor returns: a client may come at once.
    const HANDLE premiere = instance(nom_);
    if (arret_ == nullptr || rupture_ == nullptr || premiere == INVALID_HANDLE_VALUE) {
        // No thread starts, so en_marche answers false.
        return;
    }
    fil_ = std::thread([this, premiere] { servir(premiere); });
}

PairTube::~PairTube()
{
    // The thread waits on both events, so it must end before they are closed.
    if (fil_.joinable()) {
        ::SetEvent(arret_);
        fil_.join();
    }
    for (HANDLE h : {arret_, rupture_}) {
        if (h != nullptr) {
            ::CloseHandle(h);
        }
    }
}

void PairTube::regler(Conduite conduite)
{
    std::scoped_lock v(verrou_);
    conduite_ = std::move(conduite);
}

std::vector<TrameRecue> PairTube::trames() const
{
    std::scoped_lock v(verrou_);
    return trames_;
}

bool PairTube::attendre_les_departs(int nombre) const
{
    std::unique_lock v(verrou_);
    // departs_ counts from construction and never goes back: a test waiting for a second departure
    // passes 2, not 1.
    return signal_.wait_for(v, std::chrono::seconds(30), [&] { return departs_ >= nombre; });
}

void PairTube::rompre()
{
    std::unique_lock v(verrou_);
    // Read under the lock that servir needs to count a break, so the acknowledgement cannot slip
    // in before the wait.
    const int avant = ruptures_;
    ::SetEvent(rupture_);
    signal_.wait(v, [&] { return ruptures_ > avant; });
}

bool PairTube::attendre(HANDLE h, OVERLAPPED& o, DWORD& n)
{
    const HANDLE attentes[] = {o.hEvent, arret_, rupture_};
    // When several are signalled the lowest index wins, so an operation already complete is kept
    // even if a stop arrives with it. Otherwise the cancelled operation is waited out, since the
    // system may still write to the caller's OVERLAPPED and buffer.
    if (::WaitForMultipleObjects(3, attentes, FALSE, INFINITE) != WAIT_OBJECT_0) {
        ::CancelIoEx(h, &o);
        ::GetOverlappedResult(h, &o, &n, TRUE);
        return false;
    }
    return ::GetOverlappedResult(h, &o, &n, FALSE) != 0;
}

void PairTube::servir(HANDLE ecoute)
{
    OVERLAPPED o{};
    o.hEvent = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    while (::WaitForSingleObject(arret_, 0) != WAIT_OBJECT_0) {
        ::ResetEvent(o.hEvent);
        bool connecte = ::ConnectNamedPipe(ecoute, &o) != 0;
        if (!connecte) {
            const DWORD e = ::GetLastError();
            DWORD n = 0;
            // A client that came before ConnectNamedPipe is reported as an error but is connected,
            // with nothing pending to wait for.
            connecte = e == ERROR_PIPE_CONNECTED || (e == ERROR_IO_PENDING && attendre(ecoute, o, n));
        }
        if (!connecte) {
            // A break with no client is acknowledged too, or rompre would wait on. The same
            // instance then listens again.
            if (::WaitForSingleObject(rupture_, 0) == WAIT_OBJECT_0) {
                std::scoped_lock v(verrou_);
                ::ResetEvent(rupture_);
                ++ruptures_;
                signal_.notify_all();
            }
            continue;
        }
        // The next client finds an instance waiting while this one is served.
        const HANDLE client = ecoute;
        ecoute = instance(nom_);
        parler(client);
        ::CloseHandle(client);
        std::scoped_lock v(verrou_);
        ++departs_;
        // Acknowledged only after the client's handle is closed, so rompre returns with the
        // connection already gone.
        if (::WaitForSingleObject(rupture_, 0) == WAIT_OBJECT_0) {
            ::ResetEvent(rupture_);
            ++ruptures_;
        }
        signal_.notify_all();
    }
    ::CloseHandle(ecoute);
    ::CloseHandle(o.hEvent);
}

void PairTube::parler(HANDLE client)
{
    OVERLAPPED o{};
    o.hEvent = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::string entree;
    bool fin = false;
    while (!fin) {
        char morceau[4096];
        DWORD n = 0;
        ::ResetEvent(o.hEvent);
        const BOOL lu = ::ReadFile(client, morceau, sizeof(morceau), nullptr, &o);
        if ((lu == 0 && ::GetLastError() != ERROR_IO_PENDING) || !attendre(client, o, n)) {
            break; // the client left, or the test ends or breaks the connection
        }
        entree.append(morceau, n);
        // One read may hold several frames or part of one. With a 20-byte payload, 28 bytes are
        // needed; at 15, the bytes stay in entree for the next read.
        while (!fin && entree.size() >= 8) {
            const std::uint32_t longueur = u32(entree, 4);
            // Checked before the sum below, which would wrap in 32 bits: 8 + 0xFFFFFFFF is 7.
            if (longueur > plus_grande_trame) {
                fin = true;
                break;
            }
            if (entree.size() < 8U + longueur) {
                break;
            }
            TrameRecue recue{.code = u32(entree, 0), .charge = Json::parse(entree.substr(8, longueur), nullptr, false)};
            entree.erase(0, 8U + longueur);
            Conduite conduite;
            {
                std::scoped_lock v(verrou_);
                trames_.push_back(recue);
                // Copied so that it runs without the lock: a behaviour may itself call regler or
                // trames, and a change applies from the next frame.
                conduite = conduite_;
            }
            signal_.notify_all();
            const Reponse reponse = conduite(recue);
            if (!reponse.octets.empty()) {
                DWORD ecrits = 0;
                ::ResetEvent(o.hEvent);
                const BOOL ok =
                    ::WriteFile(client, reponse.octets.data(), static_cast<DWORD>(reponse.octets.size()), nullptr, &o);
                if ((ok == 0 && ::GetLastError() != ERROR_IO_PENDING) || !attendre(client, o, ecrits)) {
                    fin = true;
                }
            }
            // The answer goes out before the hang-up, and frames still in entree are then neither
            // recorded nor answered.
            fin = fin || reponse.raccrocher;
        }
    }
    // Closed by the caller without DisconnectNamedPipe, which would drop what the
    // client has not read yet: it reads that, then the end of the stream.
    ::CloseHandle(o.hEvent);
}

} // namespace quillmoor::tests
