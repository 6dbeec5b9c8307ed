#include "plateforme/linux/surveillance.hpp"

#include "commun/descripteur.hpp"

#include <fcntl.h>
#include <fmt/format.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/pidfd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

extern char** environ; // NOLINT: the process environment, as POSIX declares it

namespace quillmoor::plateforme::systeme {
namespace {

// The words of the report descriptor, one per line.
constexpr std::string_view mot_pret = "pret";
constexpr std::string_view mot_attente = "attente";
constexpr std::string_view mot_version = "version ";
// Longer lines are not ours: dropped.
constexpr std::size_t ligne_maximale = 128;

// What the program said so far.
struct Dit {
    bool pret = false;
    bool attente = false;
    std::optional<std::string> autre_version;
};

// Takes the whole lines of `recu` as words.
void lire_les_mots(std::string& recu, Dit& dit)
{
    for (std::size_t fin = recu.find('\n'); fin != std::string::npos; fin = recu.find('\n')) {
        const std::string_view ligne = std::string_view(recu).substr(0, fin);
        if (ligne == mot_pret) {
            dit.pret = true;
        } else if (ligne == mot_attente) {
            dit.attente = true;
        } else if (ligne.starts_with(mot_version)) {
            dit.autre_version = std::string(ligne.substr(mot_version.size()));
        }
        recu.erase(0, fin + 1);
    }
    if (recu.size() > ligne_maximale) {
        recu.clear();
    }
}

// Stopped at the deadline: how it fared, from what it said.
IssueDuDemarrage issue_au_delai(const Dit& dit, std::chrono::milliseconds delai)
{
    const int secondes = static_cast<int>(delai.count() / 1000);
    if (dit.autre_version) {
        return {Demarrage::autre_version, 0, *dit.autre_version};
    }
    return {dit.attente ? Demarrage::en_attente : Demarrage::muet, secondes, {}};
}

class Tube {
public:
    Tube() { ok_ = ::pipe2(bouts_.data(), O_CLOEXEC) == 0; }
    Tube(const Tube&) = delete;
    Tube& operator=(const Tube&) = delete;
    ~Tube()
    {
        fermer_l_ecriture();
        if (ok_) {
            ::close(bouts_[0]);
        }
    }
    [[nodiscard]] bool ok() const { return ok_; }
    [[nodiscard]] int lecture() const { return bouts_[0]; }
    [[nodiscard]] int ecriture() const { return bouts_[1]; }
    void fermer_l_ecriture()
    {
        if (ok_ && bouts_[1] >= 0) {
            ::close(bouts_[1]);
            bouts_[1] = -1;
        }
    }

private:
    std::array<int, 2> bouts_{-1, -1};
    bool ok_ = false;
};

IssueDuDemarrage issue_de_la_fin(int statut, const Dit& dit)
{
    if (dit.autre_version) {
        return {Demarrage::autre_version, 0, *dit.autre_version};
    }
    if (WIFSIGNALED(statut)) {
        return {Demarrage::tue, WTERMSIG(statut), {}};
    }
    return {Demarrage::arrete, WIFEXITED(statut) ? WEXITSTATUS(statut) : statut, {}};
}

int attendre_la_fin(pid_t pid)
{
    int statut = 0;
    while (::waitpid(pid, &statut, 0) < 0 && errno == EINTR) {
    }
    return statut;
}

// Milliseconds left until `echeance`, for poll (at most a minute at a time).
int reste_jusqu_a(std::chrono::steady_clock::time_point echeance)
{
    const auto reste =
        std::chrono::duration_cast<std::chrono::milliseconds>(echeance - std::chrono::steady_clock::now());
    return static_cast<int>(std::clamp<std::int64_t>(reste.count(), 0, 60'000));
}

// The pipe ended without "pret": the program ends, or it closed the pipe and
// lives on without reporting, which the deadline ends like silence. The
// process descriptor becomes readable when the child ends.
IssueDuDemarrage fin_sans_signal(pid_t pid, const Descripteur& processus,
                                 std::chrono::steady_clock::time_point echeance, std::chrono::milliseconds delai,
                                 const Dit& dit)
{
    for (;;) {
        pollfd attente{processus.get(), POLLIN, 0};
        const int pret = ::poll(&attente, 1, reste_jusqu_a(echeance));
        if (pret < 0 && errno != EINTR) {
            const int erreur = errno;
            ::kill(pid, SIGKILL);
            (void)attendre_la_fin(pid);
            return {Demarrage::impossible, 0, fmt::format("attente : {}", std::strerror(erreur))};
        }
        if (pret > 0) {
            return issue_de_la_fin(attendre_la_fin(pid), dit);
        }
        if (pret == 0 && std::chrono::steady_clock::now() >= echeance) {
            ::kill(pid, SIGKILL);
            (void)attendre_la_fin(pid);
            return issue_au_delai(dit, delai);
        }
    }
}

} // namespace

IssueDuDemarrage demarrer_sous_surveillance(const std::filesystem::path& programme, std::chrono::milliseconds delai,
                                            std::string_view version)
{
    Tube tube;
    if (!tube.ok()) {
        return {Demarrage::impossible, 0, fmt::format("tube : {}", std::strerror(errno))};
    }
    // The report end goes to the program alone: dup2 onto itself clears
    // close-on-exec in the child only.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, tube.ecriture(), tube.ecriture());
    std::vector<std::string> variables;
    const std::string prefixe = fmt::format("{}=", variable_du_temoin);
    const std::string prefixe_version = fmt::format("{}=", variable_de_la_version);
    for (char** v = environ; v != nullptr && *v != nullptr; ++v) {
        if (!std::string_view(*v).starts_with(prefixe) && !std::string_view(*v).starts_with(prefixe_version)) {
            variables.emplace_back(*v);
        }
    }
    variables.push_back(fmt::format("{}{}", prefixe, tube.ecriture()));
    variables.push_back(fmt::format("{}{}", prefixe_version, version));
    std::vector<char*> envp;
    envp.reserve(variables.size() + 1);
    for (auto& v : variables) {
        envp.push_back(v.data());
    }
    envp.push_back(nullptr);
    std::string chemin = programme.string();
    std::array<char*, 2> argv{chemin.data(), nullptr};
    pid_t pid = 0;
    const int lance = ::posix_spawn(&pid, chemin.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    tube.fermer_l_ecriture();
    if (lance != 0) {
        return {Demarrage::impossible, 0, std::strerror(lance)};
    }
    // Opened while the child cannot have been reaped: it names this child,
    // never a process that took its number later.
    const Descripteur processus(::pidfd_open(pid, 0));
    if (processus.get() < 0) {
        const int erreur = errno;
        ::kill(pid, SIGKILL);
        (void)attendre_la_fin(pid);
        return {Demarrage::impossible, 0, fmt::format("attente : {}", std::strerror(erreur))};
    }

    // Until "pret", the end of the pipe (the program ended, or closed it
    // without a word), or the deadline.
    const auto echeance = std::chrono::steady_clock::now() + delai;
    std::string recu;
    Dit dit;
    for (;;) {
        const auto reste =
            std::chrono::duration_cast<std::chrono::milliseconds>(echeance - std::chrono::steady_clock::now());
        if (reste.count() <= 0) {
            ::kill(pid, SIGKILL);
            (void)attendre_la_fin(pid);
            return issue_au_delai(dit, delai);
        }
        pollfd attente{tube.lecture(), POLLIN, 0};
        const int pret = ::poll(&attente, 1, static_cast<int>(std::min<std::int64_t>(reste.count(), 60'000)));
        if (pret < 0 && errno == EINTR) {
            continue;
        }
        if (pret <= 0) {
            continue; // the deadline is checked above
        }
        std::array<char, 64> tampon{};
        const ssize_t n = ::read(tube.lecture(), tampon.data(), tampon.size());
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n > 0) {
            recu.append(tampon.data(), static_cast<std::size_t>(n));
            lire_les_mots(recu, dit);
            if (dit.pret && !dit.autre_version) {
                return {Demarrage::pret, 0, {}};
            }
            continue;
        }
        // End of the pipe: the program is gone, or about to be.
        return fin_sans_signal(pid, processus, echeance, delai, dit);
    }
}

int prendre_le_temoin()
{
    const char* texte = std::getenv(variable_du_temoin);
    if (texte == nullptr) {
        return -1;
    }
    int fd = -1;
    const std::string_view v(texte);
    const auto [fin, erreur] = std::from_chars(v.data(), v.data() + v.size(), fd);
    ::unsetenv(variable_du_temoin);
    if (erreur != std::errc() || fin != v.data() + v.size() || fd < 3 || ::fcntl(fd, F_GETFD) < 0) {
        return -1;
    }
    // Nothing this program starts (WebKit's processes) may hold it open: its
    // end is how the watcher learns that the program is gone.
    (void)::fcntl(fd, F_SETFD, FD_CLOEXEC);
    return fd;
}

std::optional<std::string> prendre_la_version_attendue(int temoin)
{
    const char* texte = std::getenv(variable_de_la_version);
    std::optional<std::string> version;
    if (temoin >= 0) {
        // A version text is short; anything longer is not one, and says nothing.
        constexpr std::size_t version_maximale = 64;
        const std::string_view v = texte != nullptr ? std::string_view(texte) : std::string_view();
        version = v.size() <= version_maximale ? std::string(v) : std::string();
    }
    ::unsetenv(variable_de_la_version);
    return version;
}

namespace {

void ecrire_la_ligne(int temoin, std::string_view mot, std::string_view suite = {})
{
    const std::string ligne = fmt::format("{}{}\n", mot, suite);
    (void)!::write(temoin, ligne.data(), ligne.size());
}

} // namespace

void signaler_pret(int& temoin)
{
    if (temoin < 0) {
        return;
    }
    ecrire_la_ligne(temoin, mot_pret);
    ::close(temoin);
    temoin = -1;
}

void signaler_l_attente(int temoin)
{
    if (temoin >= 0) {
        ecrire_la_ligne(temoin, mot_attente);
    }
}

void signaler_une_autre_version(int& temoin, std::string_view version)
{
    if (temoin < 0) {
        return;
    }
    ecrire_la_ligne(temoin, mot_version, version);
    ::close(temoin);
    temoin = -1;
}

} // namespace quillmoor::plateforme::systeme
