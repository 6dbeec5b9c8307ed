#pragma once

// The local HTTP and HTTPS peers of the WinHTTP back end's tests:
// tests/windows/serveur_https.py, run on the build machine's side (wine starts
// a Unix program given by its path), and its test CA trusted by this user's
// root store for as long as they run. The server announces its ports over a
// loopback connection to this process, and stops when that connection ends.

#include "commun/resultat.hpp"

#include <winsock2.h>

#include <windows.h>

// After windows.h, which it needs.
#include <wincrypt.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace quillmoor::tests {

// The server's listening ports (see serveur_https.py).
struct PortsDeTest {
    int https = 0;
    int https_bis = 0;
    int autre_ca = 0;
    int autre_nom = 0;
    int clair = 0;
    int muet = 0;
    int ferme = 0;
    int charabia = 0;
};

class ServeursHttps {
public:
    // Starts the server and trusts its CA; `pret()` tells whether both worked.
    ServeursHttps();
    ServeursHttps(const ServeursHttps&) = delete;
    ServeursHttps& operator=(const ServeursHttps&) = delete;
    // Distrusts the CA and lets the server go (its connection closes).
    ~ServeursHttps();

    [[nodiscard]] const Resultat<void>& pret() const { return pret_; }
    [[nodiscard]] const PortsDeTest& ports() const { return ports_; }
    // "https://localhost:{https}{chemin}" (wine checks a certificate's DNS names
    // only, never its IP addresses), "http://127.0.0.1:{clair}{chemin}"
    [[nodiscard]] std::string url(std::string_view chemin) const;
    [[nodiscard]] std::string url_claire(std::string_view chemin) const;

private:
    // An owned socket.
    class Prise {
    public:
        Prise() = default;
        explicit Prise(SOCKET prise) : prise_(prise) {}
        Prise(const Prise&) = delete;
        Prise& operator=(const Prise&) = delete;
        ~Prise() { fermer(); }
        void reset(SOCKET prise = INVALID_SOCKET)
        {
            fermer();
            prise_ = prise;
        }
        [[nodiscard]] SOCKET get() const { return prise_; }

    private:
        void fermer()
        {
            if (prise_ != INVALID_SOCKET) {
                ::closesocket(prise_);
            }
        }
        SOCKET prise_ = INVALID_SOCKET;
    };

    Resultat<void> demarrer();
    Resultat<void> faire_confiance(const std::string& ca_unix);
    void oublier_le_ca();

    bool winsock_ = false;
    Prise controle_;
    std::vector<BYTE> ca_; // DER, while it is trusted
    PortsDeTest ports_;
    Resultat<void> pret_;
};

} // namespace quillmoor::tests
