// The local release service of the end-to-end update scenarios: serves one
// folder over HTTPS on 127.0.0.1.
// Usage: quillmoor-serveur-de-versions PORT CERTIFICATE KEY FOLDER
// PORT 0 lets the system pick a free one, so that several runs side by side
// never meet. Writes "pret PORT" (the port it got) on standard output once it
// listens.
#include <httplib.h>

#include <sys/socket.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 5) {
        std::fprintf(stderr, "usage: %s PORT CERTIFICAT CLE DOSSIER\n", argv[0]);
        return 2;
    }
    std::signal(SIGPIPE, SIG_IGN); // a client that hangs up must not end the service
    httplib::SSLServer serveur(argv[2], argv[3]);
    if (!serveur.is_valid()) {
        std::fprintf(stderr, "certificat ou cle illisible\n");
        return 1;
    }
    if (!serveur.set_mount_point("/", argv[4])) {
        std::fprintf(stderr, "dossier introuvable : %s\n", argv[4]);
        return 1;
    }
    // httplib sets only SO_REUSEPORT: the connections it closes would then
    // keep the next scenario's service, which binds with SO_REUSEADDR, off the
    // port for a minute.
    serveur.set_socket_options([](socket_t s) {
        const int oui = 1;
        ::setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &oui, sizeof oui);
    });
    const int demande = std::atoi(argv[1]);
    const int port = demande == 0 ? serveur.bind_to_any_port("127.0.0.1")
                                  : (serveur.bind_to_port("127.0.0.1", demande) ? demande : -1);
    if (port <= 0) {
        std::fprintf(stderr, "port %s occupe\n", argv[1]);
        return 1;
    }
    std::printf("pret %d\n", port);
    std::fflush(stdout);
    return serveur.listen_after_bind() ? 0 : 1;
}
