#include "plateforme/linux/signaux_de_fin.hpp"

#include <glib-unix.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace quillmoor::plateforme::systeme {
namespace {

constexpr std::array signaux{SIGTERM, SIGINT, SIGHUP};

// Read by the handler, which may run on any thread: plain atomics only.
std::atomic<int> tube_d_ecriture{-1};
std::atomic<int> premier_signal{0};
static_assert(std::atomic<int>::is_always_lock_free);

std::array<struct sigaction, signaux.size()> dispositions_d_avant{};

extern "C" void sur_le_signal(int numero)
{
    const int sauve = errno;
    int attendu = 0;
    if (!premier_signal.compare_exchange_strong(attendu, numero)) {
        // The program was already leaving: this one ends it now, as the
        // signal's own default would have.
        struct sigaction defaut {};
        defaut.sa_handler = SIG_DFL;
        sigemptyset(&defaut.sa_mask);
        sigaction(numero, &defaut, nullptr);
        raise(numero);
        return;
    }
    const char octet = 1;
    // A full pipe already holds a wake-up.
    (void)!write(tube_d_ecriture.load(), &octet, 1);
    errno = sauve;
}

std::string nom_du_signal(int numero)
{
    switch (numero) {
    case SIGTERM: return "SIGTERM";
    case SIGINT: return "SIGINT";
    case SIGHUP: return "SIGHUP";
    default: return "signal " + std::to_string(numero);
    }
}

} // namespace

SignauxDeFin::SignauxDeFin(std::function<void(const std::string& nom)> fin) : fin_(std::move(fin))
{
    if (!g_unix_open_pipe(tube_, FD_CLOEXEC, nullptr)) {
        tube_[0] = tube_[1] = -1;
        return;
    }
    (void)g_unix_set_fd_nonblocking(tube_[0], TRUE, nullptr);
    (void)g_unix_set_fd_nonblocking(tube_[1], TRUE, nullptr);
    premier_signal.store(0);
    tube_d_ecriture.store(tube_[1]);
    source_ = g_unix_fd_add(tube_[0], G_IO_IN, sur_le_reveil, this);
    struct sigaction action {};
    action.sa_handler = sur_le_signal;
    sigemptyset(&action.sa_mask);
    // SA_NODEFER: a second signal of the same kind must not wait for the
    // handler of the first to return.
    action.sa_flags = SA_RESTART | SA_NODEFER;
    for (std::size_t i = 0; i < signaux.size(); ++i) {
        sigaction(signaux[i], nullptr, &dispositions_d_avant[i]);
        // Started to ignore it (nohup, a shell's background job): it stays ignored.
        if (dispositions_d_avant[i].sa_handler != SIG_IGN) {
            sigaction(signaux[i], &action, nullptr);
        }
    }
}

SignauxDeFin::~SignauxDeFin()
{
    if (tube_[0] < 0) {
        return;
    }
    for (std::size_t i = 0; i < signaux.size(); ++i) {
        sigaction(signaux[i], &dispositions_d_avant[i], nullptr);
    }
    if (source_ != 0) {
        g_source_remove(source_);
    }
    tube_d_ecriture.store(-1);
    close(tube_[0]);
    close(tube_[1]);
}

gboolean SignauxDeFin::sur_le_reveil(gint fd, GIOCondition, gpointer donnees)
{
    auto* s = static_cast<SignauxDeFin*>(donnees);
    char octet = 0;
    while (read(fd, &octet, 1) > 0) {
    }
    if (premier_signal.load() == 0) {
        return G_SOURCE_CONTINUE;
    }
    s->source_ = 0; // removed by the return below
    const int numero = premier_signal.load();
    if (s->fin_) {
        s->fin_(nom_du_signal(numero));
    }
    return G_SOURCE_REMOVE;
}

} // namespace quillmoor::plateforme::systeme
