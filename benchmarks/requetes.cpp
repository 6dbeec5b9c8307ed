// The cost of small HTTPS requests through the shell's HTTP client, with the
// client's connection cache (one client for every request, as in the program)
// and without it (a client made for each request: new handles, connection,
// TLS handshake and trust store every time).
//
//   quillmoor-mesures-requetes URL NOMBRE PAR_VAGUE
//
// For each mode, NOMBRE requests one after the other, then NOMBRE requests
// with PAR_VAGUE in flight at a time; prints one line per run:
//   "requetes MODE sequentielles|concurrentes MS_PAR_REQUETE CPU_MS_PAR_REQUETE"
// where CPU is the whole process's (every thread's) processor time.

#include "plateforme/linux/http_curl.hpp"

#include <fmt/format.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <iostream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace quillmoor;
using plateforme::ClientHttp;

bool une_requete(ClientHttp& client, const std::string& url)
{
    plateforme::RequeteHttp requete;
    requete.url = url;
    requete.delai_total = std::chrono::seconds(10);
    requete.entetes = {{"Accept", "application/json"}};
    std::string corps;
    const auto reponse = client.envoyer(requete, [&](std::string_view morceau) {
        corps.append(morceau);
        return true;
    });
    if (!reponse || reponse->statut != 200 || corps.empty()) {
        std::cerr << "[mesures] requete : " << (reponse ? fmt::format("statut {}", reponse->statut) : reponse.error())
                  << '\n';
        return false;
    }
    return true;
}

// Runs `nombre` requests, `par_vague` at a time; false when one failed.
bool lot(const std::function<bool()>& requete, int nombre, int par_vague)
{
    std::atomic<int> restantes{nombre};
    std::atomic<bool> ok{true};
    std::vector<std::jthread> fils;
    for (int f = 0; f < par_vague; ++f) {
        fils.emplace_back([&] {
            while (restantes.fetch_sub(1) > 0) {
                if (!requete()) {
                    ok = false;
                }
            }
        });
    }
    fils.clear();
    return ok;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::cerr << "usage : quillmoor-mesures-requetes URL NOMBRE PAR_VAGUE\n";
        return 2;
    }
    const std::string url = argv[1];
    const int nombre = std::atoi(argv[2]);
    const int par_vague = std::atoi(argv[3]);
    if (nombre <= 0 || par_vague <= 0) {
        std::cerr << "[mesures] NOMBRE et PAR_VAGUE sont des entiers positifs\n";
        return 2;
    }

    const auto partage = plateforme::creer_client_http("0.0.0-mesure");
    const std::vector<std::pair<std::string, std::function<bool()>>> modes{
        {"cache", [&] { return une_requete(*partage, url); }},
        {"sans-cache",
         [&] {
             const auto client = plateforme::creer_client_http("0.0.0-mesure");
             return une_requete(*client, url);
         }},
    };
    // One request first, so that both modes start with the library loaded.
    if (!une_requete(*partage, url)) {
        return 1;
    }
    for (const auto& [nom, requete] : modes) {
        for (const auto& [enchainement, vague] :
             {std::pair{"sequentielles", 1}, std::pair{"concurrentes", par_vague}}) {
            const auto debut = std::chrono::steady_clock::now();
            const std::clock_t cpu = std::clock();
            if (!lot(requete, nombre, vague)) {
                return 1;
            }
            const double ms =
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - debut).count();
            const double cpu_ms = 1000.0 * static_cast<double>(std::clock() - cpu) / CLOCKS_PER_SEC;
            fmt::print("requetes {} {} {:.3f} {:.3f}\n", nom, enchainement, ms / nombre, cpu_ms / nombre);
        }
    }
    return 0;
}
