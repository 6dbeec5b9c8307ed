/*
 * Lets one process per name and session act as the running instance and hands it the launches of
 * later ones. `devenir_l_instance` decides by a named mutex: its creator gets a `Serveur`, whose
 * thread listens on a named pipe, while a later process goes through `transmettre` and gets a null
 * pointer. A launch travels as a length-prefixed JSON frame, answered by one byte once the
 * receiver has returned. Both sides move their bytes through `transferer` and `achever`, which
 * bound each transfer by a time limit; the server's waits also end when its stop event is set.
 */
#include "plateforme/windows/instance_unique.hpp"

#include "commun/diagnostic.hpp"
#include "commun/json_strict.hpp"
#include "plateforme/windows/poignee.hpp"
#include "plateforme/windows/texte_windows.hpp"
#include "plateforme/windows/utilisateur.hpp"

#include <windows.h>

// After windows.h, which they need.
#include <sddl.h>
#include <shellapi.h>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <memory>
#include <thread>
#include <utility>

namespace quillmoor::plateforme::systeme {
namespace {

using Json = nlohmann::json;
using Instant = std::chrono::steady_clock::time_point;

constexpr char accuse = 'o'; // the running instance took the launch

// Rounds up, so that 0.3 ms left gives 1 and not an early 0; a limit already past gives 0. The
// ceiling of 1,000,000 ms keeps a finite limit well away from INFINITE, which is used for
// `Instant::max()` alone.
DWORD millisecondes_avant(Instant limite)
{
    if (limite == Instant::max()) {
        return INFINITE;
    }
    const auto reste = std::chrono::ceil<std::chrono::milliseconds>(limite - std::chrono::steady_clock::now());
    return static_cast<DWORD>(std::clamp<std::chrono::milliseconds::rep>(reste.count(), 0, 1'000'000));
}

// Ends the overlapped operation that ReadFile, WriteFile or ConnectNamedPipe
// began on `h`: waits until `limite` (or until `arret`, when given is set),
// then cancels it. The byte count, or why it did not complete.
Resultat<DWORD> achever(HANDLE h, BOOL ok, OVERLAPPED& o, Instant limite, HANDLE arret = nullptr)
{
    // A zero result with ERROR_IO_PENDING means the operation is under way. With any other error
    // nothing was started, so there is nothing to wait for or cancel.
    if (ok == 0) {
        const DWORD e = ::GetLastError();
        if (e != ERROR_IO_PENDING) {
            return Echec(e == ERROR_BROKEN_PIPE || e == ERROR_NO_DATA ? std::string("connexion coupee")
                                                                      : texte_de_l_erreur(e));
        }
    }
    // The operation's event comes first because WaitForMultipleObjects reports the lowest
    // signalled index: an operation that has finished wins over a stop requested at the same time.
    const std::array<HANDLE, 2> attentes{o.hEvent, arret};
    const DWORD nombre = arret != nullptr ? 2 : 1;
    // A time-out, a stop and a failed wait all lead to the cancellation.
    if (::WaitForMultipleObjects(nombre, attentes.data(), FALSE, millisecondes_avant(limite)) != WAIT_OBJECT_0) {
        ::CancelIoEx(h, &o);
    }
    // Waits for the cancellation too: the buffer is the caller's only until then.
    DWORD n = 0;
    // The operation may still complete before the cancellation reaches it; it then counts as a
    // success with its bytes.
    if (::GetOverlappedResult(h, &o, &n, TRUE) != 0) {
        return n;
    }
    const DWORD e = ::GetLastError();
    if (e == ERROR_OPERATION_ABORTED) {
        // Bytes moved before the cancellation are counted, not lost; `transferer` checks the limit
        // again before it goes on. A stop with nothing moved gives the same text as a time-out.
        if (n > 0) {
            return n;
        }
        return Echec(std::string("delai depasse"));
    }
    if (e == ERROR_BROKEN_PIPE || e == ERROR_NO_DATA || e == ERROR_PIPE_NOT_CONNECTED) {
        return Echec(std::string("connexion coupee"));
    }
    return Echec(texte_de_l_erreur(e));
}

// Reads or writes all of `octets` through the overlapped pipe `h` by `limite`.
Resultat<void> transferer(HANDLE h, HANDLE evenement, std::span<char> octets, bool lecture, Instant limite,
                          HANDLE arret = nullptr)
{
    std::size_t faits = 0;
    while (faits < octets.size()) {
        // Checked before each round, so a peer that sends one byte at a time cannot stretch the
        // transfer past the limit. An empty span succeeds without any input or output.
        if (std::chrono::steady_clock::now() >= limite) {
            return Echec(std::string("delai depasse"));
        }
        // Each operation needs a fresh OVERLAPPED, but the event can be shared: ReadFile and
        // WriteFile reset it when they begin, and one operation at a time uses it.
        OVERLAPPED o{};
        o.hEvent = evenement;
        auto* debut = octets.data() + faits;
        const auto taille = static_cast<DWORD>(octets.size() - faits);
        const BOOL ok =
            lecture ? ::ReadFile(h, debut, taille, nullptr, &o) : ::WriteFile(h, debut, taille, nullptr, &o);
        auto n = achever(h, ok, o, limite, arret);
        if (!n) {
            return Echec(n.error());
        }
        faits += *n;
    }
    return {};
}

// Pipe names are shared by the whole machine while the mutex is local to the session, so the
// user's SID and the session number are added to the name. For example `app`, SID
// S-1-5-21-1-2-3-1001 and session 2 give `\\.\pipe\app-S-1-5-21-1-2-3-1001-2`. Both sides must
// build it here, or they would not meet.
Resultat<std::wstring> nom_du_tube(const std::wstring& nom)
{
    auto sid = utilisateur_du_processus(::GetCurrentProcess());
    if (!sid) {
        return Echec(sid.error());
    }
    auto sid_large = en_utf16(*sid);
    if (!sid_large) {
        return Echec(sid_large.error());
    }
    DWORD session = 0;
    ::ProcessIdToSessionId(::GetCurrentProcessId(), &session);
    return LR"(\\.\pipe\)" + nom + L"-" + *sid_large + L"-" + std::to_wstring(session);
}

// The conversion from SDDL allocates the descriptor with LocalAlloc, so it has to be freed with
// LocalFree.
struct LibererLocal {
    void operator()(void* p) const { ::LocalFree(p); }
};
using Descripteur = std::unique_ptr<void, LibererLocal>;

// A protected access list with one entry: this process's user, every right.
Resultat<Descripteur> acces_du_seul_utilisateur()
{
    auto sid = utilisateur_du_processus(::GetCurrentProcess());
    if (!sid) {
        return Echec(sid.error());
    }
    auto sddl = en_utf16("D:P(A;;FA;;;" + *sid + ")");
    if (!sddl) {
        return Echec(sddl.error());
    }
    PSECURITY_DESCRIPTOR brut = nullptr;
    if (::ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl->c_str(), SDDL_REVISION_1, &brut, nullptr) == 0) {
        return Echec(texte_de_l_erreur(::GetLastError()));
    }
    return Descripteur(brut);
}

Poignee nouvelle_instance(const std::wstring& tube, PSECURITY_DESCRIPTOR acces, bool premiere)
{
    // Only this user's programs on this machine may open it (its access list,
    // no remote clients); the first instance also makes sure nobody else made
    // that name first.
    const DWORD mode = PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED | (premiere ? FILE_FLAG_FIRST_PIPE_INSTANCE : 0U);
    SECURITY_ATTRIBUTES attributs{
        .nLength = sizeof(SECURITY_ATTRIBUTES), .lpSecurityDescriptor = acces, .bInheritHandle = FALSE};
    // In byte mode the pipe keeps no message boundaries, which is why `en_trame` puts a length in
    // front. The handle is not inheritable, so a child process cannot keep the pipe alive.
    return poignee(::CreateNamedPipeW(tube.c_str(), mode,
                                      PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS,
                                      PIPE_UNLIMITED_INSTANCES, 4096, 4096, 0, &attributs));
}

// Four bytes of length, lowest first, then the JSON: a payload of 300 bytes (0x12C) begins with 2C
// 01 00 00. The `replace` handler substitutes invalid UTF-8, where the default one would throw.
std::string en_trame(const Lancement& lancement)
{
    const std::string charge = Json{{"arguments", lancement.arguments}, {"dossier", lancement.dossier}}.dump(
        -1, ' ', false, Json::error_handler_t::replace);
    std::string trame(4, '\0');
    for (std::size_t i = 0; i < 4; ++i) {
        trame[i] = static_cast<char>((charge.size() >> (8U * i)) & 0xFFU);
    }
    return trame + charge;
}

Resultat<Lancement> en_lancement(std::string_view charge)
{
    auto j = lire_le_json_strict(charge);
    if (!j) {
        return Echec(fmt::format("JSON illisible : {}", j.error()));
    }
    // `j->end()` stands in for the lookup when the value is not an object, so a list or a number
    // at the top gets the same error as a missing key.
    const auto arguments = j->is_object() ? j->find("arguments") : j->end();
    if (!j->is_object() || arguments == j->end() || !arguments->is_array()) {
        return Echec(std::string("cle \"arguments\" absente ou pas une liste"));
    }
    Lancement lancement;
    for (const auto& a : *arguments) {
        // One argument of another type rejects the whole launch; the receiver never gets a partial
        // list.
        if (!a.is_string()) {
            return Echec(std::string("un argument n'est pas un texte"));
        }
        lancement.arguments.push_back(a.get<std::string>());
    }
    auto dossier = texte_requis(*j, "dossier");
    if (!dossier) {
        return Echec(dossier.error());
    }
    lancement.dossier = std::move(*dossier);
    return lancement;
}

// The running instance: it lasts as long as this object, which holds the mutex and the pipe.
// Callers are served one after the other on its own thread, and `recevoir_` is called on that
// thread.
class Serveur final : public InstanceUnique {
public:
    Serveur(Poignee mutex, Poignee ecoute, Poignee arret, std::wstring tube, Descripteur acces,
            std::function<void(Lancement)> recevoir, DureesDeLInstance durees)
        : mutex_(std::move(mutex)), ecoute_(std::move(ecoute)), arret_(std::move(arret)), tube_(std::move(tube)),
          acces_(std::move(acces)), recevoir_(std::move(recevoir)), durees_(durees), fil_([this] { servir(); })
    {
    }

    // The stop event breaks the wait for a caller and the transfers, but not a call to
    // `recevoir_`, which the join waits out. The receiver must therefore not destroy this object,
    // as the thread would be joining itself.
    ~Serveur() override
    {
        ::SetEvent(arret_.get());
        fil_.join();
    }

private:
    void servir()
    {
        const Poignee evenement = poignee(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
        while (ecoute_ && evenement) {
            OVERLAPPED o{};
            o.hEvent = evenement.get();
            const BOOL ok = ::ConnectNamedPipe(ecoute_.get(), &o);
            // A caller that came before ConnectNamedPipe, perhaps already gone
            // (ERROR_NO_DATA): what it wrote is still there to be read.
            const DWORD e = ok != 0 ? ERROR_SUCCESS : ::GetLastError();
            // Waiting for a caller has no time limit; only the stop event ends it early.
            if (e != ERROR_PIPE_CONNECTED && e != ERROR_NO_DATA &&
                !achever(ecoute_.get(), ok, o, Instant::max(), arret_.get())) {
                // `achever` fails alike for a stop and for a broken connection, so the event is
                // polled to tell them apart. After a broken connection a new instance replaces the
                // old one; it is created before the old one is closed, so the name stays held.
                if (::WaitForSingleObject(arret_.get(), 0) == WAIT_OBJECT_0) {
                    return;
                }
                ecoute_ = nouvelle_instance(tube_, acces_.get(), false);
                continue;
            }
            // The next caller finds an instance waiting while this one is heard.
            const Poignee client = std::exchange(ecoute_, nouvelle_instance(tube_, acces_.get(), false));
            // The caller already connected is still heard; the loop then ends on its condition.
            if (!ecoute_) {
                diagnostic("bureau",
                           fmt::format("instance unique : plus de tube ({})", texte_de_l_erreur(::GetLastError())));
            }
            auto lancement = lire(client.get(), evenement.get());
            if (!lancement) {
                // No answer is sent: the pipe closes at the end of this pass, and the caller
                // reports the running instance as unreachable.
                diagnostic("bureau", fmt::format("lancement ignore : {}", lancement.error()));
                continue;
            }
            // Called before the answer, so the answer means that the receiver has returned. The
            // time it takes counts against the caller's `attente`.
            recevoir_(std::move(*lancement));
            std::array<char, 1> reponse{accuse};
            (void)transferer(client.get(), evenement.get(), reponse, false,
                             std::chrono::steady_clock::now() + durees_.pour_parler, arret_.get()); // it may have gone
        }
    }

    Resultat<Lancement> lire(HANDLE client, HANDLE evenement)
    {
        // A caller that stalls must not keep the next launch waiting for ever.
        const auto limite = std::chrono::steady_clock::now() + durees_.pour_parler;
        // Header and payload share one limit, so a slow header leaves less time for the rest.
        std::array<char, 4> entete{};
        if (auto r = transferer(client, evenement, entete, true, limite, arret_.get()); !r) {
            return Echec(r.error());
        }
        std::uint32_t longueur = 0;
        for (std::size_t i = 0; i < 4; ++i) {
            // The cast to unsigned char matters where char is signed: a byte 0x90 would otherwise
            // widen to 0xFFFFFF90 and fill the upper bits. 2C 01 00 00 gives 44 + 256 = 300.
            longueur |= static_cast<std::uint32_t>(static_cast<unsigned char>(entete[i])) << (8U * i);
        }
        // Tested before the allocation, since four bytes could announce almost 4 GiB.
        if (longueur > plus_grand_lancement) {
            return Echec(fmt::format("{} octets annonces, {} au plus", longueur, plus_grand_lancement));
        }
        std::string charge(longueur, '\0');
        if (auto r = transferer(client, evenement, charge, true, limite, arret_.get()); !r) {
            return Echec(r.error());
        }
        return en_lancement(charge);
    }

    // Never locked: the mutex serves by existing. While this handle is open, later launches find
    // the name taken.
    Poignee mutex_;
    // The instance waiting for the next caller. After construction only the thread touches it.
    Poignee ecoute_;
    // A manual-reset event: once set it stays set, so each later wait sees the stop too.
    Poignee arret_;
    std::wstring tube_;
    Descripteur acces_;
    std::function<void(Lancement)> recevoir_;
    DureesDeLInstance durees_;
    // Declared last, so that the thread starts after the members it uses have been built.
    std::thread fil_;
};

Resultat<void> transmettre(const std::wstring& tube, const Lancement& lancement, DureesDeLInstance durees)
{
    // One limit covers reaching the pipe, sending, the receiver's work and the answer.
    const auto limite = std::chrono::steady_clock::now() + durees.attente;
    Poignee client;
    for (;;) {
        // SECURITY_IDENTIFICATION lets the server learn who is calling but not act under that
        // identity; without these flags a pipe client grants impersonation by default.
        client =
            poignee(::CreateFileW(tube.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_OVERLAPPED | SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION, nullptr));
        if (client) {
            break;
        }
        const DWORD e = ::GetLastError();
        const DWORD reste = millisecondes_avant(limite);
        // Tested after an attempt, so at least one is made even with no time allowed. It also
        // keeps 0 from WaitNamedPipeW, which would take it as the pipe's default time-out.
        if (reste == 0) {
            return Echec(fmt::format("instance deja lancee injoignable : {}", texte_de_l_erreur(e)));
        }
        // All instances are taken. The result of the wait is not needed: another caller may get
        // the freed instance first, so the loop opens the pipe again in either case.
        if (e == ERROR_PIPE_BUSY) {
            ::WaitNamedPipeW(tube.c_str(), reste);
        } else {
            // It holds the mutex but has not made its pipe yet: a start-up's first moments.
            ::Sleep(std::min<DWORD>(reste, 20));
        }
    }
    // The arguments may carry a sign-in code: they go only to a process of our own user.
    const auto nous = utilisateur_du_processus(::GetCurrentProcess());
    const auto serveur = utilisateur_du_serveur(client.get());
    // Both identities must be known and equal before anything is written; a failed lookup ends the
    // attempt.
    if (!nous || !serveur) {
        return Echec(fmt::format("instance deja lancee injoignable : utilisateur inconnu ({})",
                                 !nous ? nous.error() : serveur.error()));
    }
    if (*nous != *serveur) {
        return Echec(fmt::format("instance deja lancee injoignable : le tube appartient a l'utilisateur {}", *serveur));
    }
    const Poignee evenement = poignee(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
    if (!evenement) {
        return Echec(fmt::format("instance deja lancee injoignable : {}", texte_de_l_erreur(::GetLastError())));
    }
    std::string trame = en_trame(lancement);
    std::array<char, 1> reponse{};
    auto r = transferer(client.get(), evenement.get(), trame, false, limite);
    if (r) {
        r = transferer(client.get(), evenement.get(), reponse, true, limite);
    }
    if (!r) {
        return Echec(fmt::format("instance deja lancee injoignable : {}", r.error()));
    }
    if (reponse[0] != accuse) {
        return Echec(std::string("instance deja lancee injoignable : reponse inattendue"));
    }
    return {};
}

} // namespace

// Three outcomes: an object for the process that became the instance, a null pointer when the
// launch was handed to a running one, or an error. On an error after the mutex was created,
// closing it frees the name for the next launch.
Resultat<std::unique_ptr<InstanceUnique>> devenir_l_instance(const std::string& nom, const Lancement& lancement,
                                                             std::function<void(Lancement)> recevoir,
                                                             DureesDeLInstance durees)
{
    const auto nom_large = en_utf16(nom);
    if (!nom_large) {
        return Echec(fmt::format("instance unique impossible : {}", nom_large.error()));
    }
    const auto tube = nom_du_tube(*nom_large);
    if (!tube) {
        return Echec(fmt::format("instance unique impossible : {}", tube.error()));
    }
    Poignee mutex = poignee(::CreateMutexW(nullptr, FALSE, (L"Local\\" + *nom_large).c_str()));
    // CreateMutexW also succeeds when the mutex exists, and only the last error tells the two
    // apart, so it is read before another call can change it.
    const DWORD e = ::GetLastError();
    if (!mutex) {
        return Echec(fmt::format("instance unique impossible : {}", texte_de_l_erreur(e)));
    }
    if (e == ERROR_ALREADY_EXISTS) {
        // Closed before the launch is handed over: this handle would keep the name alive if the
        // running instance ended meanwhile, and a new launch would look for an instance that is
        // gone.
        mutex.reset();
        if (auto r = transmettre(*tube, lancement, durees); !r) {
            return Echec(r.error());
        }
        return std::unique_ptr<InstanceUnique>();
    }
    auto acces = acces_du_seul_utilisateur();
    if (!acces) {
        return Echec(fmt::format("instance unique impossible : {}", acces.error()));
    }
    Poignee ecoute = nouvelle_instance(*tube, acces->get(), true);
    if (!ecoute) {
        return Echec(fmt::format("instance unique impossible : {}", texte_de_l_erreur(::GetLastError())));
    }
    Poignee arret = poignee(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
    if (!arret) {
        return Echec(fmt::format("instance unique impossible : {}", texte_de_l_erreur(::GetLastError())));
    }
    // The thread starts inside the constructor, so `recevoir` may be called before this function
    // returns.
    return std::unique_ptr<InstanceUnique>(std::make_unique<Serveur>(
        std::move(mutex), std::move(ecoute), std::move(arret), *tube, std::move(*acces), std::move(recevoir), durees));
}

// Computes the name `devenir_l_instance` would listen on, without creating or opening the pipe.
Resultat<std::string> tube_de_l_instance(const std::string& nom)
{
    const auto nom_large = en_utf16(nom);
    if (!nom_large) {
        return Echec(nom_large.error());
    }
    auto tube = nom_du_tube(*nom_large);
    if (!tube) {
        return Echec(tube.error());
    }
    return en_utf8(*tube);
}

Resultat<Lancement> lancement_de_ce_processus()
{
    // CommandLineToArgvW returns the pointers and their texts in one block, freed by a single
    // LocalFree.
    struct Liberer {
        void operator()(wchar_t** p) const { ::LocalFree(static_cast<void*>(p)); }
    };
    int n = 0;
    const std::unique_ptr<wchar_t*, Liberer> argv(::CommandLineToArgvW(::GetCommandLineW(), &n));
    if (!argv) {
        return Echec(texte_de_l_erreur(::GetLastError()));
    }
    Lancement lancement;
    // Starts at 0, so the program's own name is the first argument handed over.
    for (int i = 0; i < n; ++i) {
        auto a = en_utf8(argv.get()[i]);
        if (!a) {
            return Echec(a.error());
        }
        lancement.arguments.push_back(std::move(*a));
    }
    std::wstring dossier(MAX_PATH, L'\0');
    for (;;) {
        const DWORD taille = ::GetCurrentDirectoryW(static_cast<DWORD>(dossier.size()), dossier.data());
        if (taille == 0) {
            return Echec(texte_de_l_erreur(::GetLastError()));
        }
        // On success the length excludes the final null and is below the buffer's size; otherwise
        // it is the size needed, null included. A folder of 300 characters first gives 301 for a
        // buffer of 260, then 300 for one of 301. The loop covers a folder that changes between
        // two calls.
        if (taille < dossier.size()) {
            dossier.resize(taille);
            break;
        }
        dossier.resize(taille);
    }
    auto d = en_utf8(dossier);
    if (!d) {
        return Echec(d.error());
    }
    lancement.dossier = std::move(*d);
    return lancement;
}

} // namespace quillmoor::plateforme::systeme
