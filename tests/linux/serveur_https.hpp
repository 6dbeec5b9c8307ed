#pragma once

// A local HTTPS service for the tests of the real back ends: a test CA made by
// scripts/ca-de-test.sh and a cpp-httplib server on 127.0.0.1.

#include "commun/resultat.hpp"

#include <httplib.h>

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

namespace quillmoor::tests {

struct CertificatsDeTest {
    std::filesystem::path ca;      // what clients trust, through SSL_CERT_FILE
    std::filesystem::path serveur; // for 127.0.0.1 and localhost, signed by `ca`
    std::filesystem::path cle_serveur;
};

// Runs scripts/ca-de-test.sh into `dossier`; each folder gets its own CA.
[[nodiscard]] Resultat<CertificatsDeTest> generer_certificats_de_test(const std::filesystem::path& dossier);

// A fresh temporary folder, removed when the process exits.
[[nodiscard]] Resultat<std::filesystem::path> dossier_temporaire();

// The CA of this test process, made once into a temporary folder: ctest runs
// test processes side by side, so they never share one.
[[nodiscard]] const Resultat<CertificatsDeTest>& certificats_de_test();

// Makes this process's HTTP clients trust the CA (SSL_CERT_FILE) and reach
// 127.0.0.1 directly even when a proxy is configured around the tests.
void faire_confiance_au_ca(const CertificatsDeTest& certificats);

// An HTTPS server on 127.0.0.1, on a free port, serving from its own threads
// until it is destroyed.
class ServeurHttps {
public:
    // Registers the handlers before any connection can reach them; handlers
    // that must stall call `attendre_l_arret` on the server they are given.
    using Routes = std::function<void(httplib::Server&, ServeurHttps&)>;

    ServeurHttps(const CertificatsDeTest& certificats, const Routes& routes);
    ServeurHttps(const ServeurHttps&) = delete;
    ServeurHttps& operator=(const ServeurHttps&) = delete;
    ~ServeurHttps();

    // False when the certificate could not be loaded or no port was free.
    [[nodiscard]] bool en_marche() const { return port_ > 0 && fil_.joinable(); }
    [[nodiscard]] int port() const { return port_; }
    // "https://127.0.0.1:<port><chemin>"
    [[nodiscard]] std::string url(std::string_view chemin) const;

    // Returns once the server is being destroyed: a handler waiting here
    // keeps its client waiting without any sleep.
    void attendre_l_arret();

private:
    void couper_les_connexions() const;

    httplib::SSLServer serveur_;
    int port_ = -1;
    std::mutex mutex_;
    std::condition_variable arret_demande_;
    bool arret_ = false;
    std::atomic<bool> ecoute_terminee_{false};
    std::thread fil_;
};

} // namespace quillmoor::tests
